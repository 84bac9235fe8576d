// The shape kit on its own: names, the outlines edges are clipped to, drawings and embedded images.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "shapes.h"
#include "svg.h"

namespace nimbet::mermaid {
namespace {

using layout::Point;
using layout::Rect;

constexpr Shape kLastShape = Shape::Image;

std::vector<Shape> every_shape() {
  std::vector<Shape> shapes;
  for (int i = 0; i <= static_cast<int>(kLastShape); ++i) shapes.push_back(static_cast<Shape>(i));
  return shapes;
}

// A box as a layout places one: around a centre, so that its corners carry rounding.
Rect box_around(Point centre, layout::Size size) {
  return Rect{centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
}

TEST(Shapes, KnowsEveryShortNameOfMermaidsTableAndRefusesOthers) {
  // Mermaid's short names, in the order of its table.
  for (const char* name :
       {"rect", "rounded", "stadium", "fr-rect", "cyl", "datastore", "folder", "bucket", "console",
        "browser", "person", "circle", "bang", "cloud", "diam", "hex", "lean-r", "lean-l", "trap-b",
        "trap-t", "dbl-circ", "text", "notch-rect", "lin-rect", "sm-circ", "fr-circ", "fork",
        "hourglass", "brace", "brace-r", "braces", "bolt", "doc", "delay", "h-cyl", "lin-cyl",
        "curv-trap", "div-rect", "tri", "win-pane", "f-circ", "notch-pent", "flip-tri", "sl-rect",
        "docs", "st-rect", "bow-rect", "cross-circ", "tag-doc", "tag-rect", "flag", "odd", "lin-doc"})
    EXPECT_TRUE(shape_named(name).has_value()) << name;
  // Mermaid refuses names that are not lower case or hold an underscore, its internal ones too.
  for (const char* name : {"", "Rect", "squareRect", "lean_right", "forkJoin", "icon", "fork ", "circ2"})
    EXPECT_FALSE(shape_named(name).has_value()) << name;
}

TEST(Shapes, AnEdgeThroughACornerStartsAtTheCorner) {
  // A diamond left exactly through a corner, at many positions and sizes: the rounding of the box
  // must never send the edge back to the centre, through the label.
  int checked = 0;
  for (double x = 0.1; x < 400; x += 13.37) {
    for (double size = 20; size < 200; size += 7.3) {
      const Rect box = box_around({x, x * 0.7 + 3.3}, {size, size});
      const Point c = box.center();
      const Point corners[] = {{c.x, c.y + size / 2}, {c.x, c.y - size / 2}, {c.x + size / 2, c.y},
                               {c.x - size / 2, c.y}};
      for (const Point corner : corners) {
        const Point clipped = clip_to_outline(Shape::Rhombus, box, corner);
        EXPECT_NEAR(clipped.x, corner.x, 1e-6);
        EXPECT_NEAR(clipped.y, corner.y, 1e-6);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(Shapes, ClipsEdgesToAPointOfTheBoxOnTheWayToTheCentre) {
  const Size label{60, 21};
  for (const Shape shape : every_shape()) {
    const Rect box = box_around({123.45, 67.89}, shape_size(shape, label));
    const Point c = box.center();
    for (int step = 0; step < 24; ++step) {
      const double angle = step * std::numbers::pi / 12;
      // A point on the box's border in that direction.
      const double reach = std::min(box.width / 2 / std::max(std::abs(std::cos(angle)), 1e-9),
                                    box.height / 2 / std::max(std::abs(std::sin(angle)), 1e-9));
      const Point outside{c.x + reach * std::cos(angle), c.y + reach * std::sin(angle)};
      const Point clipped = clip_to_outline(shape, box, outside);
      const auto shape_id = static_cast<int>(shape);
      EXPECT_GE(clipped.x, box.x - 1e-6) << shape_id;
      EXPECT_LE(clipped.x, box.x + box.width + 1e-6) << shape_id;
      EXPECT_GE(clipped.y, box.y - 1e-6) << shape_id;
      EXPECT_LE(clipped.y, box.y + box.height + 1e-6) << shape_id;
      // On the segment from the border point to the centre.
      const double cross = (clipped.x - outside.x) * (c.y - outside.y) - (clipped.y - outside.y) * (c.x - outside.x);
      EXPECT_NEAR(cross, 0, 1e-6 * reach * reach) << shape_id;
      // Only the hourglass's outline meets itself in the middle; every other stops short of it.
      if (shape != Shape::Hourglass && shape != Shape::Bolt) {
        EXPECT_GT(std::hypot(clipped.x - c.x, clipped.y - c.y), 0.2 * std::min(box.width, box.height) / 2)
            << shape_id << " at " << step;
      }
    }
  }
}

TEST(Shapes, SymbolsKeepTheirSizeAndLabelledShapesGrowWithTheLabel) {
  for (const Shape shape : every_shape()) {
    const auto small = shape_size(shape, Size{10, 20});
    const auto wide = shape_size(shape, Size{300, 20});
    const auto shape_id = static_cast<int>(shape);
    EXPECT_GT(small.width, 0) << shape_id;
    EXPECT_GT(small.height, 0) << shape_id;
    if (shape_has_label(shape)) {
      EXPECT_GE(wide.width, 300) << shape_id;
    } else {
      EXPECT_EQ(wide.width, small.width) << shape_id;
    }
  }
}

TEST(Shapes, DrawsEveryShapeWithinItsBox) {
  const Paint paint{Color{1, 2, 3, 255}, Color{4, 5, 6, 255}, 1, {}};
  for (const Shape shape : every_shape()) {
    SvgWriter svg;
    const Rect box = box_around({200, 100}, shape_size(shape, Size{60, 21}));
    draw_node(svg, shape, NodeOptions{}, box, paint, plain_label("Label"), 14, Color{});
    const std::string& out = svg.str();
    const auto shape_id = static_cast<int>(shape);
    if (shape != Shape::Text) {
      EXPECT_NE(out.find("stroke=\"#040506\""), std::string::npos) << shape_id;
    }
    EXPECT_EQ(out.find("NaN"), std::string::npos) << shape_id;
    EXPECT_EQ(out.find("inf"), std::string::npos) << shape_id;
    EXPECT_EQ(out.find(">Label<") != std::string::npos, shape_has_label(shape)) << shape_id;
  }
}

TEST(Shapes, EmbedsOnlyWellFormedRasterDataImages) {
  // 1x1 PNG and GIF headers, and a VP8X WebP header of 640x480.
  const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  const std::string gif = "R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=";
  const std::string webp = "UklGRhoAAABXRUJQVlA4WAoAAAAAAAAAfwIA3wEA";
  const struct {
    std::string url;
    bool accepted;
    Size natural;
  } cases[] = {
      {"data:image/png;base64," + png, true, {1, 1}},
      {"data:image/gif;base64," + gif, true, {1, 1}},
      {"data:image/webp;base64," + webp, true, {640, 480}},
      {"data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ==", true, {0, 0}},   // size behind segments: unknown
      {"data:image/png;base64,iVBORw0KGgo", false, {}},                  // not a multiple of four
      {"data:image/png;base64,iVBO\nRw0K", false, {}},                   // a line feed inside
      {"data:image/png;base64,iVBORw0KGg=A", false, {}},                 // padding before the end
      {"data:image/png;base64,iVBORw0KGgp=", false, {}},                 // stray bits under padding
      {"data:image/png;base64,", false, {}},
      {"data:image/svg+xml;base64,PHN2Zz4=", false, {}},                 // not a raster image
      {"data:text/html;base64,PGI+", false, {}},
      {"data:image/png,rawbytes", false, {}},
      {"https://example.com/a.png", false, {}},
      {"javascript:alert(1)", false, {}},
      {"data:image/png;base64," + std::string(kMaxImageUrlBytes, 'A'), false, {}},
  };
  for (const auto& c : cases) {
    const auto inspected = inspect_data_image(c.url);
    const std::string shown = c.url.substr(0, 60);
    EXPECT_EQ(inspected.has_value(), c.accepted) << shown;
    if (!inspected || !c.accepted) continue;
    EXPECT_EQ(inspected->width, c.natural.width) << shown;
    EXPECT_EQ(inspected->height, c.natural.height) << shown;
  }
}

TEST(Shapes, SizesImagesFromTheirOptionsAndHeader) {
  const Size none{};
  const Size label{50, 20};
  const double gap = 8;  // between the picture and its label
  NodeOptions natural;
  natural.image_natural = {200, 100};
  NodeOptions asked = natural;
  asked.width = 80;
  asked.height = 30;
  NodeOptions by_height = natural;
  by_height.height = 50;
  by_height.keep_aspect = true;
  NodeOptions unknown;
  unknown.width = 70;
  NodeOptions huge;
  huge.width = 1e12;
  const struct {
    NodeOptions options;
    Size label;
    layout::Size size;
  } cases[] = {
      {natural, none, {200, 100}},
      {asked, none, {80, 30}},
      {by_height, none, {100, 50}},
      {unknown, none, {70, 70}},
      {huge, none, {kMaxImageSide, kMaxImageSide}},
      {asked, label, {80, 30 + gap + 20}},
      {NodeOptions{}, Size{100, 20}, {100, 60 + gap + 20}},
  };
  for (const auto& c : cases) {
    const auto size = shape_size(Shape::Image, c.label, c.options);
    EXPECT_EQ(size.width, c.size.width);
    EXPECT_EQ(size.height, c.size.height);
  }
}

}  // namespace
}  // namespace nimbet::mermaid

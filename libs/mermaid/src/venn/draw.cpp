// Drawing a Venn diagram: one translucent circle per set, sized by its area and placed so that
// pairs overlap by their union's area, each region's label and texts stacked at a point deep
// inside that region, styled overlaps filled through clip paths, and the title on top.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "chart.h"
#include "diagrams.h"
#include "palette.h"
#include "svg.h"
#include "text.h"
#include "venn/model.h"

namespace nimbet::mermaid::venn {
namespace {

constexpr double kMaxDrawingWidth = 720.0;
constexpr double kMaxDrawingHeight = 420.0;
constexpr double kFillOpacity = 0.15;
constexpr double kStrokeWidth = 2.0;
constexpr double kOutlineShade = 0.7;  // a set's outline and label, darker than its light fill
constexpr double kLabelShade = 0.45;
constexpr double kDisjointGap = 0.1;   // between circles that share nothing, per larger radius
constexpr int kSearchSteps = 24;       // grid of the region search, per side
constexpr int kRefinements = 12;
constexpr int kLayoutRounds = 300;     // of the iterative layout beyond three sets

double distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// The area two circles of radii `a` and `b` share when their centres are `d` apart.
double lens_area(double a, double b, double d) {
  if (d >= a + b) return 0;
  if (d <= std::abs(a - b)) return std::numbers::pi * std::min(a, b) * std::min(a, b);
  const double x = std::clamp((d * d + a * a - b * b) / (2 * d * a), -1.0, 1.0);
  const double y = std::clamp((d * d + b * b - a * a) / (2 * d * b), -1.0, 1.0);
  const double k = (-d + a + b) * (d + a - b) * (d - a + b) * (d + a + b);
  return a * a * std::acos(x) + b * b * std::acos(y) - 0.5 * std::sqrt(std::max(0.0, k));
}

// The centre distance at which circles of radii `a` and `b` share `area`.
double distance_for_overlap(double a, double b, double area) {
  const double gap = kDisjointGap * std::max(a, b);
  if (area <= 0) return a + b + gap;
  double low = std::abs(a - b), high = a + b;
  if (area >= lens_area(a, b, low)) return low;
  for (int i = 0; i < 60; ++i) {
    const double mid = (low + high) / 2;
    (lens_area(a, b, mid) > area ? low : high) = mid;
  }
  return (low + high) / 2;
}

double margin(const std::vector<Circle>& circles, const std::vector<bool>& inside, double x, double y,
              bool exclude_others) {
  double m = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < circles.size(); ++i) {
    const double d = distance(x, y, circles[i].x, circles[i].y);
    if (inside[i]) m = std::min(m, circles[i].r - d);
    else if (exclude_others) m = std::min(m, d - circles[i].r);
  }
  return m;
}

}  // namespace

std::vector<Circle> place_circles(const Diagram& diagram) {
  std::vector<Circle> circles;
  for (const auto& subset : diagram.subsets)
    if (subset.sets.size() == 1)
      circles.push_back(Circle{subset.sets.front(), 0, 0, std::sqrt(subset.size / std::numbers::pi)});
  const std::size_t n = circles.size();
  // The distance each pair should have.
  std::vector<double> target(n * n, 0);
  std::vector<bool> overlaps(n * n, false);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      double area = 0;
      for (const auto& subset : diagram.subsets)
        if (subset.sets.size() == 2 && ((subset.sets[0] == circles[i].id && subset.sets[1] == circles[j].id) ||
                                        (subset.sets[0] == circles[j].id && subset.sets[1] == circles[i].id)))
          area = subset.size;
      // A three-way overlap also makes each of its pairs overlap.
      for (const auto& subset : diagram.subsets)
        if (subset.sets.size() > 2 && area == 0 &&
            std::count(subset.sets.begin(), subset.sets.end(), circles[i].id) &&
            std::count(subset.sets.begin(), subset.sets.end(), circles[j].id))
          area = subset.size;
      target[i * n + j] = target[j * n + i] = distance_for_overlap(circles[i].r, circles[j].r, area);
      overlaps[i * n + j] = overlaps[j * n + i] = area > 0;
    }
  const auto t = [&](std::size_t i, std::size_t j) { return target[i * n + j]; };
  if (n >= 2) circles[1].x = t(0, 1);
  if (n >= 3) {
    // The third circle where its distances to the first two are met, above them; when the three
    // distances make no triangle, the nearest the line allows.
    const double d01 = t(0, 1), d02 = t(0, 2), d12 = t(1, 2);
    const double x = d01 > 0 ? (d02 * d02 - d12 * d12 + d01 * d01) / (2 * d01) : 0;
    circles[2].x = x;
    circles[2].y = -std::sqrt(std::max(0.0, d02 * d02 - x * x));
  }
  for (std::size_t k = 3; k < n; ++k) {
    // Further circles start around the first ones and settle by gradient steps on the squared
    // distance errors (pairs that share nothing only push apart).
    const double angle = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    circles[k].x = t(0, k) * std::cos(angle);
    circles[k].y = t(0, k) * std::sin(angle);
  }
  if (n > 3) {
    double scale = 0;
    for (double d : target) scale = std::max(scale, d);
    double step = 0.1;
    for (int round = 0; round < kLayoutRounds; ++round, step *= 0.99) {
      std::vector<std::pair<double, double>> push(n, {0, 0});
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
          if (i == j) continue;
          const double dx = circles[i].x - circles[j].x, dy = circles[i].y - circles[j].y;
          const double d = std::max(1e-9, std::hypot(dx, dy));
          const double error = d - t(i, j);
          if (!overlaps[i * n + j] && error > 0) continue;
          push[i].first -= step * error * dx / d;
          push[i].second -= step * error * dy / d;
        }
      for (std::size_t i = 0; i < n; ++i) {
        circles[i].x += std::clamp(push[i].first, -scale, scale);
        circles[i].y += std::clamp(push[i].second, -scale, scale);
      }
    }
  }
  return circles;
}

std::optional<Point> region_point(const std::vector<Circle>& circles, const Region& sets) {
  std::vector<bool> inside(circles.size(), false);
  const Circle* smallest = nullptr;
  for (std::size_t i = 0; i < circles.size(); ++i) {
    inside[i] = std::binary_search(sets.begin(), sets.end(), circles[i].id);
    if (inside[i] && (!smallest || circles[i].r < smallest->r)) smallest = &circles[i];
  }
  if (!smallest) return std::nullopt;
  for (const bool exclude_others : {true, false}) {
    // A grid over the smallest circle of the region, then finer steps around the best point.
    double best_x = smallest->x, best_y = smallest->y;
    double best = margin(circles, inside, best_x, best_y, exclude_others);
    double step = 2 * smallest->r / kSearchSteps;
    for (int i = 0; i <= kSearchSteps; ++i)
      for (int j = 0; j <= kSearchSteps; ++j) {
        const double x = smallest->x - smallest->r + i * step, y = smallest->y - smallest->r + j * step;
        const double m = margin(circles, inside, x, y, exclude_others);
        if (m > best) best = m, best_x = x, best_y = y;
      }
    for (int round = 0; round < kRefinements; ++round, step /= 2)
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}}) {
        const double x = best_x + dx * step, y = best_y + dy * step;
        const double m = margin(circles, inside, x, y, exclude_others);
        if (m > best) best = m, best_x = x, best_y = y;
      }
    if (best > 0 || (!exclude_others && best >= 0)) return Point{best_x, best_y};
  }
  return std::nullopt;
}

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto diagram = parse(source);
  if (!diagram) return tl::unexpected(diagram.error());
  SvgDocument document(theme, "venn");
  SvgWriter& svg = document.body();
  const auto palette = chart_palette(theme);

  const auto circles = place_circles(*diagram);
  double left = 0, right = 0, top = 0, bottom = 0;
  for (std::size_t i = 0; i < circles.size(); ++i) {
    const auto& c = circles[i];
    if (i == 0 || c.x - c.r < left) left = c.x - c.r;
    if (i == 0 || c.x + c.r > right) right = c.x + c.r;
    if (i == 0 || c.y - c.r < top) top = c.y - c.r;
    if (i == 0 || c.y + c.r > bottom) bottom = c.y + c.r;
  }
  const double extent_x = right - left, extent_y = bottom - top;
  double scale = 1;
  if (extent_x > 0 && extent_y > 0) scale = std::min(kMaxDrawingWidth / extent_x, kMaxDrawingHeight / extent_y);
  else if (extent_x > 0) scale = kMaxDrawingWidth / extent_x;
  else if (extent_y > 0) scale = kMaxDrawingHeight / extent_y;

  const double label_size = theme.title_font_size;
  const double text_size = theme.font_size;
  // What each region shows, stacked around its point.
  struct Stack {
    const Subset* subset = nullptr;
    Region sets;
    std::vector<const TextNode*> texts;
  };
  std::vector<Stack> stacks;
  for (const auto& subset : diagram->subsets) stacks.push_back(Stack{&subset, subset.sets, {}});
  for (const auto& text : diagram->texts) {
    auto it = std::find_if(stacks.begin(), stacks.end(), [&](const Stack& s) { return s.sets == text.sets; });
    if (it == stacks.end()) {
      stacks.push_back(Stack{nullptr, text.sets, {}});
      it = stacks.end() - 1;
    }
    it->texts.push_back(&text);
  }
  const auto shown_label = [](const Subset* subset) -> std::string {
    if (!subset) return {};
    if (!subset->label.empty()) return subset->label;
    return subset->sets.size() == 1 ? subset->sets.front() : std::string();
  };

  // Widths of the labels may reach beyond the circles: the drawing grows to hold them.
  struct Placed {
    const Stack* stack;
    double x, y, height;
  };
  std::vector<Placed> placed;
  double min_x = left * scale, max_x = right * scale, min_y = top * scale, max_y = bottom * scale;
  for (const auto& stack : stacks) {
    const auto point = region_point(circles, stack.sets);
    if (!point) continue;
    const std::string label = shown_label(stack.subset);
    double height = label.empty() ? 0 : label_size * kLineHeight;
    double widest = text_width(label, label_size);
    for (const auto* text : stack.texts) {
      height += text_size * kLineHeight;
      widest = std::max(widest, text_width(text->label, text_size));
    }
    if (height == 0) continue;
    const double x = point->x * scale, y = point->y * scale;
    placed.push_back(Placed{&stack, x, y, height});
    min_x = std::min(min_x, x - widest / 2);
    max_x = std::max(max_x, x + widest / 2);
    min_y = std::min(min_y, y - height / 2);
    max_y = std::max(max_y, y + height / 2);
  }

  const double title_space = title_height(diagram->title, theme.title_font_size);
  const double body_width = max_x - min_x;
  const double width = std::max(body_width, text_width(diagram->title, theme.title_font_size));
  const double height = title_space + (max_y - min_y);
  const double shift_x = (width - body_width) / 2 - min_x;
  const double shift_y = title_space - min_y;

  draw_title(svg, width / 2, diagram->title, theme.title_font_size, theme.text_color);

  std::vector<Color> colors;
  std::vector<std::string> clip_ids;
  for (std::size_t i = 0; i < circles.size(); ++i) {
    const auto& c = circles[i];
    const auto subset = std::find_if(diagram->subsets.begin(), diagram->subsets.end(),
                                     [&](const Subset& s) { return s.sets.size() == 1 && s.sets.front() == c.id; });
    const Look& look = subset->look;
    const Color base = look.fill.value_or(palette_color(palette, i));
    colors.push_back(base);
    const Color stroke = look.stroke.value_or(shade(base, kOutlineShade));
    svg.group("set").attr("data-id", c.id).open();
    svg.start("circle").attr("cx", c.x * scale + shift_x).attr("cy", c.y * scale + shift_y)
        .attr("r", c.r * scale).attr("fill", base).attr("fill-opacity", look.fill_opacity.value_or(kFillOpacity))
        .attr("stroke", stroke).attr("stroke-width", look.stroke_width.value_or(kStrokeWidth)).empty();
    svg.end("g");
    clip_ids.push_back({});
  }

  // An overlap with a fill of its own: the last circle of its sets clipped by each other one.
  for (const auto& subset : diagram->subsets) {
    if (subset.sets.size() < 2 || (!subset.look.fill && !subset.look.stroke)) continue;
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < circles.size(); ++i)
      if (std::binary_search(subset.sets.begin(), subset.sets.end(), circles[i].id)) members.push_back(i);
    if (members.size() < 2) continue;
    for (std::size_t k = 0; k + 1 < members.size(); ++k) {
      const std::size_t i = members[k];
      if (!clip_ids[i].empty()) continue;
      clip_ids[i] = document.new_id("venn-clip");
      svg.start("clipPath").attr("id", clip_ids[i]).open();
      svg.start("circle").attr("cx", circles[i].x * scale + shift_x).attr("cy", circles[i].y * scale + shift_y)
          .attr("r", circles[i].r * scale).empty();
      svg.end("clipPath");
    }
    std::string name;
    for (const auto& id : subset.sets) name += (name.empty() ? "" : ",") + id;
    svg.group("overlap").attr("data-sets", name).open();
    for (std::size_t k = 0; k + 1 < members.size(); ++k)
      svg.start("g").attr("clip-path", "url(#" + clip_ids[members[k]] + ")").open();
    const auto& last = circles[members.back()];
    svg.start("circle").attr("cx", last.x * scale + shift_x).attr("cy", last.y * scale + shift_y)
        .attr("r", last.r * scale).attr("fill", subset.look.fill.value_or(theme.background))
        .attr("fill-opacity", subset.look.fill_opacity.value_or(subset.look.fill ? 0.5 : 0.0))
        .attr("stroke", subset.look.stroke.value_or(theme.line_color))
        .attr("stroke-width", subset.look.stroke_width.value_or(subset.look.stroke ? kStrokeWidth : 0.0)).empty();
    for (std::size_t k = 0; k + 1 < members.size(); ++k) svg.end("g");
    svg.end("g");
  }

  for (const auto& p : placed) {
    const Stack& stack = *p.stack;
    std::string name;
    for (const auto& id : stack.sets) name += (name.empty() ? "" : ",") + id;
    Color label_color = theme.text_color;
    if (stack.sets.size() == 1)
      for (std::size_t i = 0; i < circles.size(); ++i)
        if (circles[i].id == stack.sets.front()) label_color = shade(colors[i], kLabelShade);
    if (stack.subset && stack.subset->look.text_color) label_color = *stack.subset->look.text_color;
    const std::string label = shown_label(stack.subset);
    double y = p.y + shift_y - p.height / 2;
    svg.group("region").attr("data-sets", name).open();
    if (!label.empty()) {
      draw_text(svg, p.x + shift_x, y + label_size * kLineHeight / 2, label, label_size, label_color);
      y += label_size * kLineHeight;
    }
    for (const auto* text : stack.texts) {
      draw_text(svg, p.x + shift_x, y + text_size * kLineHeight / 2, text->label, text_size,
                text->look.text_color.value_or(theme.text_color));
      y += text_size * kLineHeight;
    }
    svg.end("g");
  }

  const auto& accessibility = diagram->accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : diagram->title;
  return std::move(document).finish(std::max(width, 1.0), std::max(height, 1.0), title,
                                    accessibility.description);
}

}  // namespace nimbet::mermaid::venn

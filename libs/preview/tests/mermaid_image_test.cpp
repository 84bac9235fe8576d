/*
 * Tests svg_image_element and mermaid_image through their budget rule. An element comes back only
 * when the SVG's byte length fits the remaining budget, and the budget then drops by exactly that
 * length. A refusal leaves the budget as it was. The element is an img tag holding a Base64 data
 * URL, which the test decoder turns back into the SVG for comparison.
 */
#include "nimbet/preview/mermaid_image.h"

#include <gtest/gtest.h>

#include "base64_decode.h"

#include "nimbet/mermaid/render.h"
#include "page.h"

namespace nimbet::preview {
namespace {

using testing::decode_base64;

// Everything before the Base64 text. The element ends with a quote, '>' and a line feed, and those
// three bytes are cut from the other end.
constexpr std::string_view kPrefix =
    "<img class=\"mermaid\" alt=\"Mermaid diagram\" src=\"data:image/svg+xml;base64,";


TEST(MermaidImage, WrapsTheSvgAndChargesItsLengthExactly) {
  for (const std::string svg : {"<svg/>", "<svg></svg>", "<svg>x</svg>"}) {
    // A budget one byte short of the SVG's length is refused, and the budget is left unchanged.
    std::uint64_t budget = svg.size() - 1;
    EXPECT_EQ(svg_image_element(svg, budget), std::nullopt);
    EXPECT_EQ(budget, svg.size() - 1);

    // For example, "<svg/>" is 6 bytes: a budget of 6 is accepted and falls to 0, even though the
    // element itself is far longer.
    budget = svg.size();
    const std::optional<std::string> element = svg_image_element(svg, budget);
    ASSERT_TRUE(element);
    EXPECT_EQ(budget, 0u);
    ASSERT_TRUE(element->starts_with(kPrefix));
    ASSERT_TRUE(element->ends_with("\">\n"));
    const std::string_view encoded =
        std::string_view(*element).substr(kPrefix.size(), element->size() - kPrefix.size() - 3);
    // The Base64 length is always a multiple of four, so padding is written whenever the length is
    // not a multiple of three.
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(decode_base64(encoded), svg);
  }
}

TEST(MermaidImage, DrawsRealDiagramsAndRefusesWhatCannotBeDrawn) {
  std::uint64_t budget = 4u << 20;
  // Each of these sources is refused without any charge: empty, comment only, an unknown diagram
  // kind, and an edge with no target.
  for (std::string_view bad : {"", "%% only a comment\n", "notADiagram\n", "flowchart LR\n  A -->\n"}) {
    EXPECT_EQ(mermaid_image(bad, budget), std::nullopt) << bad;
    EXPECT_EQ(budget, 4u << 20);
  }
  const std::string_view source = "flowchart LR\n  A[Write] --> B[Preview]\n";
  const auto svg = mermaid::render(source, preview_theme());
  ASSERT_TRUE(svg);
  // The preview's opaque white background draws no rectangle: any other colour adds one.
  mermaid::DiagramTheme dark = preview_theme();
  dark.background = mermaid::Color{0x20, 0x20, 0x20, 0xff};
  const auto on_dark = mermaid::render(source, dark);
  ASSERT_TRUE(on_dark);
  const auto rects = [](std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find("<rect", at)) != std::string_view::npos; ++at) ++count;
    return count;
  };
  // One more "<rect" on the dark background shows the extra rectangle. The grey's hex value must
  // not appear in the white drawing at all.
  EXPECT_EQ(rects(*on_dark), rects(*svg) + 1);
  EXPECT_EQ(svg->find("#202020"), std::string::npos);

  // The charge is the SVG's length, not the longer Base64 element. Exactly svg->size() is enough
  // and leaves zero, while one byte less is refused.
  budget = svg->size();
  const std::optional<std::string> image = mermaid_image(source, budget);
  ASSERT_TRUE(image);
  EXPECT_EQ(budget, 0u);
  // mermaid_image must produce exactly the SVG that mermaid::render gives with preview_theme.
  EXPECT_EQ(decode_base64(std::string_view(*image).substr(kPrefix.size(),
                                                        image->size() - kPrefix.size() - 3)),
            *svg);

  budget = svg->size() - 1;
  EXPECT_EQ(mermaid_image(source, budget), std::nullopt);
  EXPECT_EQ(budget, svg->size() - 1);
}

}  // namespace
}  // namespace nimbet::preview

// Measuring, decoding and splitting label text, and writing it into SVG safely.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "style.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid {
namespace {

TEST(Text, MeasuresAFixedAdvancePerCharacterWithWideOnesDouble) {
  const struct {
    const char* text;
    double cells;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xe4\xb8\xad\xe6\x96\x87", 4},          // two CJK ideographs
      {"\xf0\x9f\x98\x80", 2},                  // an emoji
      {"e\xcc\x81", 1},                         // e + combining acute
      {"\xe2\x99\xa5", 1},                      // a narrow symbol
      {"\xff\xfe", 2},                          // two invalid bytes, one replacement each
      {"\xed\xa0\x80", 3},                      // an encoded surrogate: three invalid bytes
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(text_width(c.text, 10), c.cells * 6) << c.text;
}

TEST(Text, SplitsLabelsIntoLinesAndStyledRuns) {
  const struct {
    const char* source;
    const char* plain;
    std::size_t lines;
  } cases[] = {
      {"  padded  ", "padded", 1},
      {"a<br>b<BR/>c<br />d", "a\nb\nc\nd", 4},
      {"\"quoted\"", "quoted", 1},
      {"\"line\nbreak\"", "line\nbreak", 2},
      {"<i>it</i> and <unknown>", "it and <unknown>", 1},
      {"\"`a very long markdown string that must wrap at two hundred units`\"",
       "a very long markdown\nstring that must wrap\nat two hundred units", 3},
      {"\"`**unclosed bold`\"", "**unclosed bold", 1},
      {"", "", 0},
      {"<br><br>", "", 0},
  };
  for (const auto& c : cases) {
    const Label label = parse_label(c.source, 14);
    EXPECT_EQ(label.plain(), c.plain) << c.source;
    EXPECT_EQ(label.lines.size(), c.lines) << c.source;
  }
  const Size size = measure(parse_label("ab<br>abcd", 10), 10);
  EXPECT_DOUBLE_EQ(size.width, 24);
  EXPECT_DOUBLE_EQ(size.height, 2 * kLineHeight * 10);
}

TEST(Text, WrapsLinesBetweenWordsAtAWidthAndKeepsLinesThatFit) {
  const struct {
    const char* source;
    double width;
    const char* wrapped;
  } cases[] = {
      // At font size 10 a character is 6 units wide.
      {"one two three four", 60, "one two\nthree four"},
      {"one two three four", 59, "one two\nthree\nfour"},
      {"fits  as<br>a b c d e f g h i j", 60, "fits  as\na b c d e\nf g h i j"},
      {"unbreakablelongword x", 30, "unbreakablelongword\nx"},
      {"<b>bold words</b> then plain", 60, "bold words\nthen plain"},
  };
  for (const auto& c : cases) {
    const Label label = wrap_label(parse_label(c.source, 10), c.width, 10);
    EXPECT_EQ(label.plain(), c.wrapped) << c.source;
  }
  const Label styled = wrap_label(parse_label("<b>bold words</b> then plain", 10), 60, 10);
  ASSERT_EQ(styled.lines.size(), 2u);
  EXPECT_TRUE(styled.lines[0].runs[0].bold);
  EXPECT_FALSE(styled.lines[1].runs[0].bold);
}

TEST(Svg, AnchorsLabelsAtTheirStartMiddleOrEndAndCentresTheirLines) {
  for (const auto& [anchor, name] : {std::pair{TextAnchor::Start, "start"},
                                     std::pair{TextAnchor::Middle, "middle"},
                                     std::pair{TextAnchor::End, "end"}}) {
    SvgWriter svg;
    // Two lines of 15 units each, centred on y = 100: baselines at 7.5 + 3.5 from each top.
    draw_label(svg, parse_label("a<br>b", 10), 50, 100, 10, Color{}, anchor);
    EXPECT_EQ(svg.str(),
              std::string("<text xml:space=\"preserve\" x=\"50\" y=\"96\" font-size=\"10\" fill=\"#000000\" "
                          "text-anchor=\"") + name + "\">a</text><text xml:space=\"preserve\" x=\"50\" y=\"111\" "
                          "font-size=\"10\" fill=\"#000000\" text-anchor=\"" + name + "\">b</text>");
    SvgWriter line;
    draw_text(line, 5, 10, "<t>", 10, Color{}, anchor);
    EXPECT_EQ(line.str(), std::string("<text x=\"5\" y=\"13.5\" font-size=\"10\" fill=\"#000000\" text-anchor=\"") +
                              name + "\">&lt;t&gt;</text>");
  }
}

TEST(Svg, DefinesEachMarkerOncePerColourWithHollowOnesOnTheBackground) {
  DiagramTheme theme;
  theme.background = Color{1, 2, 3, 255};
  const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  const struct {
    MarkerShape shape;
    bool hollow;
  } cases[] = {
      {MarkerShape::Arrow, false},         {MarkerShape::Circle, false},
      {MarkerShape::Cross, false},         {MarkerShape::TriangleHollow, true},
      {MarkerShape::TriangleFilled, false}, {MarkerShape::DiamondHollow, true},
      {MarkerShape::DiamondFilled, false}, {MarkerShape::OpenArrow, false},
      {MarkerShape::ExactlyOne, false},    {MarkerShape::ZeroOrOne, true},
      {MarkerShape::OneOrMore, false},     {MarkerShape::ZeroOrMore, true},
      {MarkerShape::CircledPlus, true},    {MarkerShape::HalfArrowTop, false},
      {MarkerShape::HalfArrowBottom, false}, {MarkerShape::Lollipop, true},
  };
  std::set<std::string> ids;
  SvgDocument document(theme, "test");
  for (const auto& c : cases) {
    SvgDocument alone(theme, "test");
    const std::string red_marker = alone.marker(c.shape, red);
    EXPECT_EQ(alone.marker(c.shape, red), red_marker);
    EXPECT_NE(alone.marker(c.shape, blue), red_marker);
    const std::string whole = std::move(alone).finish(10, 10);
    const std::string svg = whole.substr(0, whole.find("</defs>"));
    EXPECT_EQ(svg.find("<marker ", svg.find("<marker ", svg.find("<marker ") + 1) + 1), std::string::npos)
        << "two markers expected, one per colour";
    EXPECT_EQ(svg.find("fill=\"#010203\"") != std::string::npos, c.hollow) << static_cast<int>(c.shape);
    EXPECT_GE(marker_length(c.shape), 0) << static_cast<int>(c.shape);
    ids.insert(document.marker(c.shape, red));
  }
  EXPECT_EQ(ids.size(), std::size(cases));
}

TEST(Text, DecodesKnownEntitiesAndLeavesOthers) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"#quot;#amp;#lt;#gt;", "\"&<>"},
      {"#9829;#x2665;&#9829;&#x2665;", "\u2665\u2665\u2665\u2665"},
      {"&lt;b&gt;", "<b>"},
      {"#nosuch; #; # ;#123", "#nosuch; #; # ;#123"},
      {"#0;#1114112;", "\uFFFD#1114112;"},
      {"C# and F#", "C# and F#"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_entities(c.in), c.out) << c.in;
}

TEST(Svg, EscapesTextAndAttributesAndReplacesWhatXmlForbids) {
  SvgWriter svg;
  svg.start("text").attr("data", "\"<&'>").open().text("a<b&c>\x01\xff").end("text");
  EXPECT_EQ(svg.str(),
            "<text data=\"&quot;&lt;&amp;&#39;&gt;\">a&lt;b&amp;c&gt;\uFFFD\uFFFD</text>");
}

TEST(Svg, FormatsNumbersAndColoursInOneFixedForm) {
  EXPECT_EQ(format_number(12), "12");
  EXPECT_EQ(format_number(0.5), "0.5");
  EXPECT_EQ(format_number(-3.256), "-3.26");
  EXPECT_EQ(format_number(-0.001), "0");
  EXPECT_EQ(format_number(std::nan("")), "0");
  EXPECT_EQ(format_number(-12345678.905), "-12345678.91");
  // Values beyond the two-decimal shortcut keep every digit of the double.
  EXPECT_EQ(format_number(1e80),
            "100000000000000000026609864708367276537402401181200809098131977453489758916313088");
  EXPECT_EQ(format_number(-std::numeric_limits<double>::max()).size(), 310u);
  EXPECT_EQ(format_color(Color{0xAB, 0xCD, 0xEF, 0xFF}), "#abcdef");
  EXPECT_EQ(format_color(Color{0xEC, 0xEC, 0xFF, 0xB2}), "#ececffb2");
}

TEST(Style, ParsesTheColourFormsOfCss) {
  const struct {
    const char* text;
    std::optional<Color> color;
  } cases[] = {
      {"#f96", Color{0xff, 0x99, 0x66, 0xff}},
      {"#F968", Color{0xff, 0x99, 0x66, 0x88}},
      {"#0a0B0c", Color{0x0a, 0x0b, 0x0c, 0xff}},
      {"#0a0b0c80", Color{0x0a, 0x0b, 0x0c, 0x80}},
      {"rgb(255, 0, 10)", Color{255, 0, 10, 255}},
      {"rgba(0,0,0,0.5)", Color{0, 0, 0, 128}},
      {"rgb(100%, 50%, 0%)", Color{255, 128, 0, 255}},
      {"RebeccaPurple", Color{0x66, 0x33, 0x99, 0xff}},
      {"transparent", Color{0, 0, 0, 0}},
      {"#12345", std::nullopt},
      {"#ggg", std::nullopt},
      {"rgb(1,2)", std::nullopt},
      {"url(#x)", std::nullopt},
      {"notacolour", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_css_color(c.text), c.color) << c.text;
}

TEST(Style, IgnoresUnknownDeclarationsAndBadValues) {
  const auto style = parse_style("fill:bogus, stroke:#000 !important,font-family:x,stroke-width:2.5px,"
                                 "stroke-dasharray:4 2,color:rgb(1\\,2\\,3),font-weight:bold");
  EXPECT_FALSE(style.fill.has_value());
  EXPECT_EQ(style.stroke, (Color{0, 0, 0, 255}));
  EXPECT_EQ(style.stroke_width, 2.5);
  EXPECT_EQ(style.dash_array, (std::vector<double>{4, 2}));
  EXPECT_EQ(style.text_color, (Color{1, 2, 3, 255}));
  EXPECT_EQ(style.bold, true);
  EXPECT_FALSE(parse_style("stroke-width:-1,stroke-dasharray:a b").stroke_width.has_value());
}

TEST(Style, ReadsFontSizeWeightAndStyle) {
  const struct {
    const char* text;
    std::optional<double> size;
    std::optional<bool> bold;
    std::optional<bool> italic;
  } cases[] = {
      {"font-size:18px,font-weight:650,font-style:italic", 18, true, true},
      {"font-size: 9.5 ,font-weight:500,font-style:normal", 9.5, false, false},
      {"font-weight:bolder,font-style:oblique", std::nullopt, true, true},
      {"font-size:0,font-weight:normal", std::nullopt, false, std::nullopt},
      {"font-size:2em", std::nullopt, std::nullopt, std::nullopt},
      {"font-size:10000px", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto style = parse_style(c.text);
    EXPECT_EQ(style.font_size, c.size) << c.text;
    EXPECT_EQ(style.bold, c.bold) << c.text;
    EXPECT_EQ(style.italic, c.italic) << c.text;
  }
}

TEST(Style, ResolvesTheDefaultClassThenClassesThenTheOwnStyle) {
  const ClassDefs defs = {{"default", parse_style("fill:#111,stroke:#222,font-size:10")},
                          {"a", parse_style("fill:#333,font-weight:bold")},
                          {"b", parse_style("stroke:#444")},
                          {"a", parse_style("fill:#999")}};
  const auto style = resolved_style(defs, {"b", "a", "missing"}, parse_style("font-size:20"));
  EXPECT_EQ(style.fill, (Color{0x33, 0x33, 0x33, 255}));
  EXPECT_EQ(style.stroke, (Color{0x44, 0x44, 0x44, 255}));
  EXPECT_EQ(style.font_size, 20);
  EXPECT_EQ(style.bold, true);
}

TEST(Style, CompositesATranslucentColourOverAnOpaqueOne) {
  EXPECT_EQ(composite_over(Color{0xf5, 0xf3, 0xff, 0xbf}, Color{255, 255, 255, 255}),
            (Color{0xf8, 0xf6, 0xff, 255}));
  EXPECT_EQ(composite_over(Color{10, 20, 30, 255}, Color{0, 0, 0, 255}), (Color{10, 20, 30, 255}));
  EXPECT_EQ(composite_over(Color{10, 20, 30, 0}, Color{40, 50, 60, 255}), (Color{40, 50, 60, 255}));
  EXPECT_EQ(composite_over(Color{255, 0, 0, 128}, Color{0, 0, 255, 255}), (Color{128, 0, 127, 255}));
}

}  // namespace
}  // namespace nimbet::mermaid

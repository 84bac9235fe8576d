// Packet text to its model, and the fields as drawn.
#include <gtest/gtest.h>

#include "packet/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::packet {
namespace {

TEST(PacketParse, ReadsRangesSingleBitsAndCounts) {
  const struct {
    const char* text;
    const char* title;
    std::vector<Field> fields;
  } cases[] = {
      {"packet\n0-15: \"Source Port\"\n16-31: \"Destination Port\"\n32-63: \"Sequence\"", "",
       {{0, 15, "Source Port"}, {16, 31, "Destination Port"}, {32, 63, "Sequence"}}},
      {"packet-beta\ntitle UDP\n+16: \"Source\"\n+16: 'Dest'\n32-47: \"Length\"\n48: \"Flag\" %% one bit",
       "UDP", {{0, 15, "Source"}, {16, 31, "Dest"}, {32, 47, "Length"}, {48, 48, "Flag"}}},
      {"%% lead\npacket\n  0 - 3 : \"A #amp; B\"\n\n  +1:\"\"\naccTitle: t", "", {{0, 3, "A & B"}, {4, 4, ""}}},
      {"packet", "", {}},
  };
  for (const auto& c : cases) {
    const auto packet = parse(c.text);
    ASSERT_TRUE(packet.has_value()) << c.text << "\n" << describe(packet.error());
    EXPECT_EQ(packet->title, c.title) << c.text;
    EXPECT_EQ(packet->fields, c.fields) << c.text;
  }
}

TEST(PacketParse, RefusesGapsOverlapsAndMalformedFields) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"packet\n0-7: \"a\"\n9-15: \"b\"", 3, "field 9-15 leaves a gap: it should start at bit 8"},
      {"packet\n0-7: \"a\"\n7-15: \"b\"", 3, "field 7-15 overlaps the field before: it should start at bit 8"},
      {"packet\n1: \"a\"", 2, "field 1-1 leaves a gap: it should start at bit 0"},
      {"packet\n0-7: \"a\"\n15-8: \"b\"", 3, "field 15-8 ends before it starts"},
      {"packet\n+0: \"a\"", 2, "a field of 0 bits"},
      {"packet\n+x: \"a\"", 2, "expected a bit count after \"+\""},
      {"packet\n0-: \"a\"", 2, "expected the last bit after \"-\""},
      {"packet\na-b: \"a\"", 2, "expected a field (start-end: \"label\"), found \"a-b: \"a\"\""},
      {"packet\n0-7 \"a\"", 2, "expected \":\" and a quoted label after the bits"},
      {"packet\n0-7: a", 2, "expected a quoted label, found \"a\""},
      {"packet\n0-7: \"a", 2, "expected a quoted label, found \"\"a\""},
      {"packet\n0-7: \"a\" b", 2, "unexpected \"b\" after the label"},
      {"packet\n0.5: \"a\"", 2, "expected \":\" and a quoted label after the bits"},
      {"packet extra", 1, "expected \"packet\" or \"packet-beta\""},
  };
  for (const auto& c : cases) {
    const auto packet = parse(c.text);
    ASSERT_FALSE(packet.has_value()) << c.text;
    EXPECT_EQ(packet.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text;
  }
  for (const char* text : {"packet\n0-99999999999999999999999: \"a\"", "packet\n+65537: \"a\"",
                           "packet\n0-65535: \"a\"\n+1: \"b\""}) {
    const auto packet = render(text);
    ASSERT_FALSE(packet.has_value()) << text;
    EXPECT_EQ(packet.error(), Error::TooLarge) << text;
  }
}

TEST(PacketDraw, FieldsCoverExactlyTheirBitsRowByRow) {
  // A field of 40 bits from bit 28 crosses two row ends.
  const auto svg = render("packet\ntitle Frame\n0-27: \"Head\"\n+40: \"Body\"\n68: \"F\"");
  ASSERT_TRUE(svg.has_value());
  ASSERT_EQ(svg_problems(*svg), "");
  const auto fields = groups_of(*svg, "field");
  const std::vector<std::tuple<std::string, int, int>> expected = {
      {"Head", 0, 27}, {"Body", 28, 31}, {"Body", 32, 63}, {"Body", 64, 67}, {"F", 68, 68}};
  ASSERT_EQ(fields.size(), expected.size());
  int next = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int start = std::stoi(fields[i].at("data-start")), end = std::stoi(fields[i].at("data-end"));
    EXPECT_EQ(std::make_tuple(fields[i].at("data-label"), start, end), expected[i]);
    EXPECT_EQ(start, next);
    EXPECT_EQ(start / 32, end / 32) << "a piece stays on its row";
    next = end + 1;
    // The label, then the first and last bit numbers (one number for a single bit).
    EXPECT_EQ(fields[i].elements.size(), start == end ? 3u : 4u);
    EXPECT_NE(fields[i].text.find(std::to_string(start)), std::string::npos);
    EXPECT_NE(fields[i].text.find(std::to_string(end)), std::string::npos);
  }
  EXPECT_EQ(groups_of(*svg, "title").at(0).text, "Frame");
}

TEST(PacketDraw, BoxesAreAsWideAsTheirBits) {
  for (const auto& piece : row_pieces(Field{5, 100, "x"})) EXPECT_LE(piece.end - piece.start + 1, kBitsPerRow);
  const auto svg = render("packet\n0-7: \"a\"\n8-31: \"b\"");
  ASSERT_TRUE(svg.has_value());
  EXPECT_NE(svg->find("width=\"251\""), std::string::npos);  // 8 bits of 32 less the gap of 5
  EXPECT_NE(svg->find("width=\"763\""), std::string::npos);
  ASSERT_TRUE(render("packet").has_value());
  EXPECT_EQ(svg_problems(*render("packet")), "");
}

}  // namespace
}  // namespace nimbet::mermaid::packet

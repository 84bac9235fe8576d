#include "escape.h"

#include <gtest/gtest.h>

namespace nimbet::preview {
namespace {

using Append = void (*)(std::string&, std::string_view);

// write_body_text into a buffer of exactly the room it asks for, whose spare bytes it may spoil.
std::string written_body(std::string_view text) {
  std::string buffer(5 * text.size() + 16, '\x7F');
  const char* const end = write_body_text(buffer.data(), text);
  return buffer.substr(0, static_cast<std::size_t>(end - buffer.data()));
}

TEST(Escaping, EachKindReplacesExactlyItsCharacters) {
  const struct {
    Append append;
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {append_body_text, "a & b < c > d \" '", "a &amp; b &lt; c &gt; d \" '"},
      {append_body_text, "&amp;", "&amp;amp;"},
      {append_attribute_text, "a & b < c > d \" '", "a &amp; b &lt; c &gt; d &quot; &#39;"},
      {append_url, "https://x.org/a b?q=1&r='s'#f", "https://x.org/a%20b?q=1&amp;r=&#x27;s&#x27;#f"},
      {append_url, "%20!#$()*+,-./:;=?@^_~AZaz09", "%20!#$()*+,-./:;=?@^_~AZaz09"},
      {append_url, "\"<>[\\]`{|}", "%22%3C%3E%5B%5C%5D%60%7B%7C%7D"},
      {append_url, std::string_view("\x01\x1F\x7F\0", 4), "%01%1F%7F%00"},
      {append_url, "\xC3\xA9", "%C3%A9"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    c.append(out, c.in);
    EXPECT_EQ(out, "x" + std::string(c.out)) << c.in;
  }
}

// Texts are scanned a block or a word at a time, in loads that may overlap: a byte to escape must
// be found at every offset of a block and in the tail, beside bytes that differ from it by one bit
// or have the high bit set, and a text without one (`at` past its end) must come back whole.
TEST(Escaping, FindsEveryByteToEscapeWhateverItsOffset) {
  const std::string_view specials = "&<>\"'";
  for (const char special : specials) {
    for (std::size_t size = 0; size <= 40; ++size) {
      for (std::size_t at = 0; at <= size; ++at) {
        std::string in;
        for (std::size_t i = 0; i < size; ++i) in += "a\x80%=?\xFF#b"[i % 8];
        if (at < size) in[at] = special;
        std::string body_expected, attribute_expected;
        for (const char c : in) {
          const std::string one(1, c);
          body_expected += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : one;
          attribute_expected += c == '&'    ? "&amp;"
                                : c == '<'  ? "&lt;"
                                : c == '>'  ? "&gt;"
                                : c == '"'  ? "&quot;"
                                : c == '\'' ? "&#39;"
                                             : one;
        }
        std::string body, attribute;
        append_body_text(body, in);
        append_attribute_text(attribute, in);
        EXPECT_EQ(body, body_expected) << size << " " << at;
        EXPECT_EQ(written_body(in), body_expected) << size << " " << at;
        EXPECT_EQ(attribute, attribute_expected) << size << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace nimbet::preview

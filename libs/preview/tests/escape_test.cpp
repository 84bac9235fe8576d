#include "escape.h"

#include <gtest/gtest.h>

namespace nimbet::preview {
namespace {

using Append = void (*)(std::string&, std::string_view);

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

}  // namespace
}  // namespace nimbet::preview

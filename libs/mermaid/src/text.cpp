/*
 * Turns diagram label source into styled lines and measures them. parse_label trims the source,
 * chooses the Markdown form for a quoted, backticked string and the HTML-like form otherwise,
 * decodes entities, and feeds text runs to LabelBuilder, which merges runs of equal style and
 * trims lines when it finishes. Widths are estimated without fonts: each code point counts zero,
 * one or two cells from the kZeroWidth and kWide tables, times kCharAdvance and the font size, and
 * wrap_line breaks lines at spaces using those widths. The UTF-8 reader turns malformed bytes and
 * characters XML forbids into U+FFFD, advancing one byte for each bad sequence.
 */
#include "text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace nimbet::mermaid {
namespace {

// Returned in place of every code point that is malformed or not allowed in XML.
constexpr char32_t kReplacement = 0xFFFD;

// The XML 1.0 Char rule: below 0x20 only tab, line feed and return; no surrogate halves; not
// U+FFFE or U+FFFF; nothing above U+10FFFF. Zero fails the first test.
bool allowed_in_xml(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

struct Range {
  char32_t first;
  char32_t last;
};

// East Asian Wide and Fullwidth blocks and the emoji shown in emoji presentation by default.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F2FF}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F3FA},
    {0x1F400, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D},
    {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// Combining marks, zero-width spaces and joiners, variation selectors and skin-tone modifiers.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0x1F3FB, 0x1F3FF},
    {0xE0000, 0xE01EF},
};

// Needs the table sorted by first with disjoint ranges. upper_bound finds the first range starting
// after c, so the one before it is the only range that can hold c; a c below every range leaves it
// at begin and fails.
template <std::size_t N>
bool in_ranges(const Range (&ranges)[N], char32_t c) {
  const auto* it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                    [](char32_t value, const Range& r) { return value < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

struct NamedEntity {
  std::string_view name;
  char32_t code_point;
};

// The character names people put in labels; any other name is left as written.
constexpr NamedEntity kNamedEntities[] = {
    {"amp", '&'},        {"apos", '\''},      {"bull", 0x2022},   {"copy", 0x00A9},
    {"darr", 0x2193},    {"deg", 0x00B0},     {"divide", 0x00F7}, {"euro", 0x20AC},
    {"ge", 0x2265},      {"gt", '>'},         {"harr", 0x2194},   {"hearts", 0x2665},
    {"hellip", 0x2026},  {"infin", 0x221E},   {"laquo", 0x00AB},  {"larr", 0x2190},
    {"ldquo", 0x201C},   {"le", 0x2264},      {"lsquo", 0x2018},  {"lt", '<'},
    {"mdash", 0x2014},   {"middot", 0x00B7},  {"nbsp", 0x00A0},   {"ndash", 0x2013},
    {"ne", 0x2260},      {"para", 0x00B6},    {"plusmn", 0x00B1}, {"pound", 0x00A3},
    {"quot", '"'},       {"raquo", 0x00BB},   {"rarr", 0x2192},   {"rdquo", 0x201D},
    {"reg", 0x00AE},     {"rsquo", 0x2019},   {"sect", 0x00A7},   {"semi", ';'},
    {"times", 0x00D7},   {"trade", 0x2122},   {"uarr", 0x2191},   {"yen", 0x00A5},
};

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The entity at text[at] (which is '#' or '&'): its code point and length, or 0 length when the
// text there is not a complete, known entity. Names and numbers are short, so the scan is bounded.
std::pair<char32_t, std::size_t> entity_at(std::string_view text, std::size_t at) {
  // The scan for ';' gives up once it runs more than this many characters past at, so a '&' far
  // from any semicolon is left as written.
  constexpr std::size_t kLongestEntity = 12;
  std::size_t end = at + 1;
  // Only '&#' opens a numeric reference, but a name of digits after a bare '#' is still read as a
  // number below, so '#9829;' decodes like '&#9829;'.
  const bool numeric = end < text.size() && text[end] == '#' && text[at] == '&';
  if (numeric) ++end;
  // The x test runs for '&' and '#' alike, so '&xyz;' also starts as a hex candidate; when its
  // rest is not all hex digits it falls through to the named table with the x kept in the name.
  const bool hex = end < text.size() && (text[end] == 'x' || text[end] == 'X');
  const std::size_t name_start = end + (hex ? 1 : 0);
  end = name_start;
  while (end < text.size() && end - at <= kLongestEntity && text[end] != ';') ++end;
  // No ';' within the bound, or nothing between the prefix and ';', means no entity.
  if (end >= text.size() || text[end] != ';' || end == name_start) return {0, 0};
  const std::string_view name = text.substr(name_start, end - name_start);
  // Counts from at through ';': '&#x41;' gives 6.
  const std::size_t length = end + 1 - at;
  if (numeric || is_ascii_digit(name[0]) || hex) {
    // "#x2665;" is hex only when every character after x is a hex digit; "#xyz;" may be a name.
    const bool all_hex = std::all_of(name.begin(), name.end(), is_hex_digit);
    const bool all_decimal = std::all_of(name.begin(), name.end(), is_ascii_digit);
    if ((hex && all_hex) || (!hex && all_decimal)) {
      std::uint32_t value = 0;
      for (char c : name) {
        const std::uint32_t digit = is_ascii_digit(c) ? static_cast<std::uint32_t>(c - '0')
                                    : static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
        value = value * (hex ? 16 : 10) + digit;
        // Checked after every digit, so a long run of digits stops before the 32-bit value can
        // wrap.
        if (value > 0x10FFFF) return {0, 0};
      }
      const auto code_point = static_cast<char32_t>(value);
      // A number naming a forbidden character, such as zero or a surrogate, still consumes its
      // text but yields U+FFFD.
      if (!allowed_in_xml(code_point) || code_point == 0) return {kReplacement, length};
      return {code_point, length};
    }
    // A failed '&#' reference, or a digit-led name holding other characters, is not tried as a
    // name; only a hex candidate whose rest was not hex reaches the table.
    if (numeric || !hex) return {0, 0};
  }
  // The name runs from just after at to ';', so '#amp;' and '&amp;' both find 'amp'; it must be
  // ASCII letters and match the table's case exactly.
  const std::string_view full_name = text.substr(at + 1, end - at - 1);
  if (!std::all_of(full_name.begin(), full_name.end(), is_ascii_alpha)) return {0, 0};
  for (const auto& entity : kNamedEntities)
    if (entity.name == full_name) return {entity.code_point, length};
  return {0, 0};
}

// prefix must be lower case, since only the text side is folded; at must not exceed text.size().
bool starts_with_ci(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Length of the line-break tag "<br>", "<br/>" or "<br />" (any case) at `at`, or 0.
std::size_t break_tag_at(std::string_view text, std::size_t at) {
  // '<br' must be followed by optional spaces or tabs, an optional '/', then '>': '<br />' gives
  // 6, '<br/ >' gives 0.
  if (!starts_with_ci(text, at, "<br")) return 0;
  std::size_t end = at + 3;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  if (end < text.size() && text[end] == '/') ++end;
  if (end < text.size() && text[end] == '>') return end + 1 - at;
  return 0;
}

struct Style {
  bool bold = false;
  bool italic = false;
};

// Collects runs into lines: add appends to the last line, creating the first lazily, and
// break_line starts a new one. finish is called last, on an rvalue, and hands the lines to the
// Label.
class LabelBuilder {
 public:
  void add(std::string_view text, Style style) {
    if (text.empty()) return;
    if (lines_.empty()) lines_.emplace_back();
    auto& runs = lines_.back().runs;
    // Text in the same style as the last run joins it, so tags that change nothing still leave one
    // run.
    if (!runs.empty() && runs.back().bold == style.bold && runs.back().italic == style.italic)
      runs.back().text += text;
    else
      runs.push_back(Run{std::string(text), style.bold, style.italic});
  }
  void break_line() {
    // A break before any text first creates the line it ends, so a leading break yields an empty
    // first line like any other.
    if (lines_.empty()) lines_.emplace_back();
    lines_.emplace_back();
  }
  Label finish() && {
    // Trim each line, drop empty runs, and drop leading and trailing empty lines.
    for (auto& line : lines_) {
      // Only the first run's start and the last run's end are trimmed; spaces between runs stay.
      if (!line.runs.empty()) {
        auto& first = line.runs.front().text;
        const auto lead = first.size() - trim_start(first).size();
        first.erase(0, lead);
        auto& last = line.runs.back().text;
        last.resize(trim(last).data() - last.data() + trim(last).size());
      }
      std::erase_if(line.runs, [](const Run& run) { return run.text.empty(); });
    }
    while (!lines_.empty() && lines_.back().runs.empty()) lines_.pop_back();
    // Blank lines between text lines stay as vertical gaps; only those at either end are removed.
    auto first = std::find_if(lines_.begin(), lines_.end(),
                              [](const TextLine& line) { return !line.runs.empty(); });
    lines_.erase(lines_.begin(), first);
    return Label{std::move(lines_)};
  }

 private:
  static std::string_view trim_start(std::string_view text) {
    const auto trimmed = trim(text);
    return trimmed.empty() ? std::string_view() : text.substr(trimmed.data() - text.data());
  }
  std::vector<TextLine> lines_;
};

// Newlines and <br> tags end lines; <b>, <strong>, <i>, <em> and their closing tags, in any case,
// set bold or italic; every other character, any other tag included, stays in the text. flush
// hands the text since the last marker to the builder in one slice.
void parse_html_label(std::string_view text, LabelBuilder& builder) {
  Style style;
  // Depths rather than flags, so '<b><strong>x</strong>y</b>' keeps y bold; a closing tag with no
  // opener is clamped at zero.
  int bold_depth = 0;
  int italic_depth = 0;
  std::size_t at = 0;
  std::size_t plain_start = 0;
  auto flush = [&](std::size_t end) { builder.add(text.substr(plain_start, end - plain_start), style); };
  while (at < text.size()) {
    const char c = text[at];
    if (c == '\n') {
      flush(at);
      builder.break_line();
      plain_start = ++at;
      continue;
    }
    if (c == '<') {
      if (const auto length = break_tag_at(text, at)) {
        flush(at);
        builder.break_line();
        at += length;
        plain_start = at;
        continue;
      }
      static constexpr struct {
        std::string_view tag;
        bool bold;
        int delta;
      } kTags[] = {{"<b>", true, 1},        {"</b>", true, -1},  {"<strong>", true, 1},
                   {"</strong>", true, -1}, {"<i>", false, 1},   {"</i>", false, -1},
                   {"<em>", false, 1},      {"</em>", false, -1}};
      bool matched = false;
      for (const auto& tag : kTags) {
        if (!starts_with_ci(text, at, tag.tag)) continue;
        flush(at);
        int& depth = tag.bold ? bold_depth : italic_depth;
        depth = std::max(0, depth + tag.delta);
        style = Style{bold_depth > 0, italic_depth > 0};
        at += tag.tag.size();
        plain_start = at;
        matched = true;
        break;
      }
      if (matched) continue;
    }
    // A '<' that starts no known tag is kept as text and the scan moves on one byte.
    ++at;
  }
  flush(at);
}

// Bold and italic by asterisks and underscores, as the Markdown strings of labels allow them.
void parse_markdown_line(std::string_view text, Style base, LabelBuilder& builder) {
  // Doubled markers toggle bold, single ones italic. A marker that would close the style always
  // acts; one that would open it acts only when the same marker appears later in the line, so
  // '2*3' keeps its star while '*a*' gives an italic a.
  Style style = base;
  std::size_t at = 0;
  // Characters gather here and reach the builder only when the style changes or the line ends.
  std::string pending;
  auto flush = [&] {
    builder.add(pending, style);
    pending.clear();
  };
  while (at < text.size()) {
    const char c = text[at];
    if (c == '*' || c == '_') {
      const bool doubled = at + 1 < text.size() && text[at + 1] == c;
      const std::string_view marker = text.substr(at, doubled ? 2 : 1);
      const bool opening = doubled ? !style.bold : !style.italic;
      // An opening marker needs a closing one later in the line; a closing one ends the style.
      const bool closes_later = text.find(marker, at + marker.size()) != std::string_view::npos;
      if (!opening || closes_later) {
        flush();
        if (doubled)
          style.bold = !style.bold;
        else
          style.italic = !style.italic;
        at += marker.size();
        continue;
      }
    }
    pending += c;
    ++at;
  }
  flush();
}

// Greedy word wrap of one line's runs at `width`; a word wider than the line stands alone.
std::vector<TextLine> wrap_line(const TextLine& line, double width, double font_size) {
  // Starts with one empty line so the first word has somewhere to go; the result is never empty.
  std::vector<TextLine> out(1);
  const double space_width = text_width(" ", font_size);
  double used = 0;
  // Set by any number of spaces and cleared by a word, so runs of spaces collapse to one and
  // spaces at the start of an output line are dropped.
  bool space_before = false;
  for (const auto& run : line.runs) {
    const std::string_view text = run.text;
    std::size_t at = 0;
    while (at < text.size()) {
      if (text[at] == ' ') {
        space_before = true;
        ++at;
        continue;
      }
      std::size_t end = text.find(' ', at);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view word = text.substr(at, end - at);
      const double word_width = text_width(word, font_size);
      // Breaks happen only at a space after some text, so a word split across runs by a style
      // change stays together and an over-wide word on an empty line is kept. Example: width 100,
      // used 90, a space of 6 and a word of 10 give 106, so the word starts a new line.
      const bool gap = used > 0 && space_before;
      if (gap && used + space_width + word_width > width) {
        out.emplace_back();
        used = 0;
      }
      auto& runs = out.back().runs;
      // The space between two words stays with the first, so each run keeps its own words.
      if (used > 0 && space_before && !runs.empty()) runs.back().text += ' ';
      std::string piece(word);
      if (!runs.empty() && runs.back().bold == run.bold && runs.back().italic == run.italic)
        runs.back().text += piece;
      else
        runs.push_back(Run{std::move(piece), run.bold, run.italic});
      // The space counts only when one was actually written before the word.
      used += (used > 0 && space_before ? space_width : 0) + word_width;
      space_before = false;
      at = end;
    }
  }
  return out;
}

}  // namespace

// Reads the code point at at and moves at past it; at must be below text.size(). Example: E2 99 A5
// builds 2, then 0x99, then 0x2665, and at moves by 3.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return allowed_in_xml(lead) ? lead : kReplacement;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // C0 and C1 could only start overlong two-byte forms and F5 and above would exceed U+10FFFF, so
  // they are rejected as lead bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++at;
    return kReplacement;
  }
  // Every failure moves at by one byte only, so the following byte is read afresh as a possible
  // lead.
  if (text.size() - at < length) {
    ++at;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // Catches overlong forms, such as E0 80 80 for zero, and the surrogates and other code points
  // allowed_in_xml rejects.
  if (value < minimum || !allowed_in_xml(value)) {
    ++at;
    return kReplacement;
  }
  at += length;
  return value;
}

// Expects c at most U+10FFFF; U+2665 gives E2 99 A5, the inverse of next_code_point.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Nothing below 0x300 is in either table, so Latin text skips both searches. Zero width is tested
// first, so a code point in both tables would count as 0.
int cell_width(char32_t c) {
  if (c < 0x300) return 1;
  if (in_ranges(kZeroWidth, c)) return 0;
  return in_ranges(kWide, c) ? 2 : 1;
}

// Two ASCII letters and one code point from kWide give 4 cells, each kCharAdvance times font_size
// wide. Malformed bytes count one cell each as U+FFFD.
double text_width(std::string_view text, double font_size) {
  std::size_t cells = 0;
  for (std::size_t at = 0; at < text.size();) cells += cell_width(next_code_point(text, at));
  return static_cast<double>(cells) * kCharAdvance * font_size;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Strips white-space code points from both ends. end is set after each non-space code point, so it
// lands just past the last one; an all-space text gives an empty view at its end.
std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_white_space(next_code_point(text, next))) break;
    start = next;
  }
  std::size_t end = start;
  for (std::size_t at = start; at < text.size();) {
    if (!is_white_space(next_code_point(text, at))) end = at;
  }
  return text.substr(start, end - start);
}

// Works on bytes: only '#' and '&' can start an entity, other bytes, multi-byte UTF-8 included,
// are copied unchanged, and a reference entity_at rejects stays as written.
std::string decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '#' || text[at] == '&') {
      const auto [code_point, length] = entity_at(text, at);
      if (length > 0) {
        append_utf8(out, code_point);
        at += length;
        continue;
      }
    }
    out += text[at++];
  }
  return out;
}

// Lines joined by '\n' with bold and italic dropped; an empty label gives an empty string.
std::string Label::plain() const {
  std::string out;
  for (const auto& line : lines) {
    if (&line != &lines.front()) out += '\n';
    for (const auto& run : line.runs) out += run.text;
  }
  return out;
}

// The Markdown form needs backticks inside the quotes, as in "`**a**`"; quotes alone are only
// stripped, and unquoted text is used whole after trimming.
Label parse_label(std::string_view source, double font_size) {
  std::string_view text = trim(source);
  const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
  if (quoted) text = text.substr(1, text.size() - 2);
  const std::string_view inner = trim(text);
  const bool markdown = quoted && inner.size() >= 2 && inner.front() == '`' && inner.back() == '`';
  // Entities are decoded before any tag or marker is read.
  const std::string decoded = decode_entities(markdown ? inner.substr(1, inner.size() - 2) : text);
  LabelBuilder builder;
  if (!markdown) {
    parse_html_label(decoded, builder);
    return std::move(builder).finish();
  }
  std::size_t start = 0;
  // Using '<=' lets a text ending in a newline produce a final empty segment; finish drops the
  // trailing empty line again.
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('\n', start);
    if (end == std::string::npos) end = decoded.size();
    LabelBuilder line_builder;
    // Each line starts with no style, so nothing carries from one source line to the next, and
    // tags are not read in this form.
    parse_markdown_line(trim(std::string_view(decoded).substr(start, end - start)), Style{},
                        line_builder);
    const Label line_label = std::move(line_builder).finish();
    // A blank source line becomes a break; finish keeps it as an empty line only when text
    // follows.
    if (line_label.empty()) {
      builder.break_line();
    } else {
      // parse_markdown_line never breaks lines, so the one line holds everything; it is wrapped at
      // kMarkdownWrapWidth and each piece is followed by a break.
      for (const auto& wrapped : wrap_line(line_label.lines.front(), kMarkdownWrapWidth, font_size)) {
        for (const auto& run : wrapped.runs) builder.add(run.text, Style{run.bold, run.italic});
        builder.break_line();
      }
    }
    start = end + 1;
  }
  return std::move(builder).finish();
}

// No entities, tags or markers are read and newlines do not split lines; finish only trims the
// text.
Label plain_label(std::string_view text) {
  LabelBuilder builder;
  builder.add(text, Style{});
  return std::move(builder).finish();
}

// Width is the widest line's summed runs; height is the line count times kLineHeight times
// font_size, so three lines at 16 give 48 times kLineHeight. An empty label measures 0 by 0.
Size measure(const Label& label, double font_size) {
  Size size;
  for (const auto& line : label.lines) {
    double width = 0;
    for (const auto& run : line.runs) width += text_width(run.text, font_size);
    size.width = std::max(size.width, width);
  }
  size.height = static_cast<double>(label.lines.size()) * kLineHeight * font_size;
  return size;
}

// Lines that fit are copied untouched; a wrapped line loses repeated spaces, since wrap_line
// collapses them.
Label wrap_label(const Label& label, double width, double font_size) {
  Label out;
  for (const auto& line : label.lines) {
    // A line that fits keeps its spacing as written.
    if (measure(Label{{line}}, font_size).width <= width) {
      out.lines.push_back(line);
      continue;
    }
    for (auto& wrapped : wrap_line(line, width, font_size)) out.lines.push_back(std::move(wrapped));
  }
  return out;
}

}  // namespace nimbet::mermaid

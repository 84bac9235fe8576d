// Character classes, entities, escapes and the small scanners both phases share.
#include <algorithm>
#include <array>
#include <cstring>

#include "internal.h"

namespace nimbet::markdown::detail {

namespace {

// One row of the named-entity table: the name that sits between '&' and ';', and the text it
// decodes to.
struct EntityRow {
  std::string_view name;
  std::string_view value;
};

// lookup_entity searches this array with std::lower_bound using plain string_view ordering, so the
// included rows must be sorted in that byte order for every name to be found.
constexpr EntityRow kEntities[] = {
#include "entity_table.inc"
};

// Requests smaller than this share a chunk; a larger request gets a chunk of exactly its own size.
constexpr std::size_t kArenaChunk = 64 * 1024;

// OR-ing 0x20 maps ASCII capitals onto lower case, so one range test covers both cases: 'Q' (0x51)
// becomes 'q' (0x71). Bytes from 0x80 up stay above 'z', and '@' or '[' land outside the range, so
// only ASCII letters pass.
bool is_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_alnum(unsigned char c) { return is_alpha(c) || is_digit(c); }
bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
// Unlike is_space_or_tab, this also counts line ends, form feed and vertical tab.
bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Zero, values past U+10FFFF and surrogates are replaced by U+FFFD before encoding. Example:
// U+00E9 takes the two-byte branch, giving 0xC0|0x03 = 0xC3 and then 0x80|0x29 = 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Only `text` is lowered, so `prefix` must already be lower case; every call in this file passes
// lower-case literals.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

// The returned view points into a chunk owned by the arena. The memcpy is skipped for empty text,
// whose data pointer may be null.
std::string_view Arena::store(std::string_view text) {
  char* p = allocate(text.size());
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  return {p, text.size()};
}

// Bump allocation. When a request does not fit in what is left, a fresh chunk takes over the
// cursor and the rest of the old chunk goes unused. Earlier pointers stay valid because old chunks
// are kept in chunks_ and are never moved.
char* Arena::allocate(std::size_t size) {
  if (size > left_) {
    const std::size_t chunk = std::max(size, kArenaChunk);
    chunks_.push_back(std::make_unique<char[]>(chunk));
    cursor_ = chunks_.back().get();
    left_ = chunk;
  }
  char* p = cursor_;
  cursor_ += size;
  left_ -= size;
  return p;
}

// lower_bound lands on the first row not less than `name`. A match needs exact equality, so a name
// that is only a prefix of a row is not found.
std::optional<std::string_view> lookup_entity(std::string_view name) {
  const auto* end = std::end(kEntities);
  const auto* it = std::lower_bound(std::begin(kEntities), end, name,
                                    [](const EntityRow& row, std::string_view n) { return row.name < n; });
  if (it == end || it->name != name) return std::nullopt;
  return it->value;
}

// Returns the number of bytes consumed, counting '&' and ';', and appends the decoded text to
// `out`. It returns 0 and appends nothing when there is no valid reference. Example: "&#x41;"
// reads hex digits 4 and 1, so cp = 0x41, text[5] is ';', "A" is appended and 6 is returned.
std::size_t decode_entity(std::string_view text, std::string& out) {
  if (text.size() < 3 || text[0] != '&') return 0;
  if (text[1] == '#') {
    std::size_t i = 2;
    std::uint32_t cp = 0;
    std::size_t digits = 0;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
      ++i;
      // At most six hex or seven decimal digits are read, so cp always fits in 32 bits. A longer
      // run of digits stops the loop on a digit rather than ';' and so fails; values that are too
      // large become U+FFFD.
      while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) && digits < 6) {
        const char c = text[i];
        cp = cp * 16 + static_cast<std::uint32_t>(is_digit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
        ++i;
        ++digits;
      }
    } else {
      while (i < text.size() && is_digit(static_cast<unsigned char>(text[i])) && digits < 7) {
        cp = cp * 10 + static_cast<std::uint32_t>(text[i] - '0');
        ++i;
        ++digits;
      }
    }
    // "&#;" and "&#x;" read no digits and fail, while "&#0;" decodes to U+FFFD.
    if (digits == 0 || i >= text.size() || text[i] != ';') return 0;
    append_utf8(out, cp);
    return i + 1;
  }
  std::size_t i = 1;
  while (i < text.size() && i <= 32 && is_alnum(static_cast<unsigned char>(text[i]))) ++i;
  // At least one name character and a closing ';' are required. "&;" or an unknown name returns 0,
  // so unescape keeps the '&' as written.
  if (i == 1 || i >= text.size() || text[i] != ';') return 0;
  const auto value = lookup_entity(text.substr(1, i - 1));
  if (!value) return 0;
  out += *value;
  return i + 1;
}

bool needs_unescape(std::string_view text) {
  // Eight bytes at a time (a byte equal to the one sought leaves a zero byte after the exclusive
  // or, and a zero byte shows as a high bit): find_first_of searches its set once per byte, and
  // most texts asked about hold neither byte.
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    // XOR turns each byte equal to the sought byte into zero.
    const std::uint64_t backslash = word ^ (kOnes * '\\'), ampersand = word ^ (kOnes * '&');
    // (x - ones) & ~x sets the high bit of a zero byte. A borrow can also flag a higher byte, but
    // only when some byte is zero, so the yes or no answer stays exact.
    if ((((backslash - kOnes) & ~backslash) | ((ampersand - kOnes) & ~ampersand)) & kHighs) return true;
  }
  // The tail of fewer than eight bytes is checked one byte at a time.
  for (; i < text.size(); ++i)
    if (text[i] == '\\' || text[i] == '&') return true;
  return false;
}

// A backslash before ASCII punctuation yields that punctuation; any other backslash is kept. An
// '&' that does not decode is kept as written. Example: "a\*b&amp;" becomes "a*b&".
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(static_cast<unsigned char>(text[i + 1]))) {
      out += text[i + 1];
      i += 2;
    } else if (c == '&') {
      const std::size_t n = decode_entity(text.substr(i), out);
      if (n == 0) {
        out += c;
        ++i;
      } else {
        i += n;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Parentheses may nest inside a bare destination; deeper nesting than this ends the destination
// scan, which keeps runs of "[a](b" linear instead of rescanning the rest of the block each time.
constexpr int kMaxDestinationParentheses = 32;

// Returns the length of the destination, or nullopt. The angle form counts both brackets and fails
// on an unescaped '<' or a line end. The bare form stops at a space or control byte, or at a ')'
// that has no match.
std::optional<std::size_t> scan_link_destination(std::string_view text) {
  if (!text.empty() && text[0] == '<') {
    for (std::size_t i = 1; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(static_cast<unsigned char>(text[i + 1]))) {
        ++i;
      } else if (c == '>') {
        return i + 1;
      } else if (c == '<' || c == '\n' || c == '\r') {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }
  // Bytes that end or shape a destination; the others are skipped by one look-up each.
  static constexpr std::array<bool, 256> kShaping = [] {
    std::array<bool, 256> shaping{};
    for (unsigned c = 0; c <= 0x20; ++c) shaping[c] = true;
    shaping[0x7F] = shaping['\\'] = shaping['('] = shaping[')'] = true;
    return shaping;
  }();
  int depth = 0;
  std::size_t i = 0;
  // Example: "a(b)c d" goes to depth 1 and back to 0, stops at the space and returns 5.
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!kShaping[c]) continue;
    if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
    } else if (c == '(') {
      if (++depth > kMaxDestinationParentheses) return std::nullopt;
    } else if (c == ')') {
      if (depth == 0) break;
      --depth;
    } else if (c <= 0x20 || c == 0x7F) {
      break;
    }
  }
  // An unclosed '(' fails. So does an empty bare destination, as when the text starts with ')' or
  // a space.
  if (depth != 0 || i == 0) return std::nullopt;
  return i;
}

// The title opens with '"', '\'' or '(' and its returned length counts both delimiters. Line ends
// may appear inside it. Only a parenthesised title rejects an unescaped '(' inside.
std::optional<std::size_t> scan_link_title(std::string_view text) {
  if (text.empty()) return std::nullopt;
  char close = text[0];
  if (close == '(') close = ')';
  else if (close != '"' && close != '\'') return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
    } else if (c == close) {
      return i + 1;
    } else if (close == ')' && c == '(') {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// A label holds at most 999 characters between its brackets, so a scan never runs further.
constexpr std::size_t kMaxLabelLength = 999;

// The label needs at least one non-whitespace character, and an unescaped '[' inside fails it. The
// loop lets the closing ']' sit at index 1000 at most. Example: "[ ]" fails, while "[\]]" counts
// the escaped ']' as content and returns 4.
std::optional<std::size_t> scan_link_label(std::string_view text) {
  if (text.empty() || text[0] != '[') return std::nullopt;
  bool nonblank = false;
  for (std::size_t i = 1; i < text.size() && i <= kMaxLabelLength + 1; ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && is_ascii_punctuation(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
      nonblank = true;
    } else if (c == ']') {
      if (!nonblank) return std::nullopt;
      return i + 1;
    } else if (c == '[') {
      return std::nullopt;
    } else if (!is_whitespace(c)) {
      nonblank = true;
    }
  }
  return std::nullopt;
}

namespace {

// Lower-case names searched linearly; html_block_start lowers the tag name before looking it up.
constexpr std::array<std::string_view, 62> kBlockTags = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center",
    "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
    "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
    "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu",
    "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param", "search", "section",
    "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr", "track", "ul"};

// Returns the first index at or after `i` that is not whitespace. When asked, it reports whether a
// line end was crossed.
std::size_t skip_spaces(std::string_view text, std::size_t i, bool* saw_newline = nullptr) {
  while (i < text.size() && is_whitespace(text[i])) {
    if (saw_newline && (text[i] == '\n' || text[i] == '\r')) *saw_newline = true;
    ++i;
  }
  return i;
}

// An open tag "<name attr=value ...>" or "<name/>"; returns its length or 0. Spaces may include
// line ends.
std::size_t scan_open_tag(std::string_view t) {
  std::size_t i = scan_tag_name(t, 1);
  if (i == 1) return 0;
  for (;;) {
    const std::size_t before = i;
    i = skip_spaces(t, i);
    if (i >= t.size()) return 0;
    if (t[i] == '>') return i + 1;
    if (t[i] == '/') return i + 1 < t.size() && t[i + 1] == '>' ? i + 2 : 0;
    if (i == before) return 0;  // attributes must be separated by white space
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (!(is_alpha(c) || c == '_' || c == ':')) return 0;
    while (i < t.size() && (is_alnum(static_cast<unsigned char>(t[i])) || t[i] == '_' || t[i] == '.' ||
                            t[i] == ':' || t[i] == '-'))
      ++i;
    const std::size_t after_name = i;
    const std::size_t j = skip_spaces(t, i);
    // A value follows '=' after optional whitespace. A quoted value runs to the matching quote,
    // which may lie on a later line. An unquoted one runs to whitespace or one of the listed bytes
    // and must not be empty.
    if (j < t.size() && t[j] == '=') {
      i = skip_spaces(t, j + 1);
      if (i >= t.size()) return 0;
      if (t[i] == '"' || t[i] == '\'') {
        const std::size_t close = t.find(t[i], i + 1);
        if (close == std::string_view::npos) return 0;
        i = close + 1;
      } else {
        const std::size_t start = i;
        while (i < t.size() && !is_whitespace(t[i]) && std::strchr("\"'=<>`", t[i]) == nullptr) ++i;
        if (i == start) return 0;
      }
    } else {
      // An attribute without a value rewinds to just after its name, so the whitespace after the
      // name counts as the separator for the next attribute.
      i = after_name;
    }
  }
}

// "</", a tag name, optional whitespace (line ends included), then '>'; returns the length or 0.
std::size_t scan_closing_tag(std::string_view t) {
  std::size_t i = scan_tag_name(t, 2);
  if (i == 2) return 0;
  i = skip_spaces(t, i);
  return i < t.size() && t[i] == '>' ? i + 1 : 0;
}

}  // namespace

// Returns HTML block kind 1 to 7 for the line, or 0 for none. The checks run in order and the
// first match wins; kind 7 is tried only when the block cannot interrupt a paragraph.
int html_block_start(std::string_view line, bool can_interrupt_paragraph) {
  if (line.size() < 2 || line[0] != '<') return 0;
  const std::string_view rest = line.substr(1);
  for (std::string_view tag : {"pre", "script", "style", "textarea"}) {
    if (starts_with_ci(rest, tag)) {
      const std::size_t n = tag.size();
      if (rest.size() == n || rest[n] == ' ' || rest[n] == '\t' || rest[n] == '>') return 1;
    }
  }
  // "<!--" is tested before the '!'-and-letter kind. CDATA's '[' is not a letter, so kind 4 never
  // takes it.
  if (rest.starts_with("!--")) return 2;
  if (rest.starts_with("?")) return 3;
  if (rest.size() >= 2 && rest[0] == '!' && is_alpha(static_cast<unsigned char>(rest[1]))) return 4;
  if (rest.starts_with("![CDATA[")) return 5;
  {
    std::size_t i = rest.starts_with("/") ? 1 : 0;
    std::size_t j = i;
    while (j < rest.size() && is_alnum(static_cast<unsigned char>(rest[j]))) ++j;
    // Example: "<DIV class=x>" lowers its name to "div", which is in the list, and a space
    // follows, so the kind is 6. "<divx>" gives "divx", which is not in the list.
    if (j > i) {
      std::string name(rest.substr(i, j - i));
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (std::find(kBlockTags.begin(), kBlockTags.end(), name) != kBlockTags.end()) {
        if (j == rest.size() || rest[j] == ' ' || rest[j] == '\t' || rest[j] == '>' ||
            rest.substr(j).starts_with("/>"))
          return 6;
      }
    }
  }
  if (!can_interrupt_paragraph) {
    std::size_t n = line[1] == '/' ? scan_closing_tag(line) : scan_open_tag(line);
    if (n > 0) {
      // The tag must be alone on its line, apart from trailing white space, and on one line.
      if (line.substr(0, n).find('\n') != std::string_view::npos) return 0;
      while (n < line.size() && is_space_or_tab(line[n])) ++n;
      if (n == line.size()) {
        // A tag whose name starts with one of these four never makes kind 7, even one that kind 1
        // turned down, such as "<pre/>".
        for (std::string_view tag : {"pre", "script", "style", "textarea"})
          if (starts_with_ci(line.substr(1), tag)) return 0;
        return 7;
      }
    }
  }
  return 0;
}

// Kinds 6 and 7 are never ended by a line's content here; they always return false.
bool html_block_end(int type, std::string_view line) {
  // Tries every start position, so the cost grows with the line length times the needle length.
  auto contains_ci = [&](std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= line.size(); ++i)
      if (starts_with_ci(line.substr(i), needle)) return true;
    return false;
  };
  switch (type) {
    case 1:
      return contains_ci("</pre>") || contains_ci("</script>") || contains_ci("</style>") ||
             contains_ci("</textarea>");
    case 2: return line.find("-->") != std::string_view::npos;
    case 3: return line.find("?>") != std::string_view::npos;
    case 4: return line.find('>') != std::string_view::npos;
    case 5: return line.find("]]>") != std::string_view::npos;
    default: return false;
  }
}

// Returns the index just past a tag name that starts at `i`, or `i` itself when there is none;
// callers compare the two to detect failure.
std::size_t scan_tag_name(std::string_view t, std::size_t i) {
  if (i >= t.size() || !is_alpha(static_cast<unsigned char>(t[i]))) return i;
  while (i < t.size() && (is_alnum(static_cast<unsigned char>(t[i])) || t[i] == '-')) ++i;
  return i;
}

// Returns the length of the inline HTML at the start of `t`, or 0. The checks run in order:
// closing tag, processing instruction, the two short comments, a comment, CDATA, a declaration,
// and finally an open tag.
std::size_t scan_inline_html(std::string_view t) {
  if (t.size() < 3 || t[0] != '<') return 0;
  if (t[1] == '/') return scan_closing_tag(t);
  if (t[1] == '?') {
    const std::size_t end = t.find("?>", 2);
    return end == std::string_view::npos ? 0 : end + 2;
  }
  if (t[1] == '!') {
    if (t.starts_with("<!-->")) return 5;
    if (t.starts_with("<!--->")) return 6;
    if (t.starts_with("<!--")) {
      const std::size_t end = t.find("-->", 4);
      return end == std::string_view::npos ? 0 : end + 3;
    }
    if (t.starts_with("<![CDATA[")) {
      const std::size_t end = t.find("]]>", 9);
      return end == std::string_view::npos ? 0 : end + 3;
    }
    if (is_alpha(static_cast<unsigned char>(t[2]))) {
      const std::size_t end = t.find('>', 2);
      return end == std::string_view::npos ? 0 : end + 1;
    }
    return 0;
  }
  return scan_open_tag(t);
}

// The scheme must be 2 to 32 characters long. After ':' any byte is allowed except spaces, control
// bytes, '<' and the closing '>'.
std::size_t scan_autolink_uri(std::string_view t) {
  // "<" scheme ":" then no spaces, "<" or ">" up to ">"
  std::size_t i = 1;
  const std::size_t scheme_start = i;
  if (i >= t.size() || !is_alpha(static_cast<unsigned char>(t[i]))) return 0;
  while (i < t.size() && (is_alnum(static_cast<unsigned char>(t[i])) || t[i] == '+' || t[i] == '.' || t[i] == '-')) ++i;
  const std::size_t scheme_length = i - scheme_start;
  if (scheme_length < 2 || scheme_length > 32 || i >= t.size() || t[i] != ':') return 0;
  ++i;
  while (i < t.size()) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == '>') return i + 1;
    if (c <= 0x20 || c == '<' || c == 0x7F) return 0;
    ++i;
  }
  return 0;
}

std::size_t scan_autolink_email(std::string_view t) {
  std::size_t i = 1;
  const std::size_t start = i;
  // strchr also matches the terminating NUL, so the extra test keeps a NUL byte out of the local
  // part.
  while (i < t.size() && (is_alnum(static_cast<unsigned char>(t[i])) || std::strchr(".!#$%&'*+/=?^_`{|}~-", t[i]) != nullptr) && t[i] != '\0')
    ++i;
  if (i == start || i >= t.size() || t[i] != '@') return 0;
  ++i;
  for (;;) {
    const std::size_t label_start = i;
    while (i < t.size() && (is_alnum(static_cast<unsigned char>(t[i])) || t[i] == '-') && i - label_start < 63) ++i;
    if (i == label_start || t[label_start] == '-' || t[i - 1] == '-') return 0;
    if (i < t.size() && t[i] == '.') {
      ++i;
      continue;
    }
    if (i < t.size() && t[i] == '>') return i + 1;
    return 0;
  }
}

// Folds case and collapses each run of whitespace into one space, dropping leading and trailing
// whitespace. Example: "  Foo\n BAR " becomes "foo bar".
std::string normalize_label(std::string_view label) {
  // Unicode case folding for ASCII and the Latin-1, Greek and Cyrillic ranges that appear in
  // practice; other characters are compared as written.
  std::string out;
  out.reserve(label.size());
  bool space = false;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(label[i]);
    if (is_whitespace(static_cast<char>(c))) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    if (c < 0x80) {
      out += static_cast<char>(std::tolower(c));
    } else if (c == 0xE1 && i + 2 < label.size() && static_cast<unsigned char>(label[i + 1]) == 0xBA &&
               static_cast<unsigned char>(label[i + 2]) == 0x9E) {
      out += "ss";  // U+1E9E capital sharp s folds to "ss"
      i += 2;
    } else if (c == 0xC3 && i + 1 < label.size() && static_cast<unsigned char>(label[i + 1]) == 0x9F) {
      out += "ss";  // U+00DF sharp s
      i += 1;
    } else if ((c == 0xC3 || c == 0xCE || c == 0xCF || c == 0xD0 || c == 0xD1) && i + 1 < label.size()) {
      // Decode the two-byte character and fold the capital ranges.
      std::uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(label[i + 1]) & 0x3Fu);
      // Example: 'É' is the bytes C3 89; decoding gives (3 << 6) | 0x09 = 0xC9, which is in the
      // first range and becomes 0xE9, 'é'.
      if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2))
        cp += 0x20;
      else if (cp >= 0x410 && cp <= 0x42F)
        cp += 0x20;
      else if (cp >= 0x400 && cp <= 0x40F)
        cp += 0x50;
      append_utf8(out, cp);
      i += 1;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace nimbet::markdown::detail

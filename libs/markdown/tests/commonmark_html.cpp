/*
 * Renders a stream of parser events as CommonMark-style HTML, and normalises HTML so that two
 * renderings can be compared. render_commonmark_html pulls events from a Parser one at a time and
 * turns each into markup in a single string. It keeps a little state across events: table column
 * alignments and the current cell, footnote numbers, and how deep it is inside an image's alt
 * text. Text goes through escape_html, and URLs go through escape_href. normalize_html is
 * separate: it rewrites finished HTML so that differences in white space and void-tag style do not
 * count.
 */
#include "commonmark_html.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace nimbet::markdown::testing {
namespace {

// True when any byte of `word` equals `c` (the classic test for a zero byte after an XOR).
constexpr bool has_byte(std::uint64_t word, unsigned char c) {
  // XOR with c copied into all eight bytes turns each byte equal to c into zero, so the question
  // becomes whether x has a zero byte.
  const std::uint64_t x = word ^ (0x0101010101010101ULL * c);
  // A zero byte borrows in the subtraction and becomes 0xFF, and ~x keeps its high bit. For
  // example, '<' (0x3C) tested against '<' gives 0x00, then 0xFF, so bit 7 survives the mask.
  return ((x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL) != 0;
}

// Copies runs of ordinary characters whole, skipping eight bytes at a time while none of them
// needs escaping: most text has nothing to escape.
void escape_html(std::string& out, std::string_view text) {
  // run marks where the not-yet-copied text starts, and i is the scan position; unescaped bytes
  // are appended in whole slices, never one by one.
  std::size_t run = 0, i = 0;
  while (i < text.size()) {
    // Only full eight-byte windows take the fast path; a tail shorter than eight is checked byte
    // by byte.
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      // memcpy reads the window without any alignment demand, and byte order does not matter
      // because the test only asks whether any byte matches.
      std::memcpy(&word, text.data() + i, 8);
      if (!has_byte(word, '&') && !has_byte(word, '<') && !has_byte(word, '>') && !has_byte(word, '"')) {
        i += 8;
        continue;
      }
    }
    // Reached when the window holds a special byte or near the end; only byte i is judged, and the
    // next loop turns try a full window again from i + 1.
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      default: break;
    }
    if (entity != nullptr) {
      // Flushes the plain text before the special byte, then moves run past it. For "a<b": "a" is
      // appended, then "&lt;", and run becomes 2.
      out.append(text.data() + run, i - run);
      out += entity;
      run = i + 1;
    }
    ++i;
  }
  // Copies what is left after the last special byte; an empty text appends nothing.
  out.append(text.data() + run, text.size() - run);
}

// Characters that a destination keeps as they are; every other byte is percent-encoded.
constexpr std::array<bool, 256> kHrefSafe = [] {
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = true;
  // Bytes of 128 and above are never marked, so each byte of a UTF-8 sequence is percent-encoded.
  for (unsigned char c : std::string_view("-_.!~*'();/?:@&=+$,%#")) table[c] = true;
  return table;
}();

// Writes a URL for a double-quoted attribute: '&' becomes an entity, not %26, and '"' is not in
// the table, so it is percent-encoded and cannot end the attribute.
void escape_href(std::string& out, std::string_view url) {
  for (unsigned char c : url) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '\'') {
      out += "&#x27;";
    } else if (kHrefSafe[c]) {
      out += static_cast<char>(c);
    } else {
      static const char* kHex = "0123456789ABCDEF";
      out += '%';
      // High nibble, then low nibble. A space (0x20) gives '2' and '0', so it is written as "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// Starts the next block on a fresh line without doubling a newline; empty output stays empty, so a
// page never begins with a blank line.
void cr(std::string& out) {
  if (!out.empty() && out.back() != '\n') out += '\n';
}

}  // namespace

// Events arrive in document order until next() returns nothing; Start and End events of the same
// tag share one case, and start picks the half that is written.
std::string render_commonmark_html(std::string_view markdown, Options options) {
  Parser parser(markdown, options);
  std::string out;
  // The page is usually a little longer than its source; the part never written costs nothing.
  out.reserve(markdown.size() + markdown.size() / 2);
  std::vector<Alignment> alignments;
  std::size_t cell = 0;
  bool in_head = false;
  // Footnotes are numbered in the order their labels first appear, references and definitions alike.
  std::map<std::string, int, std::less<>> footnotes;
  auto footnote_number = [&](std::string_view label) {
    auto it = footnotes.find(label);
    // A label not seen before takes the next number, size + 1. With reference "b", then definition
    // "a", then reference "a", b is 1 and a is 2. std::less<> lets a string_view be looked up
    // without building a string.
    if (it == footnotes.end()) it = footnotes.emplace(std::string(label), static_cast<int>(footnotes.size()) + 1).first;
    return std::to_string(it->second);
  };
  // While set, nested Start and End events only change the count, so inline markup inside an image
  // adds no tags; only the image's own End closes the alt attribute.
  int alt_depth = 0;  // > 0 while writing an image's alt text
  while (auto event = parser.next()) {
    const Event& e = *event;
    if (alt_depth > 0) {
      if (e.kind == EventKind::Start) {
        ++alt_depth;
      } else if (e.kind == EventKind::End) {
        if (--alt_depth == 0) {
          out += '"';
          // The image title is read from its End event.
          if (!e.title.empty()) {
            out += " title=\"";
            escape_html(out, e.title);
            out += '"';
          }
          out += " />";
        }
      } else if (e.kind == EventKind::SoftBreak) {
        out += '\n';  // the line break itself, as the reference writes it
      } else if (e.kind == EventKind::HardBreak) {
        // out cannot be empty here, because the image's opening tag was already written.
        if (out.back() != '\n') out += '\n';
      } else {
        // Every other event kind, raw HTML included, adds only its escaped text to the alt value.
        escape_html(out, e.text);
      }
      continue;
    }
    const bool start = e.kind == EventKind::Start;
    switch (e.kind) {
      case EventKind::Start:
      case EventKind::End:
        switch (e.tag) {
          case Tag::Paragraph:
            if (start) cr(out), out += "<p>";
            else out += "</p>\n";
            break;
          case Tag::Heading:
            if (start) cr(out);
            out += start ? "<h" : "</h";
            // For headings, e.number is the level, so level 2 gives "<h2>" and "</h2>".
            out += std::to_string(e.number);
            out += start ? ">" : ">\n";
            break;
          case Tag::BlockQuote:
            cr(out);
            out += start ? "<blockquote>\n" : "</blockquote>\n";
            break;
          case Tag::CodeBlock:
            if (start) {
              cr(out);
              const std::string_view info = e.text;
              // Only the first word of the info string names the language. "rust ignore" gives
              // "rust"; with no space, npos makes substr take the whole string.
              const std::size_t word = info.find_first_of(" \t\n");
              const std::string_view lang = info.substr(0, word);
              // Indented code blocks never get a class, even if they have text.
              if (e.code_kind == CodeBlockKind::Fenced && !lang.empty()) {
                out += "<pre><code class=\"language-";
                escape_html(out, lang);
                out += "\">";
              } else {
                out += "<pre><code>";
              }
            } else {
              out += "</code></pre>\n";
            }
            break;
          case Tag::HtmlBlock:
            // Adds no wrapper; the block's content arrives as Html events and is copied raw below.
            if (start) cr(out);
            break;
          case Tag::List:
            cr(out);
            if (start) {
              if (!e.ordered) out += "<ul>\n";
              else if (e.number == 1) out += "<ol>\n";
              else out += "<ol start=\"" + std::to_string(e.number) + "\">\n";
            } else {
              // Relies on the End event carrying the same ordered flag as its Start.
              out += e.ordered ? "</ol>\n" : "</ul>\n";
            }
            break;
          case Tag::Item:
            if (start) cr(out), out += "<li>";
            else out += "</li>\n";
            break;
          case Tag::FootnoteDefinition:
            if (start) {
              cr(out);
              out += "<div class=\"footnote-definition\" id=\"";
              escape_html(out, e.text);
              // The definition shares its number with the references to it through
              // footnote_number.
              out += "\"><sup class=\"footnote-definition-label\">" + footnote_number(e.text) + "</sup>";
            } else {
              out += "</div>\n";
            }
            break;
          case Tag::Table:
            if (start) {
              cr(out);
              out += "<table>";
              // Cell events carry no alignment, so the table's alignments are copied here and
              // indexed by cell.
              alignments.assign(e.alignments.begin(), e.alignments.end());
            } else {
              out += "</tbody></table>\n";
            }
            break;
          case Tag::TableHead:
            if (start) out += "<thead><tr>", in_head = true, cell = 0;
            else out += "</tr></thead><tbody>\n", in_head = false;
            break;
          case Tag::TableRow:
            if (start) out += "<tr>", cell = 0;
            else out += "</tr>\n";
            break;
          case Tag::TableCell:
            if (start) {
              out += in_head ? "<th" : "<td";
              // A cell beyond the declared alignments gets none.
              const Alignment a = cell < alignments.size() ? alignments[cell] : Alignment::None;
              if (a == Alignment::Left) out += " style=\"text-align: left\"";
              if (a == Alignment::Center) out += " style=\"text-align: center\"";
              if (a == Alignment::Right) out += " style=\"text-align: right\"";
              out += ">";
            } else {
              out += in_head ? "</th>" : "</td>";
              ++cell;
            }
            break;
          case Tag::Emphasis: out += start ? "<em>" : "</em>"; break;
          case Tag::Strong: out += start ? "<strong>" : "</strong>"; break;
          case Tag::Strikethrough: out += start ? "<del>" : "</del>"; break;
          case Tag::Superscript: out += start ? "<sup>" : "</sup>"; break;
          case Tag::Subscript: out += start ? "<sub>" : "</sub>"; break;
          case Tag::Link:
            if (start) {
              out += "<a href=\"";
              // An email autolink gets "mailto:" before the escaped address.
              if (e.link_kind == LinkKind::Email) out += "mailto:";
              escape_href(out, e.text);
              out += '"';
              if (!e.title.empty()) {
                out += " title=\"";
                escape_html(out, e.title);
                out += '"';
              }
              out += '>';
            } else {
              out += "</a>";
            }
            break;
          case Tag::Image:
            // Only the Start of an image reaches this case: setting alt_depth sends every later
            // event, including the image's End, to the alt branch.
            out += "<img src=\"";
            escape_href(out, e.text);
            out += "\" alt=\"";
            alt_depth = 1;
            break;
          case Tag::DefinitionList:
            cr(out);
            out += start ? "<dl>\n" : "</dl>\n";
            break;
          case Tag::DefinitionTitle:
            if (start) cr(out), out += "<dt>";
            else out += "</dt>\n";
            break;
          case Tag::DefinitionDescription:
            if (start) cr(out), out += "<dd>";
            else out += "</dd>\n";
            break;
          // Metadata blocks add no markup.
          case Tag::MetadataBlock:
            break;
        }
        break;
      case EventKind::Text: escape_html(out, e.text); break;
      case EventKind::Code:
        out += "<code>";
        escape_html(out, e.text);
        out += "</code>";
        break;
      case EventKind::Html:
      // Raw HTML is copied unescaped.
      case EventKind::InlineHtml: out += e.text; break;
      case EventKind::FootnoteReference:
        out += "<sup class=\"footnote-reference\"><a href=\"#";
        escape_html(out, e.text);
        out += "\">" + footnote_number(e.text) + "</a></sup>";
        break;
      case EventKind::SoftBreak: out += '\n'; break;
      case EventKind::HardBreak: out += "<br />\n"; break;
      case EventKind::ThematicBreak: cr(out), out += "<hr />\n"; break;
      case EventKind::TaskListMarker:
        out += e.checked ? "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n"
                         : "<input disabled=\"\" type=\"checkbox\"/>\n";
        break;
      case EventKind::InlineMath:
      // Inline and display math both become the same span.
      case EventKind::DisplayMath:
        out += "<span class=\"math\">";
        escape_html(out, e.text);
        out += "</span>";
        break;
    }
  }
  return out;
}

// Tags are copied whole, with lower-cased names used only for decisions. Outside <pre>, each run
// of white space becomes one space, and white space next to block tags is dropped.
std::string normalize_html(std::string_view html) {
  static const char* kBlockTags[] = {"article", "header", "aside", "hgroup", "blockquote", "hr", "iframe",
                                     "body", "li", "map", "button", "object", "canvas", "ol", "caption",
                                     "output", "col", "p", "colgroup", "pre", "dd", "progress", "div",
                                     "section", "dl", "table", "td", "dt", "tbody", "embed", "textarea",
                                     "fieldset", "tfoot", "figcaption", "th", "figure", "thead", "footer",
                                     "tr", "form", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "video",
                                     "script", "style"};
  auto is_block = [&](std::string_view tag) {
    for (const char* t : kBlockTags)
      if (tag == t) return true;
    return false;
  };
  std::string out;
  bool in_pre = false;
  // Starts true, so white space at the very start is dropped.
  bool strip_next_space = true;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      const std::size_t close = html.find('>', i);
      if (close == std::string_view::npos) {
        // A '<' with no later '>' is copied as it is, along with the rest of the input.
        out.append(html.substr(i));
        break;
      }
      std::string tag(html.substr(i, close + 1 - i));
      std::size_t n = 1;
      if (n < tag.size() && tag[n] == '/') ++n;
      std::size_t m = n;
      while (m < tag.size() && std::isalnum(static_cast<unsigned char>(tag[m]))) ++m;
      std::string name = tag.substr(n, m - n);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // tag holds at least '<' and '>', so tag[1] exists.
      const bool closing = tag[1] == '/';
      if (name == "pre") in_pre = !closing;
      // Both "<br />" and "<br/>" become "<br>"; the bare "/>" form is rewritten only when a tag
      // name was read.
      if (tag.size() >= 3 && tag.ends_with(" />")) tag = tag.substr(0, tag.size() - 3) + ">";
      else if (tag.size() >= 2 && tag.ends_with("/>") && !name.empty()) tag = tag.substr(0, tag.size() - 2) + ">";
      const bool block = is_block(name);
      if (block && !in_pre) {
        while (!out.empty() && out.back() == ' ') out.pop_back();
      }
      out += tag;
      strip_next_space = block && !in_pre;
      i = close + 1;
      continue;
    }
    const char c = html[i];
    // For "<p>a \n b</p>", the first space is kept, the newline and second space are skipped
    // because out ends in a space, and the result is "<p>a b</p>".
    if (!in_pre && (c == ' ' || c == '\n' || c == '\t' || c == '\r')) {
      if (!strip_next_space && !out.empty() && out.back() != ' ') out += ' ';
      ++i;
      continue;
    }
    out += c;
    strip_next_space = false;
    ++i;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace nimbet::markdown::testing

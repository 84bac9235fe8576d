/*
 * Turns the Markdown events pulled from a source into HTML on the writer's page. write pulls
 * events until next() returns null: text goes straight to body_text, everything else goes through
 * write_event, which hands Start events to write_start and End events to write_end. State carried
 * between events pairs the starts with their ends: the stack of open list kinds, the open
 * heading's index, the table's alignments, cell index and head flag, and the footnote numbers by
 * label. An image start consumes its own inner events as alt text. The methods that append
 * straight to out_ call flush() first, while number writes at end_ into room().
 */
#include "html_writer.h"

#include <charconv>


namespace nimbet::preview {
namespace {

using markdown::Alignment;
using markdown::EventKind;
using markdown::Tag;

// Alignment::None gives an empty string, so the cell tag gets no style attribute at all.
std::string_view alignment_style(Alignment alignment) {
  switch (alignment) {
    case Alignment::Left: return " style=\"text-align: left\"";
    case Alignment::Center: return " style=\"text-align: center\"";
    case Alignment::Right: return " style=\"text-align: right\"";
    case Alignment::None: break;
  }
  return "";
}

constexpr std::string_view kHeadingOpen[] = {"<h1>", "<h2>", "<h3>", "<h4>", "<h5>", "<h6>"};
constexpr std::string_view kHeadingClose[] = {"</h1>\n", "</h2>\n", "</h3>\n",
                                              "</h4>\n", "</h5>\n", "</h6>\n"};

// Clamps into the six tags: level 0 gives index 0 (h1), level 9 gives 5 (h6), level 3 gives 2.
std::size_t heading_index(std::uint64_t level) {
  return level < 1 ? 0 : level > 6 ? 5 : static_cast<std::size_t>(level - 1);
}

}  // namespace

void HtmlWriter::long_body_text(std::string_view text) {
  flush();
  append_body_text(out_, text);
}

void HtmlWriter::number(std::uint64_t value) {
  constexpr std::size_t kDigits = 20;  // of the largest 64-bit value
  // room(kDigits) provides space for the longest 64-bit number; end_ then moves only past the
  // digits written.
  end_ = std::to_chars(room(kDigits), end_ + kDigits, value).ptr;
}

std::uint64_t HtmlWriter::footnote_number(std::string_view label) {
  // The first label seen gets the next number, and a repeated label keeps its own, so references
  // "b", "a", "b" get 1, 2, 1, and a definition shares the number of its references.
  const auto [it, inserted] = footnotes_.try_emplace(std::string(label), footnotes_.size() + 1);
  return it->second;
}

inline void HtmlWriter::write_start(const Event& event, EventSource& source) {
  switch (event.tag) {
    case Tag::Paragraph: block("<p>"); break;
    case Tag::Heading:
      // Kept until the matching end event, which closes with the same level's tag.
      heading_ = heading_index(event.number);
      block(kHeadingOpen[heading_]);
      break;
    case Tag::BlockQuote: block("<blockquote>\n"); break;
    case Tag::CodeBlock: {
      // The language is the fenced info string up to its first space ("cpp title=x" gives "cpp");
      // indented blocks and empty info strings get no class attribute.
      const std::string_view language =
          event.code_kind == markdown::CodeBlockKind::Fenced
              ? event.text.substr(0, event.text.find(' '))
              : std::string_view();
      if (language.empty()) {
        block("<pre><code>");
      } else {
        block("<pre><code class=\"language-");
        flush();
        append_attribute_text(out_, language);
        fixed("\">");
      }
      break;
    }
    case Tag::List:
      // Pushed so the list's end knows whether to close with </ol> or </ul>; an ordered list
      // starting at 3 writes start="3", one starting at 1 writes none.
      ordered_lists_.push_back(event.ordered);
      if (!event.ordered) {
        block("<ul>\n");
      } else if (event.number == 1) {
        block("<ol>\n");
      } else {
        block("<ol start=\"");
        number(event.number);
        fixed("\">\n");
      }
      break;
    case Tag::Item: block("<li>"); break;
    case Tag::FootnoteDefinition:
      block("<div class=\"footnote-definition\" id=\"");
      flush();
      append_attribute_text(out_, event.text);
      fixed("\"><sup class=\"footnote-definition-label\">");
      number(footnote_number(event.text));
      fixed("</sup>");
      break;
    case Tag::Table:
      // Copied so that the cell starts, arriving as later events, can look up their column by
      // cell_.
      alignments_.assign(event.alignments.begin(), event.alignments.end());
      fixed("<table>");
      break;
    case Tag::TableHead:
      in_table_head_ = true;
      cell_ = 0;
      fixed("<thead><tr>");
      break;
    case Tag::TableRow:
      cell_ = 0;
      fixed("<tr>");
      break;
    case Tag::TableCell:
      fixed(in_table_head_ ? "<th" : "<td");
      // Cells past the delimiter row's columns get no alignment.
      fixed(alignment_style(cell_ < alignments_.size() ? alignments_[cell_] : Alignment::None));
      fixed(">");
      break;
    case Tag::Emphasis: fixed("<em>"); break;
    case Tag::Strong: fixed("<strong>"); break;
    case Tag::Strikethrough: fixed("<del>"); break;
    case Tag::Image: write_image(event, source); break;
    default: break;  // HTML blocks and links write nothing; their content still does
  }
}

inline void HtmlWriter::write_end(const Event& event) {
  switch (event.tag) {
    case Tag::Paragraph: fixed("</p>\n"); break;
    case Tag::Heading: fixed(kHeadingClose[heading_]); break;
    case Tag::BlockQuote: fixed("</blockquote>\n"); break;
    case Tag::CodeBlock: fixed("</code></pre>\n"); break;
    case Tag::List: {
      // With an empty stack the list closes as unordered and nothing is popped.
      const bool ordered = !ordered_lists_.empty() && ordered_lists_.back();
      if (!ordered_lists_.empty()) ordered_lists_.pop_back();
      fixed(ordered ? "</ol>\n" : "</ul>\n");
      break;
    }
    case Tag::Item: fixed("</li>\n"); break;
    case Tag::FootnoteDefinition: fixed("</div>\n"); break;
    case Tag::Table: fixed("</tbody></table>\n"); break;
    case Tag::TableHead:
      fixed("</tr></thead><tbody>\n");
      in_table_head_ = false;
      break;
    case Tag::TableRow: fixed("</tr>\n"); break;
    case Tag::TableCell:
      fixed(in_table_head_ ? "</th>" : "</td>");
      // Counts cells within one row; TableHead and TableRow starts reset it to 0.
      ++cell_;
      break;
    case Tag::Emphasis: fixed("</em>"); break;
    case Tag::Strong: fixed("</strong>"); break;
    case Tag::Strikethrough: fixed("</del>"); break;
    case Tag::Image: break;  // written with its start
    default: break;
  }
}

// The alt text is written from the events up to the image's own end, which the writer consumes.
void HtmlWriter::write_image(const Event& event, EventSource& source) {
  // The escapings of attributes and URLs write to the page itself: images are few.
  flush();
  out_.append("<img src=\"");
  append_url(out_, event.text);
  out_.append("\" alt=\"");
  // The title outlives `event`, which the pulls below may replace (an image inside the alt text).
  const std::string_view title = event.title;
  // Counts Starts nested in the alt text: for ![a *b*](x) the Emphasis start raises it to 1, its
  // end lowers it to 0, and the next End, at depth 0, is the image's own, consumed here so it
  // never reaches write_end.
  std::size_t depth = 0;
  while (const Event* inner = source.next()) {
    switch (inner->kind) {
      case EventKind::Text:
      // Only text reaches the alt attribute; inline markup inside it adds no tags.
      case EventKind::Code: append_attribute_text(out_, inner->text); break;
      case EventKind::SoftBreak:
      case EventKind::HardBreak:
      case EventKind::ThematicBreak: out_.push_back(' '); break;
      case EventKind::FootnoteReference: {
        out_.push_back('[');
        out_.append(std::to_string(footnote_number(inner->text)));
        out_.push_back(']');
        break;
      }
      case EventKind::TaskListMarker: out_.append(inner->checked ? "[x]" : "[ ]"); break;
      case EventKind::Start: ++depth; break;
      case EventKind::End: break;
      default: break;
    }
    if (inner->kind == EventKind::End) {
      if (depth == 0) break;
      --depth;
    }
  }
  // Reached also when the source runs out before the image's end, so the tag is still closed.
  out_.push_back('"');
  if (!title.empty()) {
    out_.append(" title=\"");
    append_attribute_text(out_, title);
    out_.push_back('"');
  }
  fixed(" />");
}

inline void HtmlWriter::write_event(const Event& event, EventSource& source) {
  switch (event.kind) {
    case EventKind::Start: write_start(event, source); break;
    case EventKind::End: write_end(event); break;
    case EventKind::Text: body_text(event.text); break;
    case EventKind::Code:
      fixed("<code>");
      body_text(event.text);
      fixed("</code>");
      break;
    case EventKind::Html:
    case EventKind::InlineHtml: fixed(event.text); break;
    case EventKind::FootnoteReference:
      // Links to the definition, whose id is the same escaped label.
      fixed("<sup class=\"footnote-reference\"><a href=\"#");
      flush();
      append_attribute_text(out_, event.text);
      fixed("\">");
      number(footnote_number(event.text));
      fixed("</a></sup>");
      break;
    case EventKind::SoftBreak: fixed("\n"); break;
    case EventKind::HardBreak: fixed("<br />\n"); break;
    case EventKind::ThematicBreak: block("<hr />\n"); break;
    case EventKind::TaskListMarker:
      fixed(event.checked ? "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n"
                          : "<input disabled=\"\" type=\"checkbox\"/>\n");
      break;
    case EventKind::InlineMath:
    case EventKind::DisplayMath: body_text(event.text); break;  // not produced by the preview's parse
  }
}

template <class Source>
void HtmlWriter::write(Source& source) {
  // Ends when the source returns null; the final flush moves what is still pending onto the page.
  while (const Event* event = source.next()) {
    // Texts, nearly half the events, take the shortest path.
    if (event->kind == EventKind::Text) {
      body_text(event->text);
    } else {
      write_event(*event, source);
    }
  }
  flush();
}

// The one instantiation made here, for PageStages as the source.
template void HtmlWriter::write(PageStages& source);

}  // namespace nimbet::preview

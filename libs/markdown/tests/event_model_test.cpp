// The event stream itself: which events a construct yields, what they carry, and where their
// texts live.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nimbet/markdown/parser.h"

namespace nimbet::markdown {
namespace {

// The events of a whole document. Texts the parser rewrote live as long as the parser, so
// callers keep the parser while they look at the events.
std::vector<Event> events_of(Parser& parser) {
  std::vector<Event> out;
  while (auto e = parser.next()) out.push_back(*e);
  return out;
}

const char* tag_name(Tag tag) {
  switch (tag) {
    case Tag::Paragraph: return "p";
    case Tag::Heading: return "h";
    case Tag::BlockQuote: return "quote";
    case Tag::CodeBlock: return "code";
    case Tag::HtmlBlock: return "html";
    case Tag::List: return "list";
    case Tag::Item: return "item";
    case Tag::FootnoteDefinition: return "fndef";
    case Tag::Table: return "table";
    case Tag::TableHead: return "head";
    case Tag::TableRow: return "row";
    case Tag::TableCell: return "cell";
    case Tag::Emphasis: return "em";
    case Tag::Strong: return "strong";
    case Tag::Strikethrough: return "del";
    case Tag::Superscript: return "sup";
    case Tag::Subscript: return "sub";
    case Tag::Link: return "link";
    case Tag::Image: return "image";
    case Tag::MetadataBlock: return "meta";
    case Tag::DefinitionList: return "dl";
    case Tag::DefinitionTitle: return "dt";
    case Tag::DefinitionDescription: return "dd";
  }
  return "?";
}

// A compact picture of a stream: "<p>" for a start, "</p>" for an end, text in quotes, and a
// name for the other events.
std::string describe(const std::vector<Event>& stream) {
  std::string out;
  for (const auto& e : stream) {
    switch (e.kind) {
      case EventKind::Start: out += std::string("<") + tag_name(e.tag) + ">"; break;
      case EventKind::End: out += std::string("</") + tag_name(e.tag) + ">"; break;
      case EventKind::Text: out += "'" + std::string(e.text) + "'"; break;
      case EventKind::Code: out += "code'" + std::string(e.text) + "'"; break;
      case EventKind::Html: out += "html'" + std::string(e.text) + "'"; break;
      case EventKind::InlineHtml: out += "ihtml'" + std::string(e.text) + "'"; break;
      case EventKind::FootnoteReference: out += "fn'" + std::string(e.text) + "'"; break;
      case EventKind::SoftBreak: out += "soft"; break;
      case EventKind::HardBreak: out += "hard"; break;
      case EventKind::ThematicBreak: out += "rule"; break;
      case EventKind::TaskListMarker: out += e.checked ? "[x]" : "[ ]"; break;
      case EventKind::InlineMath: out += "math'" + std::string(e.text) + "'"; break;
      case EventKind::DisplayMath: out += "display'" + std::string(e.text) + "'"; break;
    }
  }
  return out;
}

TEST(EventStream, ConstructsYieldTheirEventsInDocumentOrder) {
  const struct {
    const char* markdown;
    const char* stream;
  } cases[] = {
      {"a *b* **c** ~~d~~ `e`", "<p>'a '<em>'b'</em>' '<strong>'c'</strong>' '<del>'d'</del>' 'code'e'</p>"},
      {"a  \nb\nc", "<p>'a'hard'b'soft'c'</p>"},
      {"# h\n\n---\n", "<h>'h'</h>rule"},
      {"> q", "<quote><p>'q'</p></quote>"},
      {"```x\ncode\n```\n", "<code>'code\n'</code>"},
      // A fence with an info string keeps its length in the block's extra record.
      {"````x\n```\n````\n", "<code>'```\n'</code>"},
      {"~~~~~ y\n~~~~\n~~~~~\nz", "<code>'~~~~\n'</code><p>'z'</p>"},
      {"<div>\nx\n</div>\n", "<html>html'<div>\n'html'x\n'html'</div>\n'</html>"},
      {"a <b>c</b>", "<p>'a 'ihtml'<b>''c'ihtml'</b>'</p>"},
      {"- a\n- b", "<list><item>'a'</item><item>'b'</item></list>"},
      {"- a\n\n- b", "<list><item><p>'a'</p></item><item><p>'b'</p></item></list>"},
      {"- [x] a", "<list><item>[x]'a'</item></list>"},
      {"|a|\n|-|\n|b|", "<table><head><cell>'a'</cell></head><row><cell>'b'</cell></row></table>"},
      {"x[^n]\n\n[^n]: y", "<p>'x'fn'n'</p><fndef><p>'y'</p></fndef>"},
      {"<http://a.b> ![i](s)", "<p><link>'http://a.b'</link>' '<image>'i'</image></p>"},
      {"www.example.com and http://example.com", "<p>'www.example.com and http://example.com'</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markdown);
    Parser parser(c.markdown, Options::preview());
    EXPECT_EQ(describe(events_of(parser)), c.stream);
  }
}

TEST(EventStream, StartsCarryTheirAttributes) {
  Parser parser("### h\n\n3. a\n\n```rust  \\{x\n```\n\n[a](/u \"t\") [b][r] [r][] [r] <m@x.y>\n\n[r]: /r\n",
                Options::preview());
  auto e = events_of(parser);
  ASSERT_GE(e.size(), 5u);
  EXPECT_EQ(e[0].tag, Tag::Heading);
  EXPECT_EQ(e[0].number, 3u);
  const auto list = std::find_if(e.begin(), e.end(), [](const Event& x) { return x.tag == Tag::List; });
  ASSERT_NE(list, e.end());
  EXPECT_TRUE(list->ordered);
  EXPECT_EQ(list->number, 3u);
  EXPECT_TRUE(list->tight);
  const auto code = std::find_if(e.begin(), e.end(), [](const Event& x) { return x.tag == Tag::CodeBlock; });
  ASSERT_NE(code, e.end());
  EXPECT_EQ(code->code_kind, CodeBlockKind::Fenced);
  EXPECT_EQ(code->text, "rust  {x");
  EXPECT_FALSE(code->borrowed);
  std::vector<std::pair<LinkKind, std::string>> links;
  for (const auto& x : e)
    if (x.kind == EventKind::Start && x.tag == Tag::Link) links.emplace_back(x.link_kind, std::string(x.text));
  const std::vector<std::pair<LinkKind, std::string>> expected = {
      {LinkKind::Inline, "/u"}, {LinkKind::Reference, "/r"}, {LinkKind::Collapsed, "/r"},
      {LinkKind::Shortcut, "/r"}, {LinkKind::Email, "m@x.y"}};
  EXPECT_EQ(links, expected);
  const auto first_link = std::find_if(e.begin(), e.end(), [](const Event& x) { return x.tag == Tag::Link; });
  EXPECT_EQ(first_link->title, "t");

  Parser table_parser("|a|b|c|d|\n|-|:-|-:|:-:|\n", Options::preview());
  auto table = events_of(table_parser);
  ASSERT_EQ(table[0].tag, Tag::Table);
  const std::vector<Alignment> aligns(table[0].alignments.begin(), table[0].alignments.end());
  EXPECT_EQ(aligns, (std::vector<Alignment>{Alignment::None, Alignment::Left, Alignment::Right,
                                            Alignment::Center}));
}

TEST(EventStream, DefinitionListsSayWhetherTheyAreTight) {
  const struct {
    const char* markdown;
    const char* stream;
    bool tight;
  } cases[] = {
      {"T *a*\n: d\n: e", "<dl><dt>'T '<em>'a'</em></dt><dd>'d'</dd><dd>'e'</dd></dl>", true},
      {"T\n: d\n\n: e", "<dl><dt>'T'</dt><dd><p>'d'</p></dd><dd><p>'e'</p></dd></dl>", false},
      {"T\n: d\n\n  e", "<dl><dt>'T'</dt><dd><p>'d'</p><p>'e'</p></dd></dl>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markdown);
    Parser parser(c.markdown, Options::all());
    const auto stream = events_of(parser);
    EXPECT_EQ(describe(stream), c.stream);
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(stream.front().tight, c.tight);
    EXPECT_EQ(stream.back().tight, c.tight);
  }
}

TEST(EventStream, TextIsBorrowedUnlessRewritten) {
  using namespace std::string_literals;
  const std::string owned_source =
      "plain *text* and &amp; \\* escapes\n\n> quoted\n> line\n\n    indented\n\n[l](</a\\)b>)\n\n\tx\0y\n"s;
  Parser parser(owned_source, Options::preview());
  std::vector<Event> all;
  while (auto e = parser.next()) all.push_back(*e);
  // Every event is still readable after the stream has ended: the parser owns rewritten text.
  std::string texts;
  for (const auto& e : all) {
    const bool inside = e.text.empty() || (e.text.data() >= owned_source.data() &&
                                           e.text.data() + e.text.size() <= owned_source.data() + owned_source.size());
    EXPECT_EQ(e.borrowed, inside) << e.text;
    if (e.kind == EventKind::Text) texts += std::string(e.borrowed ? "b:" : "o:") + std::string(e.text) + "|";
    if (e.tag == Tag::Link && e.kind == EventKind::Start) {
      EXPECT_EQ(e.text, "/a)b");
      EXPECT_FALSE(e.borrowed);
    }
  }
  EXPECT_EQ(texts,
            "b:plain |b:text|b: and |o:&|b: |b:* escapes|b:quoted|b:line|b:indented\n|b:l|"
            "o:x\xEF\xBF\xBDy\n|");
}

// NUL becomes U+FFFD in code spans as in text, also in a span whose line ends become spaces.
TEST(EventStream, NulInCodeSpansBecomesTheReplacementCharacter) {
  using namespace std::string_literals;
  const std::string source = "`a\0b` `c\0\nd`\n"s;
  Parser parser(source, Options::preview());
  std::string codes;
  while (auto e = parser.next())
    if (e->kind == EventKind::Code) codes += std::string(e->text) + "|";
  EXPECT_EQ(codes, "a\xEF\xBF\xBD" "b|c\xEF\xBF\xBD" " d|");
}

// A cell's content is inline content like a paragraph's: on one line, with the cell's blanks
// trimmed, both yield the same texts, borrowed from the source unless rewritten. Cells of only
// letters, digits and blanks skip the inline parser, so those sit beside cells that need it.
TEST(EventStream, TableCellsYieldTheTextsAParagraphWould) {
  using namespace std::string_literals;
  const std::string contents[] = {"a",   " a\tb  c ", "caf\xC3\xA9 \xC3\xBC", "A1 b2",      "a *b* c",
                                  "a\0b"s, "x &amp; y", "a \\ b",             "\xE2\x80\x94 dash"};
  const auto inner = [](const std::vector<Event>& stream, Tag tag) {
    std::vector<Event> out;
    bool in = false;
    for (const auto& e : stream) {
      if (e.tag == tag && (e.kind == EventKind::Start || e.kind == EventKind::End)) {
        if (e.kind == EventKind::End && in) break;
        in = e.kind == EventKind::Start;
        continue;
      }
      if (in) out.push_back(e);
    }
    return out;
  };
  for (const auto& content : contents) {
    SCOPED_TRACE(content);
    const std::string table = "|h|\n|-|\n|" + content + "|\n";
    Parser cell_parser(table, Options::preview());
    const auto cell_stream = events_of(cell_parser);
    Parser paragraph_parser(content, Options::preview());
    const auto paragraph_stream = events_of(paragraph_parser);
    // The body row's cell: the head's cell comes first.
    std::vector<Event> body(cell_stream.begin() + 3, cell_stream.end());
    const auto cell = inner(body, Tag::TableCell);
    const auto paragraph = inner(paragraph_stream, Tag::Paragraph);
    EXPECT_EQ(describe(cell), describe(paragraph));
    ASSERT_EQ(cell.size(), paragraph.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
      EXPECT_EQ(cell[i].borrowed, paragraph[i].borrowed) << i;
      if (cell[i].borrowed && !cell[i].text.empty()) {
        EXPECT_TRUE(cell[i].text.data() >= table.data() && cell[i].text.data() < table.data() + table.size());
      }
    }
  }
  // Blank and empty cells have no content events.
  Parser blanks("|a|b|c|\n|-|-|-|\n| \t |||\n", Options::preview());
  EXPECT_EQ(describe(events_of(blanks)),
            "<table><head><cell>'a'</cell><cell>'b'</cell><cell>'c'</cell></head>"
            "<row><cell></cell><cell></cell><cell></cell></row></table>");
}

// next_event() fills one event in place: what a heading, an alert or a table put there must not
// stay on the events after it, and the walk must be the one next() gives.
TEST(EventStream, EventsFilledInPlaceCarryOnlyTheirOwnParts) {
  const char* source = "# T {#i .c}\n\n> [!NOTE]\n> q\n\n|a|\n|-:|\n|b|\n\nafter\n";
  Parser by_copy(source, Options::all());
  const std::vector<Event> copied = events_of(by_copy);
  Parser in_place(source, Options::all());
  std::size_t i = 0;
  for (const Event* e = in_place.next_event(); e != nullptr; e = in_place.next_event(), ++i) {
    ASSERT_LT(i, copied.size());
    EXPECT_EQ(e->kind, copied[i].kind) << i;
    EXPECT_EQ(e->text, copied[i].text) << i;
    const bool starts_or_ends = e->kind == EventKind::Start || e->kind == EventKind::End;
    const bool heading = starts_or_ends && e->tag == Tag::Heading;
    EXPECT_EQ(e->id, heading ? "i" : "") << i;
    EXPECT_EQ(e->classes, heading ? "c" : "") << i;
    EXPECT_EQ(e->alert, starts_or_ends && e->tag == Tag::BlockQuote ? "NOTE" : "") << i;
    EXPECT_EQ(e->alignments.size(), starts_or_ends && e->tag == Tag::Table ? 1u : 0u) << i;
  }
  EXPECT_EQ(i, copied.size());
  EXPECT_EQ(in_place.next_event(), nullptr);
}

// The parser gives back the storage of what it has walked, a chunk of blocks, lines and extra
// records at a time: a document long enough to span many chunks must stream its last part exactly
// as its first, attributes kept in those records included.
TEST(EventStream, TheLastPartOfALongDocumentStreamsAsTheFirst) {
  const std::string part =
      "# h {#id .c}\n\n> [!NOTE]\n> q\n\n|a|b|\n|-|:-|\n|c|d|\n\n```rust x\ncode\n```\n\n"
      "- [x] a\n- b\n  > c\n\n3. d\n\nTerm\n: desc\n\n---\n\npara *e* [^n]\nline\n\n[^n]: note\n\n";
  const auto signature = [](const std::vector<Event>& stream) {
    std::string out = describe(stream);
    for (const auto& e : stream) {
      if (e.kind != EventKind::Start) continue;
      out += std::string(tag_name(e.tag)) + ":" + std::to_string(e.number) + std::string(e.id) +
             std::string(e.classes) + std::string(e.alert) + std::string(e.text) + ":" +
             std::to_string(e.alignments.size()) + (e.tight ? "t" : "") + (e.ordered ? "o" : "") + ";";
    }
    return out;
  };
  Parser one(part, Options::all());
  const std::string expected = signature(events_of(one));
  constexpr int kParts = 5000;  // some 100 000 blocks, 75 000 lines and 15 000 extra records
  std::string document;
  for (int i = 0; i < kParts; ++i) document += part;
  Parser whole(document, Options::all());
  const std::vector<Event> events = events_of(whole);
  ASSERT_EQ(events.size() % static_cast<std::size_t>(kParts), 0u);
  const std::size_t per_part = events.size() / kParts;
  for (const int i : {0, kParts / 2, kParts - 1}) {
    SCOPED_TRACE(i);
    const auto first = events.begin() + static_cast<std::ptrdiff_t>(per_part * static_cast<std::size_t>(i));
    EXPECT_EQ(signature(std::vector<Event>(first, first + static_cast<std::ptrdiff_t>(per_part))), expected);
  }
}

// Inside one container the walk gives back the chunks of blocks it has passed but for those of the
// containers it is still in: a long document inside a quote or a list item (itself after enough
// blocks that it lies in a later chunk) must stream as it does at the top, between the one start
// and end of its container.
TEST(EventStream, ALongDocumentInsideOneContainerStreamsAsAtTheTop) {
  const std::string part =
      "# h {#id .c}\n\n> [!NOTE]\n> q\n\n|a|b|\n|-|:-|\n|c|d|\n\n```rust x\ncode\n```\n\n"
      "- [x] a\n- b\n  > c\n  > > d\n\n3. d\n\nTerm\n: desc\n\n---\n\npara *e* [^n]\nline\n\n[^n]: note\n\n";
  std::string before, document;
  for (int i = 0; i < 600; ++i) before += part;     // some 14 000 blocks
  for (int i = 0; i < 3000; ++i) document += part;  // some 70 000 blocks
  Parser top_before(before, Options::all()), top(document, Options::all());
  const std::string expected_before = describe(events_of(top_before)), expected = describe(events_of(top));
  struct Wrapper {
    const char* first_line;
    const char* other_lines;
    const char* start;
    const char* end;
  };
  for (const Wrapper& w : {Wrapper{"> ", "> ", "<quote>", "</quote>"},
                           Wrapper{"- ", "  ", "<list><item>", "</item></list>"}}) {
    SCOPED_TRACE(w.first_line);
    std::string wrapped = before + w.first_line;
    for (const char c : document) {
      wrapped += c;
      if (c == '\n') wrapped += w.other_lines;
    }
    Parser inside(wrapped, Options::all());
    EXPECT_EQ(describe(events_of(inside)), expected_before + w.start + expected + w.end);
  }
}

// A long paragraph is parsed and handed out a stretch at a time, once what comes before the lowest
// delimiter still open can no longer change: one made of many lines must come out as its lines
// do, whether its delimiters close at once or an opener at its start stays open to the end.
TEST(EventStream, ALongParagraphComesOutAsItsLines) {
  const std::string line =
      "*a* **b** _c_ ***d*** _e__ ~~s~~ [l](/u \"t\") `k` <http://h> &amp; ![i](/p) [^n] "
      "[r] <b>h</b> \\* w  ";
  // The paragraph's events, with neighbouring texts as one: where a text is cut is no part of it.
  const auto inner = [](const std::string& paragraph) {
    const std::string source = "[r]: /r\n\n[^n]: n\n\n" + paragraph + "\n";
    Parser one(source, Options::all());
    std::string d, text;
    for (const Event& e : events_of(one)) {
      if (e.kind == EventKind::Text) {
        text += e.text;
        continue;
      }
      if (!text.empty()) d += "'" + text + "'";
      text.clear();
      d += describe({e});
    }
    const std::size_t open = d.rfind("<p>") + 3, close = d.find("</p>", open);
    return d.substr(open, close - open);
  };
  const std::string expected_line = inner(line);
  constexpr int kLines = 3000;  // some 100 000 nodes: many stretches
  // No opener, and one that stays open to the end: what a closer left of its run, whose text
  // moved into a node of its own.
  for (const auto& [opener, expected_opener] : {std::pair{"", ""}, std::pair{"*o***x ", "<em>'o'</em>'**x '"}}) {
    SCOPED_TRACE(opener);
    std::string paragraph = opener, expected = expected_opener;
    for (int i = 0; i < kLines; ++i) {
      paragraph += line + (i + 1 < kLines ? "\n" : "");
      expected += expected_line + (i + 1 < kLines ? "hard" : "");
    }
    EXPECT_EQ(inner(paragraph), expected);
  }
  // In a quote the lines are copied out of the source, texts map back to them through their
  // records, and the records are freed as the handing out passes them: more lines than a chunk of
  // them holds, with and without an opener that holds the handing out back to the end.
  for (const auto& [opener, expected_opener] : {std::pair{"", ""}, std::pair{"*o***x ", "<em>'o'</em>'**x '"}}) {
    SCOPED_TRACE(opener);
    std::string quoted = std::string("> ") + opener, expected_quoted = expected_opener;
    constexpr int kQuotedLines = 20000;
    for (int i = 0; i < kQuotedLines; ++i) {
      quoted += line + (i + 1 < kQuotedLines ? "\n> " : "");
      expected_quoted += expected_line + (i + 1 < kQuotedLines ? "hard" : "");
    }
    EXPECT_EQ(inner(quoted), expected_quoted);
  }
  // A text within one copied line is a view of the source, not a copy; one that spans a line end
  // inside a code span is a copy.
  std::string source;
  for (int i = 0; i < 20000; ++i) source += ">\t word" + std::to_string(i) + " `a\n";
  Parser parser(source, Options::all());
  std::size_t words = 0, codes = 0;
  for (const Event& e : events_of(parser)) {
    if (e.kind == EventKind::Text && e.text.starts_with("word")) {
      ++words;
      const bool inside = e.text.data() >= source.data() && e.text.data() + e.text.size() <= source.data() + source.size();
      ASSERT_TRUE(e.borrowed && inside) << e.text;
      ASSERT_EQ(std::string_view(e.text.data() - 3, 3), ">\t ") << words;
    }
    if (e.kind == EventKind::Code) {
      ++codes;
      ASSERT_FALSE(e.borrowed);
      ASSERT_EQ(e.text, "a word" + std::to_string(2 * codes - 1) + " ");
    }
  }
  EXPECT_EQ(words, 10000u);
  EXPECT_EQ(codes, 10000u);
}

// Code and HTML blocks hand out their lines a batch at a time: a block longer than a batch must
// still come out whole, in order, between its one start and one end, and the walk go on after it.
TEST(EventStream, LongCodeAndHtmlBlocksComeOutWholeInOrder) {
  std::string lines;
  for (int i = 0; i < 2500; ++i) lines += "line " + std::to_string(i) + "\n";
  struct Case {
    std::string source;
    Tag tag;
    std::string body;
  };
  std::string indented;
  for (int i = 0; i < 2500; ++i) indented += "    line " + std::to_string(i) + "\n";
  // Runs of empty lines are kept as one record each; they too must come out one line at a time,
  // across batches, whatever ended each line.
  const std::string blank(2500, '\n');
  std::string crlf_blank, tab_blank;
  for (int i = 0; i < 1250; ++i) crlf_blank += "\r\n\n", tab_blank += "\t\n\n";
  const Case cases[] = {
      {"```\n" + lines + "```\n", Tag::CodeBlock, lines},
      {indented, Tag::CodeBlock, lines},
      {"<div>\n" + lines, Tag::HtmlBlock, "<div>\n" + lines},
      {"```\n" + blank + "a\n" + blank + "```\n", Tag::CodeBlock, blank + "a\n" + blank},
      {"```\n" + crlf_blank + "```\n", Tag::CodeBlock, blank},
      {"    a\n" + tab_blank + "  \n    b\n" + tab_blank, Tag::CodeBlock, "a\n" + blank + "\nb\n"},
      {"<pre>\n" + blank + "</pre>\n", Tag::HtmlBlock, "<pre>\n" + blank + "</pre>\n"},
  };
  for (const Case& c : cases) {
    const std::string source = c.source + "\nafter\n";
    Parser parser(source, Options::all());
    const std::vector<Event> events = events_of(parser);
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events.front().kind, EventKind::Start);
    EXPECT_EQ(events.front().tag, c.tag);
    std::string body;
    std::size_t i = 1, others = 0;
    for (; i < events.size() && events[i].kind != EventKind::End; ++i) {
      body += events[i].text;
      others += events[i].kind != (c.tag == Tag::CodeBlock ? EventKind::Text : EventKind::Html);
    }
    EXPECT_EQ(body, c.body) << c.source.substr(0, 10);
    EXPECT_EQ(others, 0u) << c.source.substr(0, 10);
    ASSERT_EQ(i, events.size() - 4);
    EXPECT_EQ(events[i].tag, c.tag);
    Parser after("after", Options::all());
    EXPECT_EQ(describe({events.end() - 3, events.end()}), describe(events_of(after)));
  }
}

// Alike empty items in a row share one record; each must still come out as an item of its own,
// and a blank line between any two of them must still loosen the list.
TEST(EventStream, RunsOfEmptyItemsComeOutOneItemEach) {
  auto items = [](std::size_t n, std::string inside = "") {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "<item>" + inside + "</item>";
    return out;
  };
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "-\n";
  const struct {
    std::string source;
    std::string stream;
    bool tight;  // of the first list
  } cases[] = {
      {"-\n-\n-\n", "<list>" + items(3) + "</list>", true},
      {"-\n-\n-\n\n\n", "<list>" + items(3) + "</list>", true},
      {"-\n-\n\n-\n-\n", "<list>" + items(4) + "</list>", false},
      {"-\n\n-\n\n-\n", "<list>" + items(3) + "</list>", false},
      {"-\n-\n  a\n-\n-\n", "<list>" + items(1) + "<item>'a'</item>" + items(2) + "</list>", true},
      {"-\n-\n+\n+\n", "<list>" + items(2) + "</list><list>" + items(2) + "</list>", true},
      {"-\n -\n-\n -\n", "<list>" + items(4) + "</list>", true},
      {">* \n>* \n>* \n", "<quote><list>" + items(3) + "</list></quote>", true},
      {"- -\n  -\n  -\n-\n", "<list><item><list>" + items(3) + "</list></item>" + items(1) + "</list>", true},
      {many + "\nafter\n", "<list>" + items(20000) + "</list><p>'after'</p>", true},
  };
  for (const auto& c : cases) {
    Parser parser(c.source, Options::all());
    const std::vector<Event> events = events_of(parser);
    EXPECT_EQ(describe(events), c.stream) << c.source.substr(0, 20);
    ASSERT_FALSE(events.empty());
    const Event& list = events.front().tag == Tag::List ? events.front() : events[1];
    EXPECT_EQ(list.tight, c.tight) << c.source.substr(0, 20);
  }
}

TEST(EventStream, EndsOnceAndStaysEnded) {
  for (const char* source : {"", "\n\n", "a"}) {
    Parser parser(source, Options::all());
    while (parser.next()) {
    }
    EXPECT_FALSE(parser.next().has_value());
    EXPECT_FALSE(parser.next().has_value());
  }
}

TEST(EventStream, ParsersMoveWithTheirState) {
  Parser first("a\n\nb", {});
  ASSERT_TRUE(first.next().has_value());  // <p>
  Parser second = std::move(first);
  auto text = second.next();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->text, "a");
}

}  // namespace
}  // namespace nimbet::markdown

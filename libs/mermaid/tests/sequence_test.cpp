// Sequence diagram text to its model, the properties of its layout, and its drawing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sequence/layout.h"
#include "sequence/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::sequence {
namespace {

using Type = Event::Type;

std::vector<std::string> ids(const Diagram& d) {
  std::vector<std::string> out;
  for (const auto& p : d.participants) out.push_back(p.id);
  return out;
}

TEST(SequenceParse, ReadsParticipantsInOrderOfFirstMention) {
  const auto d = parse(
      "sequenceDiagram\n"
      "  actor U as Shopper<br>(web)\n"
      "  participant DB@{ \"type\": \"database\" } as Orders\n"
      "  participant Q@{ type: queue }\n"
      "  U->>W: order\n"
      "  participant W as Web shop\n"
      "  box Aqua Back end\n"
      "    participant P\n"
      "  end\n"
      "  box transparent Clear\n"
      "    actor X\n"
      "  end\n");
  ASSERT_TRUE(d.has_value()) << describe(d.error());
  EXPECT_EQ(ids(*d), (std::vector<std::string>{"U", "DB", "Q", "W", "P", "X"}));
  EXPECT_EQ(d->participants[0].type, ParticipantType::Actor);
  EXPECT_EQ(d->participants[0].label, (std::vector<std::string>{"Shopper", "(web)"}));
  EXPECT_EQ(d->participants[1].type, ParticipantType::Database);
  EXPECT_EQ(d->participants[1].label, std::vector<std::string>{"Orders"});
  EXPECT_EQ(d->participants[2].type, ParticipantType::Queue);
  EXPECT_EQ(d->participants[3].label, std::vector<std::string>{"Web shop"});
  ASSERT_EQ(d->boxes.size(), 2u);
  EXPECT_EQ(d->boxes[0].title, "Back end");
  EXPECT_EQ(d->boxes[0].color, (Color{0, 255, 255, 255}));
  EXPECT_EQ(d->boxes[1].title, "Clear");
  EXPECT_FALSE(d->boxes[1].color.has_value());
  EXPECT_EQ(d->participants[4].box, std::optional<std::size_t>(0));
  EXPECT_EQ(d->participants[5].box, std::optional<std::size_t>(1));
  EXPECT_FALSE(d->participants[3].box.has_value());
}

TEST(SequenceParse, ReadsEveryArrowAndTheActivationShorthand) {
  const struct {
    const char* arrow;
    bool dotted;
    Head head;
    bool both;
  } cases[] = {
      {"->", false, Head::None, false},    {"-->", true, Head::None, false},
      {"->>", false, Head::Arrow, false},  {"-->>", true, Head::Arrow, false},
      {"<<->>", false, Head::Arrow, true}, {"<<-->>", true, Head::Arrow, true},
      {"-x", false, Head::Cross, false},   {"--x", true, Head::Cross, false},
      {"-)", false, Head::Open, false},    {"--)", true, Head::Open, false},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("sequenceDiagram\nAlice Smith") + c.arrow + "Bob-2: hi #9829; there";
    const auto d = parse(text);
    ASSERT_TRUE(d.has_value()) << text;
    ASSERT_EQ(d->events.size(), 1u) << text;
    const Event& e = d->events[0];
    EXPECT_EQ(ids(*d), (std::vector<std::string>{"Alice Smith", "Bob-2"})) << text;
    EXPECT_EQ(e.dotted, c.dotted) << text;
    EXPECT_EQ(e.head, c.head) << text;
    EXPECT_EQ(e.both_ways, c.both) << text;
    EXPECT_EQ(e.text, std::vector<std::string>{"hi \u2665 there"}) << text;
  }
  const auto d = parse("sequenceDiagram\nA->>+B: go; B-->>-A: back\nA->>B:\nB->>B: self");
  ASSERT_TRUE(d.has_value());
  std::vector<Type> types;
  for (const auto& e : d->events) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<Type>{Type::Message, Type::Activate, Type::Message, Type::Deactivate,
                                      Type::Message, Type::Message}));
  EXPECT_EQ(d->events[1].from, 1u);
  EXPECT_EQ(d->events[3].from, 1u);  // "-" ends the sender's activation
  EXPECT_TRUE(d->events[4].text.empty());
}

TEST(SequenceParse, ReadsNotesBlocksNumbersAndIgnoredLines) {
  const auto d = parse(
      "sequenceDiagram\n"
      "title: Flow # a comment\n"
      "accTitle: Accessible\n"
      "accDescr {\n  two\n  lines\n}\n"
      "links A: {\"Docs\": \"https://example.com\"}\n"
      "link A: Wiki @ https://example.com\n"
      "properties A: {\"class\": \"x\"}\n"
      "autonumber 10 5\n"
      "NOTE LEFT OF A: one<br/>two\n"
      "note over B, A: both\n"
      "Loop every #quot;minute#quot;\n"
      "  alt ok\n    A->>B: a\n  else\n    A->>B: b\n  end\n"
      "end\n"
      "autonumber off\n"
      "par x\nA->>B: c\nand y\nA->>B: d\nend\n"
      "critical c\noption o\nend\n"
      "rect rgba(0, 0, 255, .1)\nautonumber\nA->>B: e\nend\n"
      "break b\nend\nopt o\nend\n");
  ASSERT_TRUE(d.has_value()) << describe(d.error());
  EXPECT_EQ(d->title, "Flow");
  EXPECT_EQ(d->accessibility.title, "Accessible");
  EXPECT_EQ(d->accessibility.description, "two\nlines");
  const auto& e = d->events;
  ASSERT_EQ(e.size(), 24u);
  EXPECT_EQ(e[0].placement, NotePlacement::LeftOf);
  EXPECT_EQ(e[0].text, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(e[1].placement, NotePlacement::Over);
  EXPECT_EQ(std::pair(e[1].from, e[1].to), std::pair(std::size_t{0}, std::size_t{1}));
  EXPECT_EQ(e[2].type, Type::BlockStart);
  EXPECT_EQ(e[2].block, BlockKind::Loop);
  EXPECT_EQ(e[2].text, std::vector<std::string>{"every \"minute\""});
  EXPECT_EQ(e[3].block, BlockKind::Alt);
  EXPECT_EQ(e[4].number, std::optional<std::string>("10"));
  EXPECT_EQ(e[5].type, Type::Section);
  EXPECT_TRUE(e[5].text.empty());
  EXPECT_EQ(e[6].number, std::optional<std::string>("15"));
  EXPECT_EQ(e[7].type, Type::BlockEnd);
  EXPECT_EQ(e[8].type, Type::BlockEnd);
  EXPECT_EQ(e[9].block, BlockKind::Par);
  EXPECT_FALSE(e[10].number.has_value());
  EXPECT_EQ(e[11].text, std::vector<std::string>{"y"});
  EXPECT_EQ(e[14].block, BlockKind::Critical);
  EXPECT_EQ(e[15].type, Type::Section);
  EXPECT_EQ(e[17].block, BlockKind::Rect);
  EXPECT_EQ(e[17].color, (Color{0, 0, 255, 26}));
  EXPECT_EQ(e[18].number, std::optional<std::string>("20"));  // numbering resumes where it stopped
  EXPECT_EQ(e[20].block, BlockKind::Break);
  EXPECT_EQ(e[22].block, BlockKind::Opt);
}

TEST(SequenceParse, CreatesAndDestroysAtTheNextMessage) {
  const auto d = parse(
      "sequenceDiagram\nA->>B: hi\ncreate participant C as Child\nB->>C: make\n"
      "destroy C\nC-xB: bye\ncreate actor D\nD->>A: new");
  ASSERT_TRUE(d.has_value()) << describe(d.error());
  EXPECT_EQ(d->participants[2].created_by, std::optional<std::size_t>(1));
  EXPECT_EQ(d->participants[2].destroyed_by, std::optional<std::size_t>(2));
  EXPECT_EQ(d->participants[3].created_by, std::optional<std::size_t>(3));
  EXPECT_EQ(d->participants[3].type, ParticipantType::Actor);
}

TEST(SequenceParse, RefusesMalformedTextSayingWhereAndWhat) {
  const struct {
    const char* text;
    Error error;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"sequenceDiagram\nA->>B", Error::Syntax, 2, "expected \":\" and the message's text after \"A->>B\""},
      {"sequenceDiagram\nhello there", Error::Syntax, 2, "unknown statement \"hello there\""},
      {"sequenceDiagram\n->>B: x", Error::Syntax, 2, "a message needs a sender and a receiver: \"->>B: x\""},
      {"sequenceDiagram\nA->>B: x\nend", Error::Syntax, 3, "\"end\" without a block to close"},
      {"sequenceDiagram\nloop\nA->>B: x", Error::Syntax, 2, "loop is never closed by \"end\""},
      {"sequenceDiagram\nalt a\nloop\nelse b\nend\nend", Error::Syntax, 4, "\"else\" outside alt"},
      {"sequenceDiagram\nand x", Error::Syntax, 2, "\"and\" outside par"},
      {"sequenceDiagram\ndeactivate A", Error::Syntax, 2, "\"A\" is deactivated while it is not active"},
      {"sequenceDiagram\nA->>B: x\nA->>-B: y", Error::Syntax, 3, "\"A\" is deactivated while it is not active"},
      {"sequenceDiagram\nbox Aqua\nA->>B: x\nend", Error::Syntax, 3, "only participants may be declared inside a box, found \"A->>B: x\""},
      {"sequenceDiagram\nbox\nparticipant A", Error::Syntax, 2, "box is never closed by \"end\""},
      {"sequenceDiagram\ncreate participant C\nA->>B: x", Error::Syntax, 3, "the message after creating or destroying \"C\" must involve it"},
      {"sequenceDiagram\nA->>B: x\ndestroy B", Error::Syntax, 3, "no message follows the creation or destruction of \"B\""},
      {"sequenceDiagram\nA->>B: x\ncreate participant B\nA->>B: y", Error::Syntax, 3, "\"B\" exists before it is created"},
      {"sequenceDiagram\nNote A: x", Error::Syntax, 2, "expected \"left of\", \"right of\" or \"over\" after Note"},
      {"sequenceDiagram\nNote left of A,B: x", Error::Syntax, 2, "only a note over may span two participants"},
      {"sequenceDiagram\nrect nocolour\nend", Error::Syntax, 2, "rect needs a colour, found \"nocolour\""},
      {"sequenceDiagram\nautonumber x", Error::Syntax, 2, "expected \"autonumber [start [step]]\" or \"autonumber off\""},
      {"sequenceDiagram\nparticipant A@{ \"type\": \"planet\" }", Error::Syntax, 2, "unknown participant type \"planet\""},
      {"sequenceDiagram extra", Error::Syntax, 1, "unexpected \"extra\" after sequenceDiagram"},
  };
  for (const auto& c : cases) {
    const auto d = parse(c.text);
    ASSERT_FALSE(d.has_value()) << c.text;
    EXPECT_EQ(d.error(), (Failure{c.error, c.line, c.detail})) << c.text;
    EXPECT_FALSE(render(c.text).has_value()) << c.text;
  }
}

TEST(SequenceParse, RefusesDiagramsBeyondTheCaps) {
  std::string deep = "sequenceDiagram\n";
  for (std::size_t i = 0; i <= kMaxNesting; ++i) deep += "loop\n";
  EXPECT_EQ(parse(deep).error().error, Error::TooLarge);
  std::string wide = "sequenceDiagram\n";
  for (std::size_t i = 0; i <= kMaxParticipants; ++i) wide += "participant P" + std::to_string(i) + "\n";
  EXPECT_EQ(parse(wide).error().error, Error::TooLarge);
  std::string deep_ok = "sequenceDiagram\n";
  for (std::size_t i = 0; i < kMaxNesting; ++i) deep_ok += "loop\n";
  deep_ok += "A->>B: x\n";
  for (std::size_t i = 0; i < kMaxNesting; ++i) deep_ok += "end\n";
  EXPECT_TRUE(parse(deep_ok).has_value());
}

// Layout properties on a diagram with every construct.
const char* kEverything =
    "sequenceDiagram\n"
    "title Everything\n"
    "autonumber\n"
    "box Aqua Front end with a long title\n"
    "actor U as A user with a rather long name\n"
    "participant W\n"
    "end\n"
    "participant DB@{ \"type\": \"database\" }\n"
    "U->>+W: a message whose text is much wider than the default gap between columns\n"
    "W->>W: checking by itself<br>on two lines\n"
    "activate W\n"
    "W->>DB: query\n"
    "deactivate W\n"
    "Note right of DB: a note at the right that is long\n"
    "Note left of U: on the left\n"
    "Note over U,DB: over everyone\n"
    "loop Every minute\n"
    "  alt first condition\n"
    "    W-->>U: first\n"
    "  else second one\n"
    "    W-xU: second\n"
    "  end\n"
    "  rect rgb(200, 200, 255)\n"
    "    U-)DB: async far across\n"
    "  end\n"
    "end\n"
    "create participant Q as Queue\n"
    "W->>Q: make\n"
    "destroy Q\n"
    "Q-->>W: gone\n"
    "W-->>-U: done\n";

bool overlap(const Box2& a, const Box2& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool inside(const Box2& inner, const Box2& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

TEST(SequenceLayout, RowsGoDownAndNoTwoTextsOverlap) {
  const auto d = parse(kEverything);
  ASSERT_TRUE(d.has_value()) << describe(d.error());
  const Layout l = lay_out(*d, DiagramTheme{});
  ASSERT_EQ(l.messages.size(), 9u);
  for (std::size_t i = 1; i < l.messages.size(); ++i)
    EXPECT_GT(l.messages[i].y, l.messages[i - 1].y) << i;

  std::vector<Box2> texts;
  for (const auto& m : l.messages)
    if (m.text.height() > 0) texts.push_back(m.text);
  for (const auto& n : l.notes) texts.push_back(n.box);
  for (const auto& f : l.frames) {
    if (f.text.width() > 0) texts.push_back(f.text);
    for (const auto& s : f.sections)
      if (s.text.width() > 0) texts.push_back(s.text);
  }
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = i + 1; j < texts.size(); ++j)
      EXPECT_FALSE(overlap(texts[i], texts[j])) << i << " and " << j;

  // A message's text stays between its own lifelines and crosses no other lifeline when the
  // participants are neighbours; participant boxes never overlap.
  for (const auto& m : l.messages) {
    const Event& e = d->events[m.event];
    if (e.from == e.to || std::max(e.from, e.to) - std::min(e.from, e.to) != 1) continue;
    const double left = std::min(l.columns[e.from].x, l.columns[e.to].x);
    const double right = std::max(l.columns[e.from].x, l.columns[e.to].x);
    EXPECT_GT(m.text.left, left) << m.event;
    EXPECT_LT(m.text.right, right) << m.event;
  }
  for (const auto& m : l.messages)
    if (m.self) {
      EXPECT_LT(m.text.right, l.columns[d->events[m.event].from + 1].x);
    }
  for (std::size_t p = 1; p < l.columns.size(); ++p)
    EXPECT_GT(l.columns[p].x - l.columns[p].width / 2, l.columns[p - 1].x + l.columns[p - 1].width / 2);
  // Notes beside a participant keep clear of its lifeline and its neighbour's.
  for (const auto& n : l.notes) {
    const Event& e = d->events[n.event];
    for (std::size_t p = 0; p < l.columns.size(); ++p) {
      const double x = l.columns[p].x;
      if (e.placement != NotePlacement::Over) {
        EXPECT_FALSE(n.box.left <= x && x <= n.box.right) << "note " << n.event << " crosses " << p;
      }
    }
  }
}

TEST(SequenceLayout, FramesEncloseTheirRowsAndBarsCoverTheirs) {
  const auto d = parse(kEverything);
  ASSERT_TRUE(d.has_value());
  const Layout l = lay_out(*d, DiagramTheme{});
  ASSERT_EQ(l.frames.size(), 3u);
  EXPECT_EQ(l.frames[0].messages.size(), 3u);
  EXPECT_EQ(l.frames[1].messages.size(), 2u);
  EXPECT_EQ(l.frames[2].messages.size(), 1u);
  for (const auto& f : l.frames) {
    for (std::size_t index : f.messages) {
      const auto& m = l.messages[index];
      const Event& e = d->events[m.event];
      const Box2 span{std::min(l.columns[e.from].x, l.columns[e.to].x), m.text.top,
                      std::max(l.columns[e.from].x, l.columns[e.to].x), m.y};
      EXPECT_TRUE(inside(span, f.box)) << m.event;
    }
    EXPECT_TRUE(inside(f.tab, f.box));
    EXPECT_TRUE(inside(f.text, f.box));
    for (const auto& s : f.sections) EXPECT_TRUE(f.box.top < s.y && s.y < f.box.bottom);
  }
  EXPECT_TRUE(inside(l.frames[1].box, l.frames[0].box));
  EXPECT_TRUE(inside(l.frames[2].box, l.frames[0].box));
  EXPECT_GE(l.frames[2].box.top, l.frames[1].box.bottom);

  // W: activated by message 0's "+" until the last message's "-", and once more from its self
  // message until after "query".
  std::vector<BarLayout> bars;
  for (const auto& b : l.bars)
    if (b.participant == 1) bars.push_back(b);
  ASSERT_EQ(bars.size(), 2u);
  const auto& inner = bars[0];
  const auto& outer = bars[1];
  EXPECT_EQ(outer.level, 0u);
  EXPECT_EQ(inner.level, 1u);
  EXPECT_EQ(outer.box.top, l.messages[0].y);
  EXPECT_EQ(outer.box.bottom, l.messages.back().y);
  EXPECT_EQ(inner.box.top, l.messages[1].y);
  EXPECT_EQ(inner.box.bottom, l.messages[2].y);
  EXPECT_GT(inner.box.left, outer.box.left);
  // The first message's arrow ends at the bar it opens.
  EXPECT_EQ(l.messages[0].x2, outer.box.left);

  const auto& queue = l.columns[3];
  EXPECT_LT(queue.top, l.messages[6].y);
  EXPECT_GT(queue.top + queue.head_height, l.messages[6].y);
  EXPECT_GT(queue.top, l.messages[5].y);
  EXPECT_EQ(queue.lifeline_bottom, l.messages[7].y);
  EXPECT_FALSE(queue.has_footer);
  EXPECT_TRUE(l.columns[0].has_footer);
  for (const auto& g : l.groups)
    for (std::size_t p : {0u, 1u})
      EXPECT_TRUE(g.area.left < l.columns[p].x - l.columns[p].width / 2 &&
                  l.columns[p].x + l.columns[p].width / 2 < g.area.right);
}

TEST(SequenceDraw, DrawsAWellFormedDocumentWithEveryWord) {
  const auto svg = render(kEverything);
  ASSERT_TRUE(svg.has_value()) << describe(svg.error());
  EXPECT_EQ(svg_problems(*svg), "");
  EXPECT_EQ(groups_of(*svg, "message").size(), 9u);
  EXPECT_EQ(groups_of(*svg, "note").size(), 3u);
  EXPECT_EQ(groups_of(*svg, "block").size(), 2u);
  EXPECT_EQ(groups_of(*svg, "rect-block").size(), 1u);
  EXPECT_EQ(groups_of(*svg, "activation").size(), 2u);
  EXPECT_EQ(groups_of(*svg, "participant").size(), 4u);
  EXPECT_EQ(groups_of(*svg, "participant-foot").size(), 3u);  // the destroyed one has none
  for (const char* word : {"Everything", "Front end with a long title", "A user with a rather long name",
                           "checking by itself", "on two lines", "[Every minute]", "[second one]",
                           "loop", "alt", ">9<", "async far across", "Queue", "over everyone"})
    EXPECT_NE(svg->find(word), std::string::npos) << word;
}

TEST(SequenceDraw, AnEmptyBoxDrawsNothing) {
  for (const char* text : {"sequenceDiagram\nbox Aqua Empty\nend", "sequenceDiagram\nbox X\nend\nA->>B: x"}) {
    const auto svg = render(text);
    ASSERT_TRUE(svg.has_value()) << text;
    EXPECT_EQ(svg_problems(*svg), "") << text;
    EXPECT_TRUE(groups_of(*svg, "box").empty()) << text;
  }
}

TEST(SequenceDraw, ExamplesDrawAsWellFormedDocuments) {
  for (const char* name : {"checkout-sequence.mmd", "login-sequence.mmd", "sequence-symbols.mmd"}) {
    std::ifstream file(std::string(NIMBET_EXAMPLES_DIR) + "/" + name);
    ASSERT_TRUE(file) << name;
    std::stringstream text;
    text << file.rdbuf();
    const auto svg = render(text.str());
    ASSERT_TRUE(svg.has_value()) << name << ": " << describe(svg.error());
    EXPECT_EQ(svg_problems(*svg), "") << name;
  }
}

}  // namespace
}  // namespace nimbet::mermaid::sequence

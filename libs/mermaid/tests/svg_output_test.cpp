// Properties of every drawing: valid standalone SVG, the theme's colours and font, byte-identical
// on every call and thread.
#include <gtest/gtest.h>

#include <thread>

#include "nimbet/mermaid/render.h"
#include "xml_check.h"

namespace nimbet::mermaid {
namespace {

// Small diagrams covering each construct of the kinds drawn so far.
const char* const kDiagrams[] = {
    "pie title Pets\n\"Dogs\" : 386\n\"Cats\" : 85\n\"Rats\" : 15",
    "pie showData\n\"<script>\" : 1\n\"a & b\" : 2",
    "pie",
    "flowchart LR\nA[Start] --> B{Is it?}\nB -->|Yes| C[OK]\nC --> D[Rethink]\nD --> B\nB ---->|No| E[End]",
    "graph TD\nA([stadium]) --- B[[sub]] -.-> C[(db)] ==> D((circle)) --x E(((double)))\n"
    "E --o F>flag] <--> G{{hex}} ~~~ H[/lean/] --> I[\\lean\\] --> J[/trap\\] --> K[\\inv/]",
    "flowchart TB\nsubgraph one [First]\ndirection LR\na1-->a2\nend\nsubgraph two\nb1-->b2\nend\n"
    "one --> two\nc1 --> a2",
    "graph LR\nA[\"`**bold** and _italic_`\"] --> B[\"#quot;quoted#quot; #9829;\"]\n"
    "classDef hot fill:#f96,stroke:red,stroke-width:3px,color:#fff\nclass A hot\n"
    "style B fill:transparent,stroke-dasharray:5 5\nlinkStyle 0 stroke:blue,stroke-width:2px",
    "graph TD\nA --> A\nA --> B\nA --> B\nsubgraph empty\nend",
    "flowchart TD\nA@{ shape: doc, label: \"Doc\" } --> B@{ shape: sm-circ } --> "
    "C@{ shape: fr-circ } --> D@{ shape: tri } --> E@{ shape: text, label: \"just text\" }\n"
    "E --> F@{ shape: notch-rect } --> G@{ shape: delay } --> H@{ shape: st-rect }",
};

TEST(SvgOutput, EveryDrawingIsAStandaloneSvgDocument) {
  for (const char* text : kDiagrams) {
    const auto svg = render(text);
    ASSERT_TRUE(svg.has_value()) << text << "\n" << describe(svg.error());
    EXPECT_EQ(svg_problems(*svg), "") << text;
    EXPECT_EQ(svg->find("<rect width"), std::string::npos) << "background drawn for white";
  }
}

TEST(SvgOutput, SameInputGivesTheSameBytesOnEveryThread) {
  std::vector<std::string> first;
  for (const char* text : kDiagrams) first.push_back(render(text).value_or("error"));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < std::size(kDiagrams); ++i)
          if (render(kDiagrams[i]).value_or("error") != first[i]) ++mismatches[t];
    });
  }
  for (auto& thread : threads) thread.join();
  for (int count : mismatches) EXPECT_EQ(count, 0);
}

TEST(SvgOutput, FollowsTheThemesColoursFontAndMargin) {
  DiagramTheme theme;
  theme.text_font = "Serif \"Quoted\"";
  theme.background = Color{0x10, 0x20, 0x30, 0x40};
  theme.canvas_margin = 7;
  theme.node_fill = Color{1, 2, 3, 255};
  const auto svg = render("graph TD\nA --> B", theme);
  ASSERT_TRUE(svg.has_value());
  EXPECT_EQ(svg_problems(*svg), "");
  EXPECT_NE(svg->find("font-family=\"Serif &quot;Quoted&quot;\""), std::string::npos);
  EXPECT_NE(svg->find("fill=\"#10203040\""), std::string::npos);
  EXPECT_NE(svg->find("fill=\"#010203\""), std::string::npos);
  EXPECT_NE(svg->find("translate(7 7)"), std::string::npos);

  const auto plain = render("graph TD\nA --> B");
  ASSERT_TRUE(plain.has_value());
  EXPECT_NE(plain->find("font-family=\"&#39;Intel One Mono&#39;, &#39;SF Mono&#39;"), std::string::npos);
  EXPECT_NE(plain->find("fill=\"#ececffb2\""), std::string::npos);
}

TEST(SvgOutput, UserTextCannotBreakOutOfTheDocument) {
  const char* const hostile[] = {
      "graph TD\nA[\"</text><script>alert(1)</script>\"] --> B[\"<foreignObject>x</foreignObject>\"]",
      "graph TD\nA -->|\"]]><!--\"| B\nstyle A fill:url(http://x/y)",
      "pie title <image href=\"http://x\"/>\n\"&#0; \x01 \xff\" : 1",
      "graph TD\nclassDef x fill:expression(alert(1)),stroke:url(#evil)\nA:::x",
  };
  for (const char* text : hostile) {
    const auto svg = render(text);
    ASSERT_TRUE(svg.has_value()) << text;
    EXPECT_EQ(svg_problems(*svg), "") << text;
  }
}

}  // namespace
}  // namespace nimbet::mermaid

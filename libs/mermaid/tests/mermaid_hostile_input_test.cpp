// Inputs built to be slow or to break bounds. Each must finish (the CTest timeout catches a hang)
// with either an error or a valid SVG document.
#include <gtest/gtest.h>

#include "nimbet/mermaid/render.h"
#include "hostile_diagrams.h"
#include "xml_check.h"

namespace nimbet::mermaid {
namespace {

using testing::chain;
using testing::dense;
using testing::nested;


std::string filled_to(std::string text, std::size_t size, std::string_view piece) {
  while (text.size() + piece.size() <= size) text += piece;
  return text;
}

TEST(HostileInput, EveryInputEndsInAnErrorOrAValidDrawing) {
  const struct {
    const char* name;
    std::string text;
    bool renders;
  } cases[] = {
      {"1,000-node chain", chain(1000), true},
      {"dense graph of 40 by 40 edges", dense(40), true},
      {"dense graph beyond the edge cap", dense(70), false},
      {"50 nested subgraphs", nested(50), true},
      {"10,000-character node label", "graph TD\nA[" + std::string(10'000, 'x') + "] --> B", true},
      {"10,000-character edge label", "graph TD\nA -->|" + std::string(10'000, 'y') + "| B", true},
      {"10,000-character markdown label", "graph TD\nA[\"`" + std::string(10'000, 'z') + "`\"]", true},
      {"16 KiB of one-letter nodes", filled_to("graph TD\n", 16'384, "a;"), true},
      {"16 KiB chain of self-loops on one line", filled_to("graph LR\nx", 16'384, "--->x"), true},
      {"more self-loops than the edge cap", filled_to("graph LR\nx", 16'384, "-->x"), false},
      {"16 KiB of distinct edges", filled_to("graph TD\n", 16'384, "aa-->bb;cc-.->dd;"), true},
      {"16 KiB of self-loops", filled_to("graph TD\n", 16'384, "q-->q\n"), true},
      {"16 KiB of subgraph openers", filled_to("graph TD\n", 16'384, "subgraph a\n"), false},
      {"16 KiB of sequence messages", filled_to("sequenceDiagram\n", 16'384, "a->>b: m\n"), true},
      {"16 KiB of sequence participants", [] {
         std::string t = "sequenceDiagram\n";
         for (int i = 0; t.size() < 16'000; ++i) t += "participant p" + std::to_string(i) + "\n";
         return t;
       }(), false},
      {"sequence blocks nested to the cap", [] {
         std::string t = "sequenceDiagram\n";
         for (int i = 0; i < 50; ++i) t += "alt\nelse\n";
         t += "a->>b: " + std::string(5'000, 'w') + "\n";
         for (int i = 0; i < 50; ++i) t += "end\n";
         return t;
       }(), true},
      {"16 KiB of sequence loop openers", filled_to("sequenceDiagram\n", 16'384, "loop\n"), false},
      {"16 KiB of stacked activations", filled_to("sequenceDiagram\n", 16'384, "a->>+a: x\n"), true},
      {"16 KiB of brackets", filled_to("graph TD\nA", 16'384, "(["), false},
      {"16 KiB of lines whose double bracket never closes", filled_to("graph TD\n", 16'384, "A((x)\n"), true},
      {"16 KiB of pie slices", filled_to("pie\n", 16'384, "\"s\" : 1\n"), true},
      {"16 KiB of distinct pie slices", [] {
         std::string t = "pie\n";
         for (int i = 0; t.size() < 16'000; ++i) t += "\"s" + std::to_string(i) + "\" : 1\n";
         return t;
       }(), true},
      {"16 KiB of nested composite states", filled_to("stateDiagram\n", 16'384, "state a {\n"), false},
      {"16 KiB of concurrent regions", filled_to("stateDiagram\nstate a {\n", 16'380, "--\nx\n") + "}\n", false},
      {"16 KiB of notes on one state", filled_to("stateDiagram\n", 16'384, "note left of a : n\n"), false},
      {"16 KiB of transitions between starts and ends", filled_to("stateDiagram\n", 16'384, "[*] --> [*]\n"), true},
      {"16 KiB of class members", filled_to("classDiagram\nclass A {\n", 16'380, "+m(a) T~U~$\n") + "}\n", true},
      {"16 KiB of relations with cardinalities", filled_to("classDiagram\n", 16'384, "A \"1\" *--o \"n\" B : r\n"), true},
      {"16 KiB of nested namespaces", filled_to("classDiagram\n", 16'384, "namespace n {\n"), false},
      {"16 KiB of tildes in a class name", filled_to("classDiagram\nclass A", 16'384, "~B"), false},
      {"16 KiB of entity codes", filled_to("graph TD\nA[\"", 16'380, "#9829;") + "\"]", true},
      {"16 KiB of comment lines", filled_to("", 16'384, "%%\n"), false},
      {"48 KiB embedded image", filled_to("graph TD\nA@{ img: \"data:image/png;base64,", 48'000, "iVBO") + "\" }", true},
      {"48 KiB of malformed Base64", filled_to("graph TD\nA@{ img: \"data:image/png;base64,", 48'000, "i*B=") + "\" }", true},
      {"48 KiB image address", filled_to("graph TD\nA@{ img: \"https://", 48'000, "x.") + "\" }", true},
      {"image and icon sizes far beyond the page", "graph TD\nA@{ img: \"x\", w: 1e300, h: 1e-300 }\n"
                                                  "B@{ icon: \"fa:x\", form: rounded, h: 9e99 }", true},
      {"16 KiB of unclosed property blocks", filled_to("graph TD\n", 16'384, "A@{ label: \"x"), false},
      {"16 KiB of property blocks inside one", filled_to("graph TD\nA", 16'384, "@{ "), false},
      {"16 KiB of mixed quotes", filled_to("graph TD\nA@{ label: 'a\"", 16'380, "'\"") + "' }", false},
      {"16 KiB of edge property statements", filled_to("graph TD\nA e1@--> B\n", 16'384, "e1@{ curve: step }\n"), true},
      {"16 KiB of ids on links", filled_to("graph LR\nx", 16'384, " e@-->x"), true},
      {"16 KiB chain of Sankey flows", [] {
         std::string t = "sankey-beta\n";
         for (int i = 0; t.size() < 16'000; ++i) t += "n" + std::to_string(i) + ",n" + std::to_string(i + 1) + ",1\n";
         return t;
       }(), true},
      {"16 KiB of Sankey flows into one node", filled_to("sankey-beta\n", 16'384, "a,b,1e307\n"), false},
      {"16 KiB of treemap leaves", filled_to("treemap\n\"s\"\n", 16'384, " \"l\": 1\n"), true},
      {"16 KiB of nested treemap sections", [] {
         std::string t = "treemap\n";
         for (std::size_t i = 0; t.size() < 16'000; ++i) t += std::string(i % 200, ' ') + "\"s\"\n";
         return t;
       }(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto svg = render(c.text);
    EXPECT_EQ(svg.has_value(), c.renders) << (svg ? "" : describe(svg.error()));
    if (svg) {
      EXPECT_EQ(svg_problems(*svg), "");
    }
  }
}

}  // namespace
}  // namespace nimbet::mermaid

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
      {"16 KiB of one-bit packet fields", filled_to("packet\n", 16'384, "+1: \"b\"\n"), true},
      {"16 KiB of radar axes", filled_to("radar-beta\naxis a", 16'384, ", a"), false},
      {"16 KiB of radar values", filled_to("radar-beta\naxis a\ncurve c{1", 16'380, ", 1") + "}", false},
      {"16 KiB of texts in a three-way overlap",
       filled_to("venn-beta\nset A\nset B\nset C\nunion A,B,C\n", 16'384, "  text t\n"), false},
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
      {"16 KiB of C4 boundaries opened", filled_to("C4Context\n", 16'384, "Boundary(b, x) {\n"), false},
      {"16 KiB of one C4 system declared again", filled_to("C4Context\n", 16'384, "System(s, \"x\", \"d\")\n"), true},
      {"16 KiB of C4 relationships between two", filled_to("C4Context\nSystem(a, x)\nSystem(b, y)\n", 16'384, "BiRel(a, b, r)\n"), true},
      {"C4 elements up to the source cap", [] {
         std::string text = "C4Container\n";
         for (int i = 0; text.size() < 16'000; ++i) text += "Container(c" + std::to_string(i) + ", x)\n";
         return text;
       }(), true},
      {"an architecture star whose edges all leave one side", [] {
         std::string text = "architecture-beta\nservice h[H]\n";
         for (int i = 0; text.size() < 16'000; ++i) {
           const std::string id = "s" + std::to_string(i);
           text += "service " + id + "\nh:R -- L:" + id + "\n";
         }
         return text;
       }(), true},
      {"16 KiB of architecture groups nested", [] {
         std::string text = "architecture-beta\ngroup g0\n";
         for (int i = 1; text.size() < 16'000; ++i) text += "group g" + std::to_string(i) + " in g" + std::to_string(i - 1) + "\n";
         return text;
       }(), false},
      {"16 KiB of mind-map siblings", filled_to("mindmap\nr\n", 16'384, " ab\n"), true},
      {"mind map indented one more space per line", [] {
         std::string t = "mindmap\n";
         for (int i = 0; t.size() < 16'000; ++i) t += std::string(i, ' ') + "n\n";
         return t;
       }(), false},
      {"16 KiB of mind-map lines that never close", filled_to("mindmap\nr\n", 16'384, " a((b)\n"), false},
      {"16 KiB of Kanban cards with metadata", filled_to("kanban\nc\n", 16'384, " k@{ priority: 'High' }\n"), true},
      {"16 KiB of one card's metadata", filled_to("kanban\nc\n k@{", 16'380, "ticket: x, ") + "}", true},
      {"16 KiB of tree-view stairs", [] {
         std::string t = "treeView-beta\n";
         for (int i = 0; t.size() < 16'000; ++i) t += std::string(i % 90, ' ') + "f\n";
         return t;
       }(), true},
      {"16 KiB of box-drawing prefixes", filled_to("treeView-beta\n", 16'380, "\u2502") + " x", true},
      {"16 KiB of nested blocks", filled_to("block\n", 16'384, "block\n"), false},
      {"16 KiB of edges between two blocks", filled_to("block\n", 16'384, "a-- \"x\" -->b\n"), true},
      {"16 KiB of causes of one category", filled_to("ishikawa\nP\n A\n", 16'384, "  cause number\n"), true},
      {"16 KiB of ever deeper causes", [] {
         std::string t = "ishikawa\nP\n";
         for (std::size_t i = 0; t.size() < 16'000; ++i) t += std::string(i % 200, ' ') + "c\n";
         return t;
       }(), false},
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

// Flowcharts built to stress the parser and the layout: long chains, dense bipartite graphs and
// deep subgraph nesting. Shared by the hostile-input test and the renderer benchmark.
#pragma once

#include <string>

namespace nimbet::mermaid::testing {

inline std::string chain(int nodes) {
  std::string text = "graph TD\n";
  for (int i = 0; i + 1 < nodes; ++i) text += "n" + std::to_string(i) + " --> n" + std::to_string(i + 1) + "\n";
  return text;
}

inline std::string dense(int side) {
  std::string text = "graph LR\n";
  for (int i = 0; i < side; ++i) text += (i ? " & a" : "a") + std::to_string(i);
  text += " --> ";
  for (int i = 0; i < side; ++i) text += (i ? " & b" : "b") + std::to_string(i);
  return text;
}

inline std::string nested(int depth) {
  std::string text = "flowchart TB\n";
  for (int i = 0; i < depth; ++i) text += "subgraph s" + std::to_string(i) + " [Level " + std::to_string(i) + "]\nn" + std::to_string(i) + "\n";
  for (int i = 0; i < depth; ++i) text += "end\n";
  text += "n0 --> n" + std::to_string(depth - 1) + "\n";
  return text;
}

}  // namespace nimbet::mermaid::testing

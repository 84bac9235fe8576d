// The graphs the layout benchmarks measure: random DAGs (edges from a node to one up to 40 places
// later, so ranks stay bounded like in drawn diagrams) and flowchart-like graphs (a main path with
// branches that rejoin it, loops back and labels on some edges), seeded so that every run and
// every peer sees the same graphs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "nimbet/layout/graph.h"

namespace nimbet::layout::bench {

inline Graph random_dag(std::uint32_t nodes, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Graph g;
  for (std::uint32_t v = 0; v < nodes; ++v)
    g.add_node({static_cast<double>(30 + random() % 90), static_cast<double>(20 + random() % 30)});
  for (std::uint32_t e = 0; e < 2 * nodes && nodes > 1; ++e) {
    const auto a = static_cast<std::uint32_t>(random() % (nodes - 1));
    const auto reach = std::min<std::uint32_t>(40, nodes - 1 - a);
    const auto b = a + 1 + static_cast<std::uint32_t>(random() % reach);
    g.add_edge(NodeId{a}, NodeId{b});
  }
  return g;
}

inline Graph flowchart(std::uint32_t nodes, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Graph g;
  for (std::uint32_t v = 0; v < nodes; ++v)
    g.add_node({static_cast<double>(60 + random() % 80), static_cast<double>(36 + random() % 20)});
  auto label = [&]() -> std::optional<Size> {
    if (random() % 5 != 0) return std::nullopt;
    return Size{static_cast<double>(30 + random() % 40), 18};
  };
  for (std::uint32_t v = 1; v < nodes; ++v) {
    const auto back = static_cast<std::uint32_t>(1 + random() % std::min<std::uint32_t>(v, 3));
    g.add_edge(NodeId{v - back}, NodeId{v}, 1, 1, label());
    if (random() % 5 == 0 && v + 2 < nodes)
      g.add_edge(NodeId{v}, NodeId{v + 2 + static_cast<std::uint32_t>(random() % std::min<std::uint32_t>(4, nodes - v - 2))},
                 1, 1, label());
    if (random() % 12 == 0 && v > 4)
      g.add_edge(NodeId{v}, NodeId{v - 2 - static_cast<std::uint32_t>(random() % 3)}, 1, 1, label());
  }
  return g;
}

// The flowchart above with its nodes grouped, eight consecutive ones to a cluster, as subgraphs
// group the steps of a process.
inline Graph clustered_flowchart(std::uint32_t nodes, std::uint64_t seed) {
  Graph g = flowchart(nodes, seed);
  for (std::uint32_t v = 0; v < nodes; ++v) {
    if (v % 8 == 0) g.add_cluster(std::nullopt, {80, 18});
    g.nodes[v].cluster = ClusterId{v / 8};
  }
  return g;
}

// The graph of the Mermaid render benchmark's long chain: `size` bytes of "n<i-1> --> n<i>" steps
// where every fourth step also loops back, labelled, to a random earlier node (same seed, so the
// same steps). The back edges span hundreds of ranks, so most of the work is their chain points.
inline Graph chain_with_back_edges(std::size_t size) {
  std::mt19937 random(7);
  Graph g;
  g.add_node({40, 38});
  std::size_t text = std::string("flowchart TD\n").size();
  for (std::uint32_t i = 1;; ++i) {
    const std::string from = std::to_string(i - 1), to = std::to_string(i);
    std::size_t step = from.size() + to.size() + 8;  // "n<i-1> --> n<i>\n"
    std::optional<std::uint32_t> back;
    if (random() % 4 == 0) {
      back = static_cast<std::uint32_t>(random() % i);
      step += to.size() + std::to_string(*back).size() + 15;  // "n<i> -->|retry| n<j>\n"
    }
    if (text + step > size) return g;
    text += step;
    g.add_node({40, 38});
    g.add_edge(NodeId{i - 1}, NodeId{i});
    if (back) g.add_edge(NodeId{i}, NodeId{*back}, 1, 1, Size{34, 18});
  }
}

}  // namespace nimbet::layout::bench

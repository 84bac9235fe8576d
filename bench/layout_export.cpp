// Writes the benchmark graphs and our layouts of them as JSON lines on standard output, for
// layout_vs_dagre.mjs to lay out with the peer and compare. Each line: the graph (nodes, edges,
// separations, direction) and our result (size, edge routes, CPU milliseconds per layout).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "layout_graphs.h"
#include "nimbet/layout/layout.h"

namespace {

using namespace nimbet::layout;

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void emit(const std::string& name, const Graph& graph) {
  Layout result;
  int runs = 0;
  const double start = cpu_ms();
  do {
    result = *layout(graph);
    ++runs;
  } while (cpu_ms() - start < 200 && runs < 50);
  const double ms = (cpu_ms() - start) / runs;
  std::printf("{\"name\":\"%s\",\"ranksep\":%g,\"nodesep\":%g,\"edgesep\":%g,\"nodes\":[",
              name.c_str(), graph.separation.rank, graph.separation.node, graph.separation.edge);
  for (std::size_t i = 0; i < graph.nodes.size(); ++i)
    std::printf("%s[%g,%g]", i ? "," : "", graph.nodes[i].size.width, graph.nodes[i].size.height);
  std::printf("],\"edges\":[");
  for (std::size_t i = 0; i < graph.edges.size(); ++i) {
    const Edge& e = graph.edges[i];
    std::printf("%s[%u,%u,%d,%d,%g,%g]", i ? "," : "", e.source.index, e.target.index, e.min_length,
                e.weight, e.label ? e.label->width : 0, e.label ? e.label->height : 0);
  }
  std::printf("],\"ours\":{\"ms\":%.3f,\"width\":%.17g,\"height\":%.17g,\"nodes\":[", ms,
              result.size.width, result.size.height);
  for (std::size_t i = 0; i < result.nodes.size(); ++i)
    std::printf("%s[%.17g,%.17g]", i ? "," : "", result.nodes[i].x, result.nodes[i].y);
  std::printf("],\"routes\":[");
  for (std::size_t i = 0; i < result.edges.size(); ++i) {
    std::printf("%s[", i ? "," : "");
    for (std::size_t k = 0; k < result.edges[i].points.size(); ++k)
      std::printf("%s%.17g,%.17g", k ? "," : "", result.edges[i].points[k].x,
                  result.edges[i].points[k].y);
    std::printf("]");
  }
  std::printf("]}}\n");
}

}  // namespace

int main() {
  for (std::uint32_t n : {50u, 200u, 1000u, 2000u}) {
    emit("random DAG " + std::to_string(n), bench::random_dag(n, 1));
    emit("flowchart " + std::to_string(n), bench::flowchart(n, 1));
  }
  for (std::uint64_t seed = 2; seed <= 9; ++seed) {
    emit("random DAG 30 #" + std::to_string(seed), bench::random_dag(30, seed));
    emit("flowchart 30 #" + std::to_string(seed), bench::flowchart(30, seed));
  }
  return 0;
}

// Layout time for random DAGs and flowcharts of 50 to 2,000 nodes (about two edges per node), and
// for the flowcharts grouped into clusters, and for the Mermaid render benchmark's long chain.
// The BigO lines print the fitted growth of each family. Run with --benchmark_filter to pick one.
#include <benchmark/benchmark.h>

#include "layout_graphs.h"
#include "nimbet/layout/layout.h"

namespace {

using namespace nimbet::layout;

void RandomDag(benchmark::State& state) {
  const Graph graph = bench::random_dag(static_cast<std::uint32_t>(state.range(0)), 1);
  for (auto _ : state) benchmark::DoNotOptimize(layout(graph));
  state.SetComplexityN(state.range(0));
  state.counters["edges"] = static_cast<double>(graph.edges.size());
}
BENCHMARK(RandomDag)->Arg(50)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)
    ->Complexity();

void Flowchart(benchmark::State& state) {
  const Graph graph = bench::flowchart(static_cast<std::uint32_t>(state.range(0)), 1);
  for (auto _ : state) benchmark::DoNotOptimize(layout(graph));
  state.SetComplexityN(state.range(0));
  state.counters["edges"] = static_cast<double>(graph.edges.size());
}
BENCHMARK(Flowchart)->Arg(50)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)
    ->Complexity();

void ClusteredFlowchart(benchmark::State& state) {
  const Graph graph = bench::clustered_flowchart(static_cast<std::uint32_t>(state.range(0)), 1);
  for (auto _ : state) benchmark::DoNotOptimize(layout(graph));
  state.SetComplexityN(state.range(0));
  state.counters["edges"] = static_cast<double>(graph.edges.size());
}
BENCHMARK(ClusteredFlowchart)->Arg(50)->Arg(200)->Arg(1000)->Arg(2000)
    ->Unit(benchmark::kMillisecond)->Complexity();

// The long chain of the Mermaid render benchmark, as a layout alone; the counters say how many
// points the ordering and placement move and on how many ranks.
void ChainWithBackEdges(benchmark::State& state) {
  const Graph graph = bench::chain_with_back_edges(16'384);
  for (auto _ : state) benchmark::DoNotOptimize(layout(graph));
  LayoutStats stats;
  if (!layout(graph, stats)) state.SkipWithError("the chain could not be laid out");
  state.counters["nodes"] = static_cast<double>(graph.nodes.size());
  state.counters["work_nodes"] = static_cast<double>(stats.work_nodes);
  state.counters["ranks"] = static_cast<double>(stats.ranks);
}
BENCHMARK(ChainWithBackEdges)->Unit(benchmark::kMillisecond);

}  // namespace

// Layout time for random DAGs and flowcharts of 50 to 2,000 nodes (about two edges per node), and
// for the flowcharts grouped into clusters.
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

}  // namespace

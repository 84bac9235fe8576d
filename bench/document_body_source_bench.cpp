// document_body_source must cost the same whatever the body's size when there is no front matter,
// and grow linearly with the block when there is one. Run with --benchmark_filter to pick a family;
// the BigO line of the second family prints the fitted growth.
#include <benchmark/benchmark.h>

#include <string>

#include "nimbet/document/frontmatter.h"

namespace {

std::string markdown_of_size(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "Some *Markdown* body text with a [link](https://example.com).\n";
  text.resize(size);
  return text;
}

void NoFrontMatter(benchmark::State& state) {
  const std::string text = markdown_of_size(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nimbet::document::document_body_source(text));
}
BENCHMARK(NoFrontMatter)->Arg(1 << 10)->Arg(8 << 20);

void BlockOfSize(benchmark::State& state) {
  std::string text = "---\n";
  const auto block_size = static_cast<std::size_t>(state.range(0));
  while (text.size() < block_size) text += "comment: 12|a reviewer's remark|with a second text\n";
  text += "---\n" + markdown_of_size(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(nimbet::document::document_body_source(text));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BlockOfSize)->RangeMultiplier(4)->Range(1 << 10, 4 << 20)->Complexity(benchmark::oN);

}  // namespace

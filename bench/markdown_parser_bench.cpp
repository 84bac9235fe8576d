// Parse plus HTML rendering of a realistic document (the file named by NIMBET_MARKDOWN_BENCH_FILE,
// written by generate_markdown.py; compare_markdown.sh runs this beside the peers), and every
// pathological shape at 1 MiB and 2 MiB, whose time ratio compare_markdown.sh prints.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "nimbet/markdown/parser.h"
#include "commonmark_html.h"
#include "fresh_memory.h"

namespace {

using nimbet::markdown::Options;

std::string repeat_to(std::string_view piece, std::size_t size) {
  std::string out;
  out.reserve(size + piece.size());
  while (out.size() < size) out += piece;
  return out;
}

void BM_RealisticDocument(benchmark::State& state) {
  const char* path = std::getenv("NIMBET_MARKDOWN_BENCH_FILE");
  if (path == nullptr) {
    state.SkipWithError("set NIMBET_MARKDOWN_BENCH_FILE to a document from bench/generate_markdown.py");
    return;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (auto _ : state) {
    std::string html = nimbet::markdown::testing::render_commonmark_html(source, Options::preview());
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_RealisticDocument)->Unit(benchmark::kMillisecond);

struct Shape {
  const char* name;
  std::function<std::string(std::size_t)> make;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> list = {
      {"nested_quotes", [](std::size_t n) { return repeat_to(">", n) + " a\n"; }},
      {"nested_lists", [](std::size_t n) { return repeat_to("- ", n) + "a\n"; }},
      {"staircase_lists", [](std::size_t n) {
         std::string s;
         for (std::size_t i = 0; s.size() < n; ++i) s += std::string(2 * i, ' ') + "- a\n";
         return s;
       }},
      {"open_brackets", [](std::size_t n) { return repeat_to("[", n); }},
      {"open_stars", [](std::size_t n) { return repeat_to("*a ", n); }},
      {"open_underscores", [](std::size_t n) { return repeat_to("_a ", n); }},
      {"openers_closed_by_one_run", [](std::size_t n) { return repeat_to("*> ", n * 3 / 4) + "a" + repeat_to("*", n / 4); }},
      {"link_openings", [](std::size_t n) { return repeat_to("[a](", n); }},
      {"backticks", [](std::size_t n) {
         std::string s;
         for (std::size_t i = 1; s.size() < n; ++i) s += std::string(i % 2048 + 1, '`') + "a";
         return s;
       }},
      {"reference_definitions", [](std::size_t n) { return repeat_to("[a]: /u\n", n / 2) + repeat_to("[a] ", n / 2); }},
      {"nested_links", [](std::size_t n) { return repeat_to("[", n / 5) + "a" + repeat_to("](b)", n * 4 / 5); }},
      {"nested_images", [](std::size_t n) { return repeat_to("![", n / 3) + "a" + repeat_to("](b)", n * 2 / 3); }},
      {"table_columns", [](std::size_t n) { return repeat_to("|a", n / 3) + "\n" + repeat_to("|-", n / 3) + "\n" + repeat_to("|b", n / 3) + "\n"; }},
      {"table_rows", [](std::size_t n) { return "|a|b|\n|-|-|\n" + repeat_to("|c|d|\n", n); }},
      {"short_lines", [](std::size_t n) { return repeat_to("a\n", n); }},
      {"less_than_runs", [](std::size_t n) { return repeat_to("<", n); }},
      {"less_than_before_greater_than", [](std::size_t n) { return repeat_to("- <", n / 2) + "a" + repeat_to(">", n / 2); }},
      {"images_around_empty_links", [](std::size_t n) { return repeat_to("![[]()", n); }},
      {"wide_header_over_short_rows", [](std::size_t n) {
         const std::size_t columns = static_cast<std::size_t>(std::sqrt(static_cast<double>(n) / 4));
         return repeat_to("|a", 2 * columns) + "\n" + repeat_to("|-", 2 * columns) + "\n" + repeat_to("b\n", n - 4 * columns);
       }},
      {"spaced_underscores", [](std::size_t n) { return repeat_to(" _", n); }},
      {"quoted_autolink_lines", [](std::size_t n) { return repeat_to("> <http:a>\n", n); }},
      {"quoted_delimiter_lines", [](std::size_t n) { return repeat_to(">*a* _\n", n); }},
      {"indented_opener_lines", [](std::size_t n) { return repeat_to("a ~b *c _d\n  ", n); }},
      {"indented_lt_lines", [](std::size_t n) { return repeat_to("a < b <http:a>\n  ", n); }},
      {"indented_code_and_comment_lines", [](std::size_t n) { return "a" + repeat_to("\n  `b\n  c` <!--\n  -->", n); }},
      {"description_lines", [](std::size_t n) { return repeat_to(": a\n", n); }},
      {"joined_terms", [](std::size_t n) { return repeat_to("t\n: # h\n", n); }},
      {"nested_descriptions", [](std::size_t n) {
         std::string s = "t\n";
         for (std::size_t level = 0; s.size() < n / 2; ++level) s += std::string(2 * level, ' ') + ": t\n";
         return s + std::string(n - s.size(), '\n');
       }},
  };
  return list;
}

void BM_Pathological(benchmark::State& state) {
  nimbet::bench::fresh_memory_for_large_blocks();
  const Shape& shape = shapes()[static_cast<std::size_t>(state.range(0))];
  const std::string source = shape.make(static_cast<std::size_t>(state.range(1)) << 20);
  state.SetLabel(shape.name);
  for (auto _ : state) {
    nimbet::markdown::Parser parser(source, Options::all());
    std::size_t events = 0;
    while (parser.next()) ++events;
    benchmark::DoNotOptimize(events);
  }
}

void pathological_args(benchmark::internal::Benchmark* b) {
  for (std::int64_t shape = 0; shape < static_cast<std::int64_t>(shapes().size()); ++shape)
    for (std::int64_t mib : {1, 2}) b->Args({shape, mib});
}
BENCHMARK(BM_Pathological)->Apply(pathological_args)->Unit(benchmark::kMillisecond);

}  // namespace

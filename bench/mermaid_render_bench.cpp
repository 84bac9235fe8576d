// Time to draw a diagram. Prints first the median time per diagram over the example diagrams
// (each timed on its own, then the median of their medians), then Google Benchmark's figures for
// each example, for generated flowcharts of 50, 200 and 1,000 nodes, a 60-class model and a
// 40-state machine with composites, and for a table of hostile inputs of at most 16 KiB, each of
// which must stay well under 100 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hostile_diagrams.h"
#include "nimbet/mermaid/render.h"

namespace {

using nimbet::mermaid::render;

// A flowchart that looks like a real one: a spine of steps with decisions that branch forward or
// loop back, labelled edges, assorted shapes and a subgraph every 25 nodes.
std::string real_looking_flowchart(int nodes) {
  std::mt19937 random(12345);
  const char* const shapes[][2] = {{"[", "]"}, {"(", ")"}, {"{", "}"}, {"([", "])"}, {"[(", ")]"}};
  std::string text = "flowchart TD\n";
  for (int i = 0; i < nodes; ++i) {
    if (i % 25 == 0 && i + 25 <= nodes) text += "subgraph g" + std::to_string(i) + " [Stage " + std::to_string(i / 25) + "]\n";
    const auto* shape = shapes[random() % std::size(shapes)];
    text += "  n" + std::to_string(i) + shape[0] + "Step " + std::to_string(i) + " of the work" + shape[1] + "\n";
    if (i % 25 == 24) text += "end\n";
  }
  for (int i = 1; i < nodes; ++i) {
    text += "n" + std::to_string(i - 1) + " --> n" + std::to_string(i) + "\n";
    if (random() % 4 == 0) {
      const int other = static_cast<int>(random() % static_cast<unsigned>(nodes));
      text += "n" + std::to_string(i) + (random() % 2 ? " -->|retry| n" : " -.-> n") + std::to_string(other) + "\n";
    }
  }
  return text;
}

// A state machine of `states` states: groups of eight in composites, some split into two
// concurrent regions, transitions along the flow, a few back and labelled, a choice per group.
std::string large_state_machine(int states) {
  std::mt19937 random(4242);
  std::string text = "stateDiagram-v2\n[*] --> Phase0\n";
  for (int group = 0; group * 8 < states; ++group) {
    const std::string g = std::to_string(group);
    text += "state Phase" + g + " {\n";
    const int first = group * 8, last = std::min(states, first + 8);
    text += "  [*] --> s" + std::to_string(first) + "\n";
    for (int i = first; i < last; ++i) {
      if (group % 3 == 2 && i == first + 4) text += "  --\n  [*] --> s" + std::to_string(i) + "\n";
      else if (i > first) text += "  s" + std::to_string(i - 1) + " --> s" + std::to_string(i) + " : step " + std::to_string(i) + "\n";
      text += "  s" + std::to_string(i) + " : state number " + std::to_string(i) + "\n";
    }
    text += "  s" + std::to_string(last - 1) + " --> [*]\n}\n";
    text += "state c" + g + " <<choice>>\nPhase" + g + " --> c" + g + "\n";
    if (group > 0 && random() % 2) text += "c" + g + " --> Phase" + std::to_string(group - 1) + " : retry\n";
    text += "c" + g + " --> " + ((group + 1) * 8 < states ? "Phase" + std::to_string(group + 1) : "[*]") + " : ok\n";
  }
  text += "note right of s0 : the first state\n";
  return text;
}

// A class model of `classes` classes with fields and methods, in namespaces of ten, related by
// every kind of relation with cardinalities.
std::string large_class_model(int classes) {
  std::mt19937 random(99);
  const char* const arrows[] = {"<|--", "*--", "o--", "-->", "..>", "..|>", "--"};
  std::string text = "classDiagram\n";
  for (int i = 0; i < classes; ++i) {
    if (i % 10 == 0) text += "namespace Module" + std::to_string(i / 10) + " {\n";
    const std::string n = std::to_string(i);
    text += "class C" + n + " {\n  +String name" + n + "\n  -List~Item~ items\n  #int count$\n";
    text += "  +load(String id) C" + n + "\n  +save()* bool\n}\n";
    if (i % 10 == 9 || i + 1 == classes) text += "}\n";
  }
  for (int i = 1; i < classes; ++i) {
    const int other = static_cast<int>(random() % static_cast<unsigned>(i));
    text += "C" + std::to_string(other) + " \"1\" " + arrows[random() % std::size(arrows)] + " \"0..*\" C" +
            std::to_string(i) + " : uses\n";
  }
  return text;
}

using nimbet::mermaid::testing::chain;
using nimbet::mermaid::testing::dense;
using nimbet::mermaid::testing::nested;

// A 16 KiB chain in which every fourth step also loops back to a random earlier one.
std::string chain_with_back_edges(std::size_t size) {
  std::mt19937 random(7);
  std::string text = "flowchart TD\n";
  for (int i = 1;; ++i) {
    std::string step = "n" + std::to_string(i - 1) + " --> n" + std::to_string(i) + "\n";
    if (random() % 4 == 0)
      step += "n" + std::to_string(i) + " -->|retry| n" + std::to_string(random() % static_cast<unsigned>(i)) + "\n";
    if (text.size() + step.size() > size) return text;
    text += step;
  }
}

std::string filled_to(std::string text, std::size_t size, std::string_view piece) {
  while (text.size() + piece.size() <= size) text += piece;
  return text;
}

void Render(benchmark::State& state, const std::string& text) {
  if (!render(text)) state.SkipWithError("the diagram does not render");
  for (auto _ : state) benchmark::DoNotOptimize(render(text));
}

std::vector<std::pair<std::string, std::string>> examples() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : std::filesystem::directory_iterator(NIMBET_EXAMPLE_DIAGRAMS)) {
    if (entry.path().extension() != ".mmd") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    out.emplace_back(entry.path().stem().string(), text.str());
  }
  std::sort(out.begin(), out.end());
  return out;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print_example_median(const std::vector<std::pair<std::string, std::string>>& diagrams) {
  constexpr int kRuns = 201;
  std::vector<double> medians;
  for (const auto& [name, text] : diagrams) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(render(text));
      times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    medians.push_back(median(times));
    std::printf("example %-20s median %8.1f us\n", name.c_str(), medians.back());
  }
  if (!medians.empty())
    std::printf("median time per diagram over %zu examples: %.1f us\n\n", medians.size(), median(medians));
}

}  // namespace

int main(int argc, char** argv) {
  const auto diagrams = examples();
  print_example_median(diagrams);
  for (const auto& [name, text] : diagrams)
    benchmark::RegisterBenchmark(("Example/" + name).c_str(), Render, text);
  for (int nodes : {50, 200, 1000})
    benchmark::RegisterBenchmark(("Flowchart/" + std::to_string(nodes) + "_nodes").c_str(), Render,
                                 real_looking_flowchart(nodes))->Unit(benchmark::kMicrosecond);
  const std::pair<const char*, std::string> large[] = {
      {"Class/60_classes", large_class_model(60)},
      {"State/40_states", large_state_machine(40)},
  };
  for (const auto& [name, text] : large) {
    benchmark::RegisterBenchmark(name, Render, text)->Unit(benchmark::kMicrosecond);
    // "--write-inputs=DIR" leaves the generated diagrams there, to time another renderer on them.
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg(argv[i]);
      if (!arg.starts_with("--write-inputs=")) continue;
      std::string file(name);
      std::replace(file.begin(), file.end(), '/', '-');
      std::ofstream(std::filesystem::path(arg.substr(15)) / (file + ".mmd"), std::ios::binary) << text;
    }
  }
  // Google Benchmark refuses flags it does not know.
  argc = static_cast<int>(std::remove_if(argv + 1, argv + argc, [](char* arg) {
                            return std::string_view(arg).starts_with("--write-inputs=");
                          }) - argv);
  const std::pair<const char*, std::string> hostile[] = {
      {"Hostile/chain_1000", chain(1000)},
      {"Hostile/dense_40x40", dense(40)},
      {"Hostile/nested_50", nested(50)},
      {"Hostile/label_10000", "graph TD\nA[" + std::string(10'000, 'x') + "] -->|" + std::string(10'000, 'y') + "| B"},
      {"Hostile/16KiB_nodes", filled_to("graph TD\n", 16'384, "a;")},
      {"Hostile/16KiB_edges", filled_to("graph TD\n", 16'384, "aa-->bb;cc-.->dd;")},
      {"Hostile/16KiB_back_edges", chain_with_back_edges(16'384)},
      {"Hostile/16KiB_self_loops", filled_to("graph TD\n", 16'384, "q-->q\n")},
      {"Hostile/16KiB_states", filled_to("stateDiagram-v2\n", 16'384, "a --> b : x\nb --> [*]\n")},
      {"Hostile/16KiB_state_nesting", [] {
         std::string t = "stateDiagram-v2\n";
         for (int i = 0; i < 30; ++i) t += "state N" + std::to_string(i) + " {\n[*] --> x" + std::to_string(i) + "\n--\n";
         t += "leaf\n";
         for (int i = 0; i < 30; ++i) t += "}\n";
         return filled_to(t, 16'384, "n --> leaf\n");
       }()},
      {"Hostile/16KiB_classes", [] {
         std::string t = "classDiagram\n";
         for (int i = 0; t.size() < 16'000; ++i)
           t += "C" + std::to_string(i) + " \"1\" *-- \"*\" C" + std::to_string(i / 2) + " : r\n";
         return t;
       }()},
      {"Hostile/16KiB_members", filled_to("classDiagram\nclass A {\n", 16'380, "+method(int a) List~Map~K, V~~\n") + "}\n"},
      {"Hostile/16KiB_pie", [] {
         std::string t = "pie\n";
         for (int i = 0; t.size() < 16'000; ++i) t += "\"s" + std::to_string(i) + "\" : 1\n";
         return t;
       }()},
  };
  for (const auto& [name, text] : hostile)
    benchmark::RegisterBenchmark(name, Render, text)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Time to draw a diagram. Prints first the median time per diagram over the example diagrams
// (each timed on its own, then the median of their medians), then Google Benchmark's figures for
// each example, for generated flowcharts of 50, 200 and 1,000 nodes, a 60-class model, a 40-state
// machine with composites, a 30-table schema and 30 requirements, for large charts along time (a
// 200-task Gantt chart, a 500-commit git graph on 10 branches, a 100-period timeline, a 100-task
// journey, a 200-flow Sankey diagram, a 1,000-leaf treemap), for a table of hostile inputs of at most 16 KiB, each of which must stay well under
// 100 ms, and for long sequence diagrams of 300, 3,000 and 30,000 messages (the longer ones beyond
// render()'s source cap, drawn through the kind's own entry). "--write-large DIR" writes the
// large charts to DIR as .mmd files and "--write-inputs=DIR" the class and state models, to time
// other renderers on the same text.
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

#include "diagrams.h"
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

// A schema of `entities` tables of four to seven columns, each related to one or two earlier ones
// with assorted cardinalities, some relationships non-identifying.
std::string schema(int entities) {
  std::mt19937 random(2024);
  const char* const cardinalities[][2] = {{"||", "o{"}, {"||", "|{"}, {"|o", "o|"}, {"}o", "o{"}, {"||", "||"}};
  const char* const types[] = {"int", "string", "decimal(10,2)", "date", "bool", "string[]"};
  std::string text = "erDiagram\n";
  for (int i = 0; i < entities; ++i) {
    const std::string name = "TABLE_" + std::to_string(i);
    text += "  " + name + " {\n    int id PK\n";
    const int columns = 3 + static_cast<int>(random() % 4);
    for (int c = 0; c < columns; ++c)
      text += std::string("    ") + types[random() % std::size(types)] + " column_" + std::to_string(c) +
              (c == 0 && i > 0 ? " FK \"refers to its parent\"" : "") + "\n";
    text += "  }\n";
    for (int link = 0; i > 0 && link < 1 + static_cast<int>(random() % 2); ++link) {
      const auto* card = cardinalities[random() % std::size(cardinalities)];
      text += "  TABLE_" + std::to_string(random() % static_cast<unsigned>(i)) + " " + card[0] +
              (random() % 3 ? "--" : "..") + card[1] + " " + name + " : has\n";
    }
  }
  return text;
}

// A project plan: 20 sections of 10 tasks, each after one or two earlier ones, some dated, with
// every kind of tag, over weekends that are excluded.
std::string large_gantt(int tasks) {
  std::mt19937 random(2024);
  std::string text = "gantt\n  title Large plan\n  dateFormat YYYY-MM-DD\n  axisFormat %b %d\n  excludes weekends\n";
  const char* const tags[] = {"", "done, ", "active, ", "crit, ", "crit, active, ", "milestone, "};
  for (int i = 0; i < tasks; ++i) {
    if (i % 10 == 0) text += "  section Phase " + std::to_string(i / 10 + 1) + "\n";
    const std::string tag = tags[random() % std::size(tags)];
    text += "  Task " + std::to_string(i) + " of the plan :" + tag + "t" + std::to_string(i) + ", ";
    if (i == 0) text += "2024-01-01";
    else if (random() % 5 == 0) text += "after t" + std::to_string(random() % i) + " t" + std::to_string(i - 1);
    else text += "after t" + std::to_string(i - 1);
    text += tag == "milestone, " ? ", 0d\n" : ", " + std::to_string(1 + random() % 5) + "d\n";
  }
  return text;
}

// `count` requirements of the six types and a few elements, contained in a tree and tied by the
// other relations.
std::string requirements(int count) {
  std::mt19937 random(99);
  const char* const types[] = {"requirement", "functionalRequirement", "interfaceRequirement",
                               "performanceRequirement", "physicalRequirement", "designConstraint"};
  const char* const relations[] = {"copies", "derives", "satisfies", "verifies", "refines", "traces"};
  std::string text = "requirementDiagram\n";
  for (int i = 0; i < count; ++i)
    text += std::string(types[random() % std::size(types)]) + " r" + std::to_string(i) + " {\n  id: " +
            std::to_string(i) + "\n  text: the system does thing " + std::to_string(i) +
            ".\n  risk: medium\n  verifymethod: test\n}\n";
  for (int i = 0; i < count / 5; ++i)
    text += "element e" + std::to_string(i) + " {\n  type: simulation\n  docref: tests/" + std::to_string(i) + "\n}\n";
  for (int i = 1; i < count; ++i)
    text += "r" + std::to_string((i - 1) / 3) + " - contains -> r" + std::to_string(i) + "\n";
  for (int i = 0; i < count / 5; ++i)
    text += "e" + std::to_string(i) + " - " + relations[random() % std::size(relations)] + " -> r" +
            std::to_string(random() % static_cast<unsigned>(count)) + "\n";
  return text;
}

// A repository's history: commits on 10 branches that branch from main and merge back.
std::string large_git_graph(int commits, int branches) {
  std::mt19937 random(99);
  std::string text = "gitGraph\n  commit id: \"root\"\n";
  std::vector<int> made(static_cast<std::size_t>(branches), 0);
  int current = 0, count = 1;
  for (int b = 1; b < branches; ++b) text += "  branch feature/b" + std::to_string(b) + "\n  checkout main\n";
  while (count < commits) {
    const int b = static_cast<int>(random() % static_cast<unsigned>(branches));
    if (b != current) {
      text += b == 0 ? "  checkout main\n" : "  checkout feature/b" + std::to_string(b) + "\n";
      current = b;
    }
    const int choice = static_cast<int>(random() % 6);
    if (choice == 0 && current != 0 && made[static_cast<std::size_t>(current)] > 0) {
      text += "  checkout main\n  merge feature/b" + std::to_string(current) + " tag: \"r" + std::to_string(count) + "\"\n";
      current = 0;
    } else {
      text += "  commit" + std::string(choice == 1 ? " type: HIGHLIGHT" : "") + "\n";
      ++made[static_cast<std::size_t>(current)];
    }
    ++count;
  }
  return text;
}

std::string large_timeline(int periods) {
  std::string text = "timeline\n  title Large history\n";
  for (int i = 0; i < periods; ++i) {
    if (i % 10 == 0) text += "  section Decade " + std::to_string(i / 10) + "\n";
    text += "  " + std::to_string(1900 + i) + " : Event one of the year : A second event with a longer text\n";
  }
  return text;
}

std::string large_journey(int tasks) {
  std::string text = "journey\n  title Large journey\n";
  for (int i = 0; i < tasks; ++i) {
    if (i % 10 == 0) text += "  section Stage " + std::to_string(i / 10) + "\n";
    text += "  Step " + std::to_string(i) + " of the way: " + std::to_string(1 + i % 5) + ": Ann, Bo" +
            (i % 3 == 0 ? ", Cy" : "") + "\n";
  }
  return text;
}

// A flow of energy through five stages: 200 flows from sources through three layers of hubs to
// sinks, each node feeding a few of the next stage.
std::string large_sankey(int flows) {
  std::mt19937 random(31);
  const int widths[] = {12, 10, 10, 10, 12};
  std::string text = "sankey-beta\n";
  for (int written = 0; written < flows;) {
    for (int stage = 0; stage + 1 < 5 && written < flows; ++stage, ++written) {
      const int from = static_cast<int>(random() % static_cast<unsigned>(widths[stage]));
      const int to = static_cast<int>(random() % static_cast<unsigned>(widths[stage + 1]));
      text += "Stage " + std::to_string(stage) + " node " + std::to_string(from) + ",Stage " +
              std::to_string(stage + 1) + " node " + std::to_string(to) + "," +
              std::to_string(1 + random() % 500) + "." + std::to_string(random() % 10) + "\n";
    }
  }
  return text;
}

// A budget of 1,000 leaves: 10 divisions of 10 departments of 10 lines each.
std::string large_treemap(int leaves) {
  std::mt19937 random(17);
  std::string text = "treemap-beta\n\"Budget\"\n";
  for (int i = 0; i < leaves; ++i) {
    if (i % 100 == 0) text += "  \"Division " + std::to_string(i / 100) + "\"\n";
    if (i % 10 == 0) text += "    \"Department " + std::to_string(i / 10) + "\"\n";
    text += "      \"Line " + std::to_string(i) + "\": " + std::to_string(1 + random() % 1000) + "\n";
  }
  return text;
}

std::vector<std::pair<std::string, std::string>> large_charts() {
  return {{"gantt_200_tasks", large_gantt(200)},
          {"gitgraph_500_commits_10_branches", large_git_graph(500, 10)},
          {"timeline_100_periods", large_timeline(100)},
          {"journey_100_tasks", large_journey(100)},
          {"sankey_200_flows", large_sankey(200)},
          {"treemap_1000_leaves", large_treemap(1000)}};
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

// A flow as people write them: eight participants, requests answered by replies, activations,
// notes now and then, and loops holding alternatives holding options, three levels deep.
std::string long_sequence(int messages) {
  static const char* const kNames[] = {"Browser", "Gateway", "Auth", "Orders", "Stock",
                                       "Payments", "Queue", "Mailer"};
  std::mt19937 random(11);
  std::string text = "sequenceDiagram\nautonumber\n";
  for (const char* name : kNames) text += std::string("participant ") + name + "\n";
  int written = 0;
  while (written < messages) {
    text += "loop every batch\n";
    text += "  alt stock is there\n";
    for (int i = 0; i < 8 && written < messages; ++i, ++written) {
      const auto from = random() % 8, to = (from + 1 + random() % 7) % 8;
      text += std::string("    ") + kNames[from] + "->>+" + kNames[to] + ": request " + std::to_string(written) + " with some words\n";
      if (++written < messages)
        text += std::string("    ") + kNames[to] + "-->>-" + kNames[from] + ": reply " + std::to_string(written) + "\n";
    }
    text += "  else sold out\n    opt tell the customer\n";
    if (written++ < messages) text += "      Orders->>Mailer: send the apology\n";
    text += "    end\n  end\n";
    text += "  Note over Gateway,Orders: checkpoint " + std::to_string(written) + "\n";
    text += "end\n";
  }
  return text;
}

void RenderSequence(benchmark::State& state, const std::string& text) {
  if (!nimbet::mermaid::sequence::draw(text, {})) state.SkipWithError("the diagram does not draw");
  for (auto _ : state) benchmark::DoNotOptimize(nimbet::mermaid::sequence::draw(text, {}));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')));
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
  if (argc == 3 && std::string_view(argv[1]) == "--write-large") {
    for (const auto& [name, text] : large_charts())
      std::ofstream(std::filesystem::path(argv[2]) / (name + ".mmd"), std::ios::binary) << text;
    return 0;
  }
  const auto diagrams = examples();
  print_example_median(diagrams);
  for (const auto& [name, text] : diagrams)
    benchmark::RegisterBenchmark(("Example/" + name).c_str(), Render, text);
  for (int nodes : {50, 200, 1000})
    benchmark::RegisterBenchmark(("Flowchart/" + std::to_string(nodes) + "_nodes").c_str(), Render,
                                 real_looking_flowchart(nodes))->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("EntityRelationship/30_entities", Render, schema(30))->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Requirement/30_requirements", Render, requirements(30))->Unit(benchmark::kMicrosecond);
  for (int messages : {300, 3000, 30000})
    benchmark::RegisterBenchmark(("Sequence/" + std::to_string(messages) + "_messages").c_str(),
                                 RenderSequence, long_sequence(messages))->Unit(benchmark::kMicrosecond);
  for (const auto& [name, text] : large_charts())
    benchmark::RegisterBenchmark(("Large/" + name).c_str(), Render, text)->Unit(benchmark::kMicrosecond);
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
      {"Hostile/16KiB_er_relationships", filled_to("erDiagram\n", 16'384, "A ||--o{ B : x\nB }|..|{ C : y\n")},
      {"Hostile/16KiB_er_attributes", filled_to("erDiagram\nA {\n", 16'383, "string name PK \"c\"\n") + "}"},
      {"Hostile/16KiB_requirements", [] {
         std::string t = "requirementDiagram\n";
         for (int i = 0; t.size() < 15'900; ++i)
           t += "requirement r" + std::to_string(i) + " {\n}\n" + (i ? "r" + std::to_string(i - 1) + " - traces -> r" + std::to_string(i) + "\n" : "");
         return t;
       }()},
      {"Hostile/16KiB_sequence_messages", filled_to("sequenceDiagram\n", 16'384, "a->>b: m\n")},
      {"Hostile/16KiB_sequence_nesting", [] {
         std::string t = "sequenceDiagram\n";
         while (t.size() < 16'000) t += "loop\nalt\na->>b: x\nelse\nb->>a: y\nend\nend\n";
         return t;
       }()},
      {"Hostile/16KiB_gantt_after_chain", [] {
         std::string t = "gantt\nexcludes weekends\nT :t0, 2024-01-01, 1d\n";
         for (int i = 1; t.size() < 16'000; ++i) t += "T :t" + std::to_string(i) + ", after t" + std::to_string(i - 1) + ", 1d\n";
         return t;
       }()},
      {"Hostile/16KiB_gantt_backward_refs", [] {
         // Each task waits for the next one down: resolving takes one pass per task.
         std::string t = "gantt\n";
         for (int i = 0; i < 600; ++i) t += "T :t" + std::to_string(i) + ", after t" + std::to_string(i + 1) + ", 1d\n";
         return t + "T :t600, 2024-01-01, 1d\n";
       }()},
      {"Hostile/16KiB_gitgraph_commits", filled_to("gitGraph\n", 16'384, "commit\n")},
      {"Hostile/16KiB_gitgraph_branches", [] {
         std::string t = "gitGraph\ncommit\n";
         for (int i = 0; i < 400 && t.size() < 16'000; ++i) t += "branch b" + std::to_string(i) + "\ncommit\n";
         return t;
       }()},
      {"Hostile/16KiB_timeline_events", filled_to("timeline\n2020", 16'384, " : e")},
      {"Hostile/16KiB_journey", filled_to("journey\n", 16'384, "t: 3: a, b\n")},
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
      {"Hostile/16KiB_sankey_chain", [] {
         std::string t = "sankey-beta\n";
         for (int i = 0; t.size() < 16'000; ++i) t += "n" + std::to_string(i) + ",n" + std::to_string(i + 1) + ",1\n";
         return t;
       }()},
      {"Hostile/16KiB_treemap_leaves", filled_to("treemap\n\"s\"\n", 16'384, " \"l\": 1\n")},
  };
  for (const auto& [name, text] : hostile)
    benchmark::RegisterBenchmark(name, Render, text)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

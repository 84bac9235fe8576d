// Time to draw a diagram. Prints first the median time per diagram over the example diagrams
// (each timed on its own, then the median of their medians), then Google Benchmark's figures for
// each example, for generated flowcharts of 50, 200 and 1,000 nodes, a 60-class model, a 40-state
// machine with composites, a 30-table schema and 30 requirements, for one large instance of each
// kind that draws without the graph layout (listed in large_charts()), for a table of hostile
// inputs of at most 16 KiB, each of which must stay well under 100 ms, and for long sequence
// diagrams of 300, 3,000 and 30,000 messages (the longer ones beyond render()'s source cap, drawn
// through the kind's own entry). "--write-large DIR" writes the large charts to DIR as .mmd files
// and "--write-inputs=DIR" the class and state models, to time other renderers on the same text.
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

// A C4 container diagram of `elements` elements: a fifth at the top level, the rest in boundaries
// of sixteen (every other one nested in the one before), each related to the one before it.
std::string large_c4(int elements) {
  const char* const words[] = {"Container", "ContainerDb", "ContainerQueue", "Container_Ext", "Person"};
  std::string text = "C4Container\n  title Large system\n";
  const int top = elements / 5;
  for (int i = 0; i < top; ++i)
    text += std::string("  ") + words[i % 5] + "(e" + std::to_string(i) + ", \"Element " + std::to_string(i) +
            "\", \"Go\", \"Does part " + std::to_string(i) + "\")\n";
  int open = 0;
  for (int i = top; i < elements; ++i) {
    if ((i - top) % 16 == 0) {
      const int b = (i - top) / 16;
      if (open > 0 && b % 2 == 0) {
        for (; open > 0; --open) text += "  }\n";
      }
      text += "  System_Boundary(b" + std::to_string(b) + ", \"Boundary " + std::to_string(b) + "\") {\n";
      ++open;
    }
    text += std::string("    ") + words[i % 4] + "(e" + std::to_string(i) + ", \"Element " + std::to_string(i) +
            "\", \"Go\", \"Does part " + std::to_string(i) + "\")\n";
  }
  for (; open > 0; --open) text += "  }\n";
  for (int i = 1; i < elements; ++i)
    text += "  Rel(e" + std::to_string(i - 1) + ", e" + std::to_string(i) + ", \"Calls\", \"HTTPS\")\n";
  return text;
}

// An architecture of `services` services in groups of ten, each group a chain left to right,
// the groups stacked, with a junction between every two.
std::string large_architecture(int services) {
  const char* const icons[] = {"server", "database", "disk", "internet", "cloud"};
  std::string text = "architecture-beta\n";
  for (int g = 0; g * 10 < services; ++g) text += "  group g" + std::to_string(g) + "(cloud)[Group " + std::to_string(g) + "]\n";
  for (int i = 0; i < services; ++i)
    text += "  service s" + std::to_string(i) + "(" + icons[i % 5] + ")[Service " + std::to_string(i) + "] in g" +
            std::to_string(i / 10) + "\n";
  for (int i = 1; i < services; ++i) {
    if (i % 10 != 0) {
      text += "  s" + std::to_string(i - 1) + ":R --> L:s" + std::to_string(i) + "\n";
    } else {
      text += "  junction j" + std::to_string(i) + "\n";
      text += "  s" + std::to_string(i - 10) + "{group}:B -- T:j" + std::to_string(i) + "\n";
      text += "  j" + std::to_string(i) + ":B -[next]- T:s" + std::to_string(i) + "{group}\n";
    }
  }
  return text;
}

// A mind map of `nodes` nodes: ten branches from the root, each a few levels deep, with the
// assorted shapes and some texts long enough to wrap.
std::string large_mindmap(int nodes) {
  std::mt19937 random(300);
  const char* const shapes[][2] = {{"", ""}, {"[", "]"}, {"(", ")"}, {"((", "))"}, {"{{", "}}"}, {")", "("}};
  std::string text = "mindmap\n  root((Large map))\n";
  int previous = 0;
  for (int i = 0; i < nodes - 1; ++i) {
    // A new branch every 30 nodes; inside one, levels 2 to 4, never deeper than one below the
    // line before.
    const int depth = i % 30 == 0 ? 1 : std::min(previous + 1, 2 + static_cast<int>(random() % 3));
    previous = depth;
    const auto* shape = shapes[random() % std::size(shapes)];
    text += std::string(2 + 2 * depth, ' ') + "n" + std::to_string(i) + shape[0] + "Idea " + std::to_string(i) +
            (i % 7 == 0 ? " with a longer text that wraps" : "") + shape[1] + "\n";
  }
  return text;
}

// A board of `columns` columns of `cards` cards, a third of them with metadata.
std::string large_kanban(int columns, int cards) {
  const char* const priorities[] = {"Very High", "High", "Low", "Very Low"};
  std::string text = "kanban\n";
  for (int c = 0; c < columns; ++c) {
    text += "  col" + std::to_string(c) + "[Column " + std::to_string(c) + "]\n";
    for (int k = 0; k < cards; ++k) {
      text += "    card" + std::to_string(c) + "_" + std::to_string(k) + "[Task " + std::to_string(k) +
              " of the column, described in a sentence]";
      if (k % 3 == 0)
        text += std::string("@{ ticket: T-") + std::to_string(c * cards + k) + ", assigned: 'ann', priority: '" +
                priorities[k % 4] + "' }";
      text += "\n";
    }
  }
  return text;
}

// A file tree of `entries` entries, directories nesting up to five deep.
std::string large_tree_view(int entries) {
  std::string text = "treeView-beta\n";
  for (int i = 0; i < entries; ++i) {
    const int depth = i % 10 < 5 ? i % 5 : 5 - i % 5;
    text += std::string(2 + 2 * depth, ' ') + (i % 4 == 0 ? "\"dir" + std::to_string(i) + "/\"" : "file" + std::to_string(i) + ".cpp") + "\n";
  }
  return text;
}

// A block diagram of `blocks` blocks: composites of twelve on a four-column grid, each with three
// columns of assorted shapes, spans and spaces, and an edge from every fifth block to a later one.
std::string large_block_diagram(int blocks) {
  const char* const shapes[][2] = {{"[\"", "\"]"}, {"(\"", "\")"}, {"[(\"", "\")]"}, {"{{\"", "\"}}"}, {"([\"", "\"])"}};
  std::string text = "block-beta\n  columns 4\n";
  for (int i = 0; i < blocks; ++i) {
    if (i % 12 == 0) text += "  block:group" + std::to_string(i / 12) + (i % 48 == 0 ? ":2" : "") + "\n    columns 3\n";
    const auto* shape = shapes[i % 5];
    text += "    b" + std::to_string(i) + shape[0] + "Part " + std::to_string(i) + shape[1] + (i % 7 == 0 ? ":2" : "") + "\n";
    if (i % 9 == 4) text += "    space\n";
    if (i % 12 == 11 || i + 1 == blocks) text += "  end\n";
  }
  for (int i = 0; i + 3 < blocks; i += 5) text += "  b" + std::to_string(i) + " --> b" + std::to_string(i + 3) + "\n";
  return text;
}

// A fishbone of six categories holding `causes` causes in all, three levels deep.
std::string large_fishbone(int causes) {
  std::string text = "ishikawa-beta\n  Orders arrive late at the customer\n";
  for (int i = 0; i < causes; ++i) {
    if (i % (causes / 6 + 1) == 0) text += "    Category " + std::to_string(i) + "\n";
    const int depth = i % 3;
    text += std::string(static_cast<std::size_t>(6 + 2 * depth), ' ') + "cause number " + std::to_string(i) + " of the delay\n";
  }
  return text;
}

// A packet of `fields` fields of 1 to 24 bits, many crossing row ends.
std::string large_packet(int fields) {
  std::string text = "packet\n  title Large frame\n";
  for (int i = 0; i < fields; ++i)
    text += "  +" + std::to_string(1 + (i * 7) % 24) + ": \"field " + std::to_string(i) + "\"\n";
  return text;
}

// A radar chart of `axes` labelled axes and `curves` curves, half of them keyed by axis.
std::string large_radar(int axes, int curves) {
  std::string text = "radar-beta\n  title Large radar\n";
  for (int i = 0; i < axes; ++i) text += "  axis a" + std::to_string(i) + "[\"Axis " + std::to_string(i) + "\"]\n";
  for (int c = 0; c < curves; ++c) {
    text += "  curve c" + std::to_string(c) + "[\"Curve " + std::to_string(c) + "\"]{";
    for (int i = 0; i < axes; ++i)
      text += (i ? ", " : "") + (c % 2 ? "a" + std::to_string(i) + ": " : std::string()) + std::to_string((i * 7 + c * 3) % 10 + 1);
    text += "}\n";
  }
  return text + "  max 10\n";
}

// A Venn diagram of `sets` sets, every neighbouring pair overlapping, with texts in each region.
std::string large_venn(int sets, int texts_per_region) {
  std::string text = "venn-beta\n  title Large venn\n";
  for (int i = 0; i < sets; ++i) {
    text += "  set S" + std::to_string(i) + "[\"Set " + std::to_string(i) + "\"]:" + std::to_string(10 + i) + "\n";
    for (int t = 0; t < texts_per_region; ++t) text += "    text s" + std::to_string(i) + "_" + std::to_string(t) + "\n";
  }
  for (int i = 1; i < sets; ++i) {
    text += "  union S" + std::to_string(i - 1) + ",S" + std::to_string(i) + ":2\n";
    for (int t = 0; t < texts_per_region; ++t) text += "    text u" + std::to_string(i) + "_" + std::to_string(t) + "\n";
  }
  return text;
}

// An XY chart of `points` values: 500 months of bars with a moving average line over them.
std::string large_xy_chart(int points) {
  std::mt19937 random(500);
  std::string bars, line, categories;
  double level = 100, average = 100;
  for (int i = 0; i < points; ++i) {
    level = std::max(0.0, level + static_cast<double>(random() % 21) - 10);
    average = 0.9 * average + 0.1 * level;
    const char* separator = i == 0 ? "" : ", ";
    categories += separator + std::string("m") + std::to_string(i);
    bars += separator + std::to_string(static_cast<int>(level));
    line += separator + std::to_string(static_cast<int>(average * 10) / 10.0).substr(0, 5);
  }
  return "xychart-beta\n  title \"Large chart\"\n  x-axis \"Month\" [" + categories + "]\n  y-axis \"Level\"\n  bar \"Level\" [" +
         bars + "]\n  line \"Average\" [" + line + "]\n";
}

// A quadrant chart of `points` points, some of them styled.
std::string large_quadrant_chart(int points) {
  std::mt19937 random(200);
  std::string text = "quadrantChart\n  title Large quadrant\n  x-axis Low --> High\n  y-axis Bottom --> Top\n"
                     "  quadrant-1 One\n  quadrant-2 Two\n  quadrant-3 Three\n  quadrant-4 Four\n"
                     "  classDef hot color: #ff3300, radius: 8\n";
  for (int i = 0; i < points; ++i) {
    const auto coordinate = [&] { return "0." + std::to_string(random() % 1000); };
    text += "  Point " + std::to_string(i) + (i % 7 == 0 ? ":::hot" : "") + ": [" + coordinate() + ", " + coordinate() + "]" +
            (i % 11 == 0 ? " radius: 3, stroke-color: #333333, stroke-width: 1px" : "") + "\n";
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
          {"c4_100_elements_in_boundaries", large_c4(100)},
          {"architecture_60_services", large_architecture(60)},
          {"mindmap_300_nodes", large_mindmap(300)},
          {"kanban_8_columns_200_cards", large_kanban(8, 25)},
          {"treeview_500_entries", large_tree_view(500)},
          {"block_200_blocks", large_block_diagram(200)},
          {"ishikawa_300_causes", large_fishbone(300)},
          {"packet_1000_fields", large_packet(1000)},
          {"radar_60_axes_20_curves", large_radar(60, 20)},
          {"venn_12_sets_115_texts", large_venn(12, 5)},
          {"xychart_500_points", large_xy_chart(500)},
          {"quadrant_500_points", large_quadrant_chart(500)},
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
      {"Hostile/16KiB_mindmap_siblings", filled_to("mindmap\nr\n", 16'384, " ab\n")},
      {"Hostile/16KiB_mindmap_stairs", [] {
         std::string t = "mindmap\nr\n";
         for (int i = 0; t.size() < 16'000; ++i) t += std::string(1 + i % 90, ' ') + "s\n";
         return t;
       }()},
      {"Hostile/16KiB_kanban_cards", filled_to("kanban\nc\n", 16'384, " k@{ priority: 'High' }\n")},
      {"Hostile/16KiB_treeview_stairs", [] {
         std::string t = "treeView-beta\n";
         for (int i = 0; t.size() < 16'000; ++i) t += std::string(i % 90, ' ') + "f\n";
         return t;
       }()},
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
      {"Hostile/16KiB_packet", filled_to("packet\n", 16'384, "+1: \"b\"\n")},
      {"Hostile/16KiB_radar_400_axes", [] {
         std::string t = "radar-beta\naxis a0";
         for (int i = 1; i < 400; ++i) t += ", a" + std::to_string(i);
         for (int c = 0; t.size() < 15'000; ++c) {
           t += "\ncurve c" + std::to_string(c) + "{1";
           for (int i = 1; i < 400; ++i) t += ", " + std::to_string(i % 10);
           t += "}";
         }
         return t;
       }()},
      {"Hostile/16KiB_venn_texts", filled_to("venn-beta\nset A\nset B\nset C\nunion A,B,C\n", 16'384,
                                             "  text t[\"a longer caption\"]\n")},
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

// The table of diagram kinds: the word a diagram's first meaningful line begins with, the kind it
// names and the drawing entry of the kinds drawn so far. Adding a kind is one folder src/<kind>/
// and one row here.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"

namespace nimbet::mermaid {

// Each entry takes the whole source (its header line is the first meaningful one, already
// recognised) and returns the SVG document or why it cannot be drawn.
using DrawEntry = tl::expected<std::string, Failure> (*)(std::string_view source,
                                                          const DiagramTheme& theme);

namespace flowchart {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace state {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace class_diagram {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace pie {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace er {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace requirement {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace sequence {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace gitgraph {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace timeline {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace journey {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace gantt {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace c4 {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace architecture {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace mindmap {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace kanban {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace tree_view {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace block {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace ishikawa {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace packet {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace radar {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace venn {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace xychart {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace quadrant {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace sankey {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}
namespace treemap {
tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme);
}

struct DiagramKind {
  std::string_view header;
  Kind kind;
  DrawEntry draw = nullptr;  // none: recognised, not drawn yet
  bool any_case = false;     // the header matches in any case of its letters
};

// A header matches when the line begins with its word, so "stateDiagram-v2" and "xychart-beta"
// find their rows.
inline constexpr DiagramKind kDiagramKinds[] = {
    {"graph", Kind::Flowchart, flowchart::draw},
    {"flowchart", Kind::Flowchart, flowchart::draw},
    {"stateDiagram", Kind::State, state::draw},
    {"sequenceDiagram", Kind::Sequence, sequence::draw},
    {"classDiagram", Kind::Class, class_diagram::draw},
    {"erDiagram", Kind::EntityRelationship, er::draw},
    {"requirementDiagram", Kind::Requirement, requirement::draw},
    {"pie", Kind::Pie, pie::draw},
    {"timeline", Kind::Timeline, timeline::draw},
    {"kanban", Kind::Kanban, kanban::draw},
    {"gantt", Kind::Gantt, gantt::draw},
    {"gitGraph", Kind::GitGraph, gitgraph::draw},
    {"xychart", Kind::XyChart, xychart::draw},
    {"mindmap", Kind::Mindmap, mindmap::draw},
    {"sankey", Kind::Sankey, sankey::draw},
    {"packet", Kind::Packet, packet::draw},
    {"quadrantChart", Kind::QuadrantChart, quadrant::draw},
    {"venn", Kind::Venn, venn::draw},
    {"radar", Kind::Radar, radar::draw},
    {"journey", Kind::Journey, journey::draw},
    {"treeView", Kind::TreeView, tree_view::draw},
    {"ishikawa", Kind::Ishikawa, ishikawa::draw, true},
    {"treemap", Kind::Treemap, treemap::draw},
    {"block", Kind::Block, block::draw},
    {"C4", Kind::C4, c4::draw},
    {"architecture", Kind::Architecture, architecture::draw},
};

}  // namespace nimbet::mermaid

#include "nimbet/mermaid/render.h"

#include <string>

#include "diagrams.h"
#include "source.h"

namespace nimbet::mermaid {
namespace {

// Mermaid itself refuses longer text by default; the preview hands over at most 16 KiB.
constexpr std::size_t kMaxSourceBytes = 50'000;

struct Header {
  std::string_view word;
  Kind kind;
};

// A diagram's first meaningful line begins with one of these words.
constexpr Header kHeaders[] = {
    {"graph", Kind::Flowchart},
    {"flowchart", Kind::Flowchart},
    {"stateDiagram", Kind::State},
    {"sequenceDiagram", Kind::Sequence},
    {"classDiagram", Kind::Class},
    {"erDiagram", Kind::EntityRelationship},
    {"requirementDiagram", Kind::Requirement},
    {"pie", Kind::Pie},
    {"timeline", Kind::Timeline},
    {"kanban", Kind::Kanban},
    {"gantt", Kind::Gantt},
    {"gitGraph", Kind::GitGraph},
    {"xychart", Kind::XyChart},
    {"mindmap", Kind::Mindmap},
    {"sankey", Kind::Sankey},
    {"packet", Kind::Packet},
    {"quadrantChart", Kind::QuadrantChart},
    {"venn", Kind::Venn},
    {"radar", Kind::Radar},
    {"journey", Kind::Journey},
    {"treeView", Kind::TreeView},
    {"ishikawa", Kind::Ishikawa},
    {"treemap", Kind::Treemap},
    {"block", Kind::Block},
    {"C4", Kind::C4},
    {"architecture", Kind::Architecture},
};

}  // namespace

tl::expected<Kind, Error> recognise(std::string_view source) {
  const auto offset = header_offset(source);
  if (!offset) return tl::unexpected(Error::NoDiagram);
  const std::string_view rest = source.substr(*offset);
  for (const auto& header : kHeaders)
    if (rest.starts_with(header.word)) return header.kind;
  return tl::unexpected(Error::UnknownKind);
}

tl::expected<std::string, Failure> render(std::string_view source, const DiagramTheme& theme) {
  if (source.size() > kMaxSourceBytes) return tl::unexpected(Error::TooLarge);
  const auto kind = recognise(source);
  if (!kind) return tl::unexpected(kind.error());
  switch (*kind) {
    case Kind::Flowchart: return draw_flowchart(source, theme);
    case Kind::Pie: return draw_pie(source, theme);
    default: return tl::unexpected(Error::NotSupportedYet);
  }
}

std::string_view describe(Error error) {
  switch (error) {
    case Error::NoDiagram: return "no diagram: the text is empty or only comments";
    case Error::UnknownKind: return "unknown diagram kind";
    case Error::NotSupportedYet: return "this diagram kind is not supported yet";
    case Error::Syntax: return "syntax error in the diagram";
    case Error::TooLarge: return "the diagram is too large";
  }
  return "unknown error";
}

std::string describe(const Failure& failure) {
  std::string message;
  if (failure.line > 0) message = "line " + std::to_string(failure.line) + ": ";
  message += failure.detail.empty() ? std::string(describe(failure.error)) : failure.detail;
  return message;
}

}  // namespace nimbet::mermaid

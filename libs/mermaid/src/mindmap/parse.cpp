// Mind map text: the header "mindmap", then one node per line, nested by indentation. A node is
// its text alone or an id followed by its text in the delimiters of its shape; "::icon(...)" and
// ":::class" lines annotate the node above them.
#include <array>

#include "indent_tree.h"
#include "mindmap/model.h"
#include "text.h"

namespace nimbet::mermaid::mindmap {
namespace {

struct Delimiters {
  std::string_view open, close;
  NodeShape shape;
};

// Longer openings first, so that "((" is not read as "(".
constexpr std::array kDelimiters{
    Delimiters{"((", "))", NodeShape::Circle},  Delimiters{"))", "((", NodeShape::Bang},
    Delimiters{"{{", "}}", NodeShape::Hexagon}, Delimiters{"(", ")", NodeShape::Rounded},
    Delimiters{")", "(", NodeShape::Cloud},     Delimiters{"[", "]", NodeShape::Square},
};

tl::expected<Node, std::string> node_of(std::string_view text) {
  Node node;
  const std::size_t open = text.find_first_of("([{)");
  if (open == std::string_view::npos) {
    node.id = node.text = std::string(text);
    return node;
  }
  const std::string_view rest = text.substr(open);
  for (const auto& d : kDelimiters) {
    if (rest.substr(0, d.open.size()) != d.open) continue;
    if (rest.size() < d.open.size() + d.close.size() || rest.substr(rest.size() - d.close.size()) != d.close)
      return tl::unexpected("a node opened with \"" + std::string(d.open) + "\" must end with \"" +
                            std::string(d.close) + "\"");
    node.id = std::string(trim(text.substr(0, open)));
    node.text = std::string(trim(rest.substr(d.open.size(), rest.size() - d.open.size() - d.close.size())));
    if (node.id.empty()) node.id = node.text;
    node.shape = d.shape;
    return node;
  }
  return tl::unexpected(std::string("unexpected \"") + text[open] + "\"");
}

}  // namespace

tl::expected<Mindmap, Failure> parse(std::string_view source) {
  Mindmap mindmap;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = header->text;
  if (!take_keyword(rest, "mindmap")) return tl::unexpected(reader.failure(*header, "expected \"mindmap\""));
  if (!rest.empty()) return tl::unexpected(reader.failure(*header, "unexpected " + quoted_excerpt(rest) + " after \"mindmap\""));
  IndentTreeBuilder tree(kMaxNodes, kMaxDepth);
  while (const auto line = reader.next()) {
    if (const auto shared = reader.shared_statement(*line, mindmap.accessibility)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    std::string_view text = line->text;
    if (text.starts_with(":::")) {
      if (mindmap.nodes.empty()) return tl::unexpected(reader.failure(*line, "a class needs a node before it"));
      for (const auto& name : comma_list(text.substr(3))) {
        std::string_view names = name;
        while (!names.empty()) {
          const std::size_t space = names.find_first_of(" \t");
          mindmap.nodes.back().classes.emplace_back(names.substr(0, space));
          names = space == std::string_view::npos ? std::string_view{} : trim(names.substr(space));
        }
      }
      continue;
    }
    if (text.starts_with("::icon(")) {
      if (mindmap.nodes.empty()) return tl::unexpected(reader.failure(*line, "an icon needs a node before it"));
      if (!text.ends_with(")")) return tl::unexpected(reader.failure(*line, "an icon ends with \")\""));
      mindmap.nodes.back().icon = std::string(trim(text.substr(7, text.size() - 8)));
      continue;
    }
    auto node = node_of(text);
    if (!node) return tl::unexpected(reader.failure(*line, node.error()));
    const auto index = tree.add(*line);
    if (!index) return tl::unexpected(index.error());
    const IndentItem& item = tree.tree().items[*index];
    if (!item.parent && *index != 0)
      return tl::unexpected(reader.failure(*line, "a mind map has one root: indent " + quoted_excerpt(node->text) +
                                                      " under it"));
    node->line = line->number;
    node->depth = item.depth;
    node->parent = item.parent;
    if (item.parent) mindmap.nodes[*item.parent].children.push_back(*index);
    mindmap.nodes.push_back(std::move(*node));
  }
  if (mindmap.nodes.empty()) return tl::unexpected(Failure{Error::Syntax, header->number, "a mind map needs a root"});
  return mindmap;
}

}  // namespace nimbet::mermaid::mindmap

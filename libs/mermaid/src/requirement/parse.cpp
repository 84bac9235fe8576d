// Requirement diagram text to the model. Definitions run from "type name {" to a "}" line, one
// field per line; keywords and the values of risk and verification are case-insensitive, as in
// Mermaid. Relations, classes and styles are resolved after the last line, because they may name a
// node before its definition.
#include <algorithm>
#include <array>
#include <tuple>

#include "requirement/model.h"
#include "source.h"

namespace nimbet::mermaid::requirement {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The first word of `text` (up to white space, "{" or ":"), and `text` becomes what follows,
// trimmed.
std::string_view take_word(std::string_view& text) {
  std::size_t end = 0;
  while (end < text.size() && !is_space(text[end]) && text[end] != '{' && text[end] != ':') ++end;
  const auto word = text.substr(0, end);
  text = trim(text.substr(end));
  return word;
}

struct TypeWord {
  std::string_view word;
  Type type;
};
constexpr std::array kTypes = {
    TypeWord{"requirement", Type::Requirement},
    TypeWord{"functionalRequirement", Type::Functional},
    TypeWord{"interfaceRequirement", Type::Interface},
    TypeWord{"performanceRequirement", Type::Performance},
    TypeWord{"physicalRequirement", Type::Physical},
    TypeWord{"designConstraint", Type::DesignConstraint},
    TypeWord{"element", Type::Element},
};

constexpr std::array kRelations = {
    std::pair{std::string_view("contains"), RelationType::Contains},
    std::pair{std::string_view("copies"), RelationType::Copies},
    std::pair{std::string_view("derives"), RelationType::Derives},
    std::pair{std::string_view("satisfies"), RelationType::Satisfies},
    std::pair{std::string_view("verifies"), RelationType::Verifies},
    std::pair{std::string_view("refines"), RelationType::Refines},
    std::pair{std::string_view("traces"), RelationType::Traces},
};

// A node's name: quoted, or everything up to "{", "<", ">", "-", "=" or ":::" (so it may hold
// spaces, as in Mermaid). Nothing when there is none.
struct Name {
  std::string text;
  bool quoted = false;
};
std::optional<Name> take_name(std::string_view& text) {
  if (!text.empty() && text.front() == '"') {
    const auto quoted = take_quoted(text);
    if (!quoted || trim(*quoted).empty()) return std::nullopt;
    return Name{std::string(*quoted), true};
  }
  std::size_t end = 0;
  while (end < text.size() && std::string_view("{<>-=").find(text[end]) == std::string_view::npos &&
         !text.substr(end).starts_with(":::"))
    ++end;
  const auto name = trim(text.substr(0, end));
  if (name.empty()) return std::nullopt;
  text = trim(text.substr(end));
  return Name{std::string(name), false};
}

// Names and texts may carry Markdown ("**bold**", "*italic*") whether quoted or not.
Label markdown_label(std::string_view text, double font_size) {
  return parse_label("\"`" + std::string(trim(text)) + "`\"", font_size);
}

// A field's value: a quoted text without its quotes, or the rest of the line.
std::optional<std::string_view> field_value(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '"') {
    const auto quoted = take_quoted(text);
    if (!quoted || !text.empty()) return std::nullopt;
    return *quoted;
  }
  return text;
}

struct PendingRelation {
  std::string source;
  std::string destination;
  RelationType type;
  std::size_t line;
};

class Parser {
 public:
  Parser(std::string_view source, const DiagramTheme& theme) : reader_(source), theme_(theme) {}

  tl::expected<Diagram, Failure> run() {
    const auto header = reader_.next();
    if (!header) return tl::unexpected(Error::NoDiagram);
    std::string_view rest = header->text;
    if (!take_keyword(rest, "requirementDiagram"))
      return tl::unexpected(reader_.failure(*header, "expected \"requirementDiagram\""));
    if (!rest.empty())
      return tl::unexpected(reader_.failure(*header, "unexpected \"" + std::string(rest) + "\" after requirementDiagram"));
    while (auto line = reader_.next()) {
      if (const auto shared = reader_.shared_statement(*line, diagram_.accessibility, &diagram_.title)) {
        if (!*shared) return tl::unexpected(shared->error());
        continue;
      }
      if (auto failed = statement(*line)) return tl::unexpected(std::move(*failed));
    }
    if (auto failed = resolve()) return tl::unexpected(std::move(*failed));
    return std::move(diagram_);
  }

 private:
  std::optional<Failure> statement(const SourceLine& line) {
    std::string_view text = line.text;
    if (take_keyword(text, "direction")) {
      const auto direction = direction_named(text);
      if (!direction) return reader_.failure(line, "unknown direction \"" + std::string(text) + "\"");
      diagram_.direction = *direction;
      return std::nullopt;
    }
    if (take_keyword(text, "classDef")) {
      const auto space = text.find_first_of(" \t");
      if (space == std::string_view::npos) return reader_.failure(line, "classDef without styles");
      const StyleOverrides style = parse_style(trim(text.substr(space)));
      for (auto& name : comma_list(text.substr(0, space))) {
        const bool known = std::any_of(diagram_.class_defs.begin(), diagram_.class_defs.end(),
                                       [&](const auto& def) { return def.first == name; });
        if (!known) diagram_.class_defs.emplace_back(std::move(name), style);
      }
      return std::nullopt;
    }
    if (take_keyword(text, "class")) {
      const auto space = text.find_last_of(" \t");
      if (space == std::string_view::npos) return reader_.failure(line, "class needs names and a class name");
      const std::string name(trim(text.substr(space)));
      for (auto& node : comma_list(text.substr(0, space))) pending_classes_.emplace_back(std::move(node), name, line.number);
      return std::nullopt;
    }
    if (take_keyword(text, "style")) {
      const auto space = text.find_first_of(" \t");
      if (space == std::string_view::npos) return reader_.failure(line, "style without declarations");
      const StyleOverrides style = parse_style(trim(text.substr(space)));
      for (auto& node : comma_list(text.substr(0, space))) pending_styles_.emplace_back(std::move(node), style, line.number);
      return std::nullopt;
    }
    std::string_view after_type = text;
    const auto type_word = take_word(after_type);
    for (const auto& known : kTypes)
      if (equal_ignoring_case(type_word, known.word)) return definition(line, known.type, after_type);
    return relation_or_classes(line, text);
  }

  std::optional<Failure> definition(const SourceLine& line, Type type, std::string_view text) {
    const auto name = take_name(text);
    if (!name) return reader_.failure(line, "expected a name after the type");
    std::vector<std::string> classes;
    if (text.starts_with(":::")) {
      text.remove_prefix(3);
      const auto brace = text.find('{');
      classes = comma_list(text.substr(0, brace));
      text = brace == std::string_view::npos ? std::string_view() : text.substr(brace);
    }
    if (text != "{") return reader_.failure(line, "expected \"{\" at the end of the definition of \"" + name->text + "\"");
    for (const auto& node : diagram_.nodes)
      if (node.name == name->text) return reader_.failure(line, "\"" + name->text + "\" is defined twice");
    if (diagram_.nodes.size() == kMaxNodes) return Failure(Error::TooLarge, line.number);
    Node node;
    node.name = name->text;
    node.type = type;
    node.shown_name = markdown_label(name->text, theme_.font_size);
    node.classes = std::move(classes);
    while (true) {
      const auto field = reader_.next();
      if (!field) return reader_.failure(line, "definition of \"" + name->text + "\" without its closing \"}\"");
      if (field->text == "}") break;
      if (auto failed = field_of(node, *field)) return failed;
    }
    diagram_.nodes.push_back(std::move(node));
    return std::nullopt;
  }

  std::optional<Failure> field_of(Node& node, const SourceLine& line) {
    std::string_view text = line.text;
    const auto key = take_word(text);
    if (text.empty() || text.front() != ':') return reader_.failure(line, "expected \"field: value\", found \"" + std::string(line.text) + "\"");
    const auto value = field_value(text.substr(1));
    if (!value) return reader_.failure(line, "a quoted value must be the whole value");
    auto is = [&](std::string_view word) { return equal_ignoring_case(key, word); };
    const bool element = node.type == Type::Element;
    if (!element && is("id")) {
      node.id = decode_entities(*value);
    } else if (!element && is("text")) {
      node.text = markdown_label(*value, theme_.font_size);
    } else if (!element && is("risk")) {
      if (equal_ignoring_case(*value, "low")) node.risk = Risk::Low;
      else if (equal_ignoring_case(*value, "medium")) node.risk = Risk::Medium;
      else if (equal_ignoring_case(*value, "high")) node.risk = Risk::High;
      else return reader_.failure(line, "unknown risk \"" + std::string(*value) + "\" (low, medium or high)");
    } else if (!element && is("verifymethod")) {
      if (equal_ignoring_case(*value, "analysis")) node.verification = Verification::Analysis;
      else if (equal_ignoring_case(*value, "inspection")) node.verification = Verification::Inspection;
      else if (equal_ignoring_case(*value, "test")) node.verification = Verification::Test;
      else if (equal_ignoring_case(*value, "demonstration")) node.verification = Verification::Demonstration;
      else return reader_.failure(line, "unknown verification method \"" + std::string(*value) + "\"");
    } else if (element && is("type")) {
      node.element_type = decode_entities(*value);
    } else if (element && is("docref")) {
      node.document = decode_entities(*value);
    } else {
      return reader_.failure(line, "unknown field \"" + std::string(key) + "\"" +
                                       (element ? " of an element" : " of a requirement"));
    }
    return std::nullopt;
  }

  // "a - type -> b", "b <- type - a", or "a:::class".
  std::optional<Failure> relation_or_classes(const SourceLine& line, std::string_view text) {
    const auto first = take_name(text);
    if (!first) return reader_.failure(line, "unknown statement \"" + std::string(line.text) + "\"");
    if (text.starts_with(":::")) {
      for (auto& name : comma_list(text.substr(3))) pending_classes_.emplace_back(first->text, std::move(name), line.number);
      return std::nullopt;
    }
    const bool backwards = text.starts_with("<-");
    if (!backwards && !text.starts_with("-"))
      return reader_.failure(line, "unknown statement \"" + std::string(line.text) + "\"");
    text = trim(text.substr(backwards ? 2 : 1));
    std::size_t end = 0;
    while (end < text.size() && text[end] != '-' && !is_space(text[end])) ++end;
    const auto word = text.substr(0, end);
    text = trim(text.substr(end));
    const auto known = std::find_if(kRelations.begin(), kRelations.end(),
                                    [&](const auto& relation) { return equal_ignoring_case(relation.first, word); });
    if (known == kRelations.end()) return reader_.failure(line, "unknown relation \"" + std::string(word) + "\"");
    const std::string_view arrow = backwards ? "-" : "->";
    if (!text.starts_with(arrow) || (backwards && text.starts_with("->")))
      return reader_.failure(line, "expected \"" + std::string(arrow) + "\" after \"" + std::string(word) + "\"");
    text = trim(text.substr(arrow.size()));
    const auto second = take_name(text);
    if (!second || !text.empty()) return reader_.failure(line, "expected one name after the arrow");
    if (pending_relations_.size() == kMaxRelations) return Failure(Error::TooLarge, line.number);
    pending_relations_.push_back(backwards ? PendingRelation{second->text, first->text, known->second, line.number}
                                           : PendingRelation{first->text, second->text, known->second, line.number});
    return std::nullopt;
  }

  std::optional<std::size_t> find(std::string_view name) const {
    for (std::size_t i = 0; i < diagram_.nodes.size(); ++i)
      if (diagram_.nodes[i].name == name) return i;
    return std::nullopt;
  }

  std::optional<Failure> resolve() {
    for (const auto& pending : pending_relations_) {
      const auto source = find(pending.source);
      const auto destination = find(pending.destination);
      if (!source || !destination)
        return Failure(Error::Syntax, pending.line,
                       "no requirement or element named \"" + (source ? pending.destination : pending.source) + "\"");
      diagram_.relations.push_back(Relation{*source, *destination, pending.type});
    }
    // Mermaid ignores classes and styles of names never defined; so do we.
    for (auto& [name, class_name, line] : pending_classes_)
      if (const auto node = find(name)) diagram_.nodes[*node].classes.push_back(std::move(class_name));
    for (auto& [name, style, line] : pending_styles_)
      if (const auto node = find(name)) diagram_.nodes[*node].style.apply(style);
    return std::nullopt;
  }

  StatementReader reader_;
  const DiagramTheme& theme_;
  Diagram diagram_;
  std::vector<PendingRelation> pending_relations_;
  std::vector<std::tuple<std::string, std::string, std::size_t>> pending_classes_;
  std::vector<std::tuple<std::string, StyleOverrides, std::size_t>> pending_styles_;
};

}  // namespace

std::string_view type_caption(Type type) {
  switch (type) {
    case Type::Requirement: return "Requirement";
    case Type::Functional: return "Functional Requirement";
    case Type::Interface: return "Interface Requirement";
    case Type::Performance: return "Performance Requirement";
    case Type::Physical: return "Physical Requirement";
    case Type::DesignConstraint: return "Design Constraint";
    case Type::Element: return "Element";
  }
  return "Requirement";
}

std::string_view relation_word(RelationType type) {
  for (const auto& [word, known] : kRelations)
    if (known == type) return word;
  return "contains";
}

tl::expected<Diagram, Failure> parse(std::string_view source, const DiagramTheme& theme) {
  return Parser(source, theme).run();
}

}  // namespace nimbet::mermaid::requirement

// C4 text: a header naming the diagram's level, then one call per line, "Name(arguments)",
// arguments separated by commas, quoted or bare, positional or "$name=value"; boundaries and
// deployment nodes open a block with "{" (on their line or the next) closed by "}".
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "c4/model.h"
#include "style.h"
#include "text.h"

namespace nimbet::mermaid::c4 {
namespace {

// Bounds the work on one call's arguments, well above the seven that any call takes.
constexpr std::size_t kMaxArguments = 16;

struct Argument {
  std::string key;     // "" for a positional argument
  std::string value;
};

struct Call {
  std::string_view name;
  std::vector<Argument> arguments;
  bool opens_block = false;
};

// "Name(a, "b, c", $key="v") {" -> the call; nothing when the line is not of that form.
std::optional<Call> read_call(std::string_view text) {
  Call call;
  std::size_t at = 0;
  while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
  if (at == 0) return std::nullopt;
  call.name = text.substr(0, at);
  std::string_view rest = trim(text.substr(at));
  if (rest.empty() || rest.front() != '(') return std::nullopt;
  rest.remove_prefix(1);
  // The list ends at the first ")" outside quotes.
  bool quoted = false;
  std::size_t close = std::string_view::npos;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '"') quoted = !quoted;
    else if (rest[i] == ')' && !quoted) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view list = rest.substr(0, close);
  const std::string_view after = trim(rest.substr(close + 1));
  if (after == "{") call.opens_block = true;
  else if (!after.empty()) return std::nullopt;
  while (true) {
    std::size_t end = 0;
    quoted = false;
    while (end < list.size() && (quoted || list[end] != ',')) {
      if (list[end] == '"') quoted = !quoted;
      ++end;
    }
    std::string_view item = trim(list.substr(0, end));
    Argument argument;
    if (!item.empty() && item.front() == '$') {
      const std::size_t equals = item.find('=');
      if (equals == std::string_view::npos) return std::nullopt;
      argument.key = std::string(trim(item.substr(1, equals - 1)));
      item = trim(item.substr(equals + 1));
    }
    if (!item.empty() && item.front() == '"') {
      std::string_view copy = item;
      const auto inner = take_quoted(copy);
      if (!inner) return std::nullopt;
      item = *inner;
    }
    argument.value = std::string(trim(item));
    if (call.arguments.size() == kMaxArguments) return std::nullopt;
    call.arguments.push_back(std::move(argument));
    if (end >= list.size()) break;
    list.remove_prefix(end + 1);
  }
  // "()" holds no arguments rather than one empty one.
  if (call.arguments.size() == 1 && call.arguments[0].key.empty() && call.arguments[0].value.empty())
    call.arguments.clear();
  return call;
}

// The fields a call fills, by position; "$name=" sets a field by its name wherever it stands.
std::map<std::string, std::string> fields_of(const Call& call, std::initializer_list<std::string_view> positions) {
  std::map<std::string, std::string> fields;
  std::size_t position = 0;
  for (const auto& argument : call.arguments) {
    if (!argument.key.empty()) {
      fields[argument.key] = argument.value;
      continue;
    }
    if (position < positions.size()) fields[std::string(positions.begin()[position])] = argument.value;
    ++position;
  }
  return fields;
}

struct ElementWord {
  std::string_view name;
  Family family;
  Form form;
  bool external;
};

constexpr ElementWord kElementWords[] = {
    {"Person", Family::Person, Form::Box, false},
    {"Person_Ext", Family::Person, Form::Box, true},
    {"System", Family::System, Form::Box, false},
    {"SystemDb", Family::System, Form::Database, false},
    {"SystemQueue", Family::System, Form::Queue, false},
    {"System_Ext", Family::System, Form::Box, true},
    {"SystemDb_Ext", Family::System, Form::Database, true},
    {"SystemQueue_Ext", Family::System, Form::Queue, true},
    {"Container", Family::Container, Form::Box, false},
    {"ContainerDb", Family::Container, Form::Database, false},
    {"ContainerQueue", Family::Container, Form::Queue, false},
    {"Container_Ext", Family::Container, Form::Box, true},
    {"ContainerDb_Ext", Family::Container, Form::Database, true},
    {"ContainerQueue_Ext", Family::Container, Form::Queue, true},
    {"Component", Family::Component, Form::Box, false},
    {"ComponentDb", Family::Component, Form::Database, false},
    {"ComponentQueue", Family::Component, Form::Queue, false},
    {"Component_Ext", Family::Component, Form::Box, true},
    {"ComponentDb_Ext", Family::Component, Form::Database, true},
    {"ComponentQueue_Ext", Family::Component, Form::Queue, true},
};

struct BoundaryWord {
  std::string_view name;
  BoundaryKind kind;
};

constexpr BoundaryWord kBoundaryWords[] = {
    {"Enterprise_Boundary", BoundaryKind::Enterprise}, {"System_Boundary", BoundaryKind::System},
    {"Container_Boundary", BoundaryKind::Container},   {"Boundary", BoundaryKind::Generic},
    {"Deployment_Node", BoundaryKind::Node},           {"Node", BoundaryKind::Node},
    {"Node_L", BoundaryKind::NodeLeft},                {"Node_R", BoundaryKind::NodeRight},
};

struct RelWord {
  std::string_view name;
  RelKind kind;
};

constexpr RelWord kRelWords[] = {
    {"Rel", RelKind::Rel},       {"BiRel", RelKind::BiRel},     {"Rel_U", RelKind::Up},
    {"Rel_Up", RelKind::Up},     {"Rel_D", RelKind::Down},      {"Rel_Down", RelKind::Down},
    {"Rel_L", RelKind::Left},    {"Rel_Left", RelKind::Left},   {"Rel_R", RelKind::Right},
    {"Rel_Right", RelKind::Right}, {"Rel_Back", RelKind::Back}, {"RelIndex", RelKind::Rel},
};

std::optional<Variant> variant_named(std::string_view word) {
  if (word == "C4Context") return Variant::Context;
  if (word == "C4Container") return Variant::Container;
  if (word == "C4Component") return Variant::Component;
  if (word == "C4Dynamic") return Variant::Dynamic;
  if (word == "C4Deployment") return Variant::Deployment;
  return std::nullopt;
}

// Mermaid reads offsets with parseInt: the leading integer, else 0.
double leading_integer(std::string_view text) {
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() ? value : 0;
}

std::optional<std::size_t> positive_count(std::string_view text) {
  std::size_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || value == 0) return std::nullopt;
  return std::min(value, kMaxPerRow);
}

std::optional<Color> colour_field(const std::map<std::string, std::string>& fields, const std::string& key) {
  const auto found = fields.find(key);
  if (found == fields.end() || found->second.empty()) return std::nullopt;
  return parse_css_color(found->second);
}

std::string field(const std::map<std::string, std::string>& fields, const std::string& key) {
  const auto found = fields.find(key);
  return found == fields.end() ? std::string() : found->second;
}

// A relationship as written, its ends resolved once every element is known.
struct PendingRel {
  Rel rel;
  std::string from;
  std::string to;
  std::size_t line = 0;
};

struct PendingRelStyle {
  std::string from;
  std::string to;
  std::map<std::string, std::string> fields;
};

}  // namespace

tl::expected<Diagram, Failure> parse(std::string_view source) {
  Diagram diagram;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  {
    std::string_view rest = header->text;
    std::size_t word = 0;
    while (word < rest.size() && !std::isspace(static_cast<unsigned char>(rest[word]))) ++word;
    const auto variant = variant_named(rest.substr(0, word));
    if (!variant || !trim(rest.substr(word)).empty())
      return tl::unexpected(reader.failure(*header, "expected C4Context, C4Container, C4Component, C4Dynamic or C4Deployment"));
    diagram.variant = *variant;
  }
  std::vector<std::size_t> open;             // boundaries whose blocks are open, innermost last
  // A boundary whose "{" is on the next line, or kNone. (An optional here trips GCC's
  // maybe-uninitialized analysis at -O2.)
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t awaiting_brace = kNone;
  std::vector<PendingRel> pending;
  std::vector<std::pair<std::string, Colours>> element_styles;
  std::vector<PendingRelStyle> rel_styles;
  const auto current = [&]() -> std::optional<std::size_t> {
    if (open.empty()) return std::nullopt;
    return open.back();
  };

  while (const auto line = reader.next()) {
    std::string_view text = line->text;
    if (awaiting_brace != kNone) {
      if (text == "{") {
        open.push_back(awaiting_brace);
        awaiting_brace = kNone;
        continue;
      }
      return tl::unexpected(reader.failure(*line, "expected \"{\" to open boundary \"" +
                                                      diagram.boundaries[awaiting_brace].id + "\""));
    }
    if (const auto shared = reader.shared_statement(*line, diagram.accessibility, &diagram.title)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    // "}" closes a block; several may share a line.
    if (text.find_first_not_of("} \t") == std::string_view::npos) {
      for (const char c : text) {
        if (c != '}') continue;
        if (open.empty()) return tl::unexpected(reader.failure(*line, "\"}\" closes no boundary"));
        open.pop_back();
      }
      continue;
    }
    {
      std::string_view rest = text;
      if (take_keyword(rest, "direction") && direction_named(rest)) continue;  // read, as Mermaid does, and unused
    }
    const auto call = read_call(text);
    if (!call) return tl::unexpected(reader.failure(*line, "expected a C4 statement, found " + quoted_excerpt(text)));

    const auto element_word = std::find_if(std::begin(kElementWords), std::end(kElementWords),
                                           [&](const ElementWord& w) { return w.name == call->name; });
    const auto boundary_word = std::find_if(std::begin(kBoundaryWords), std::end(kBoundaryWords),
                                            [&](const BoundaryWord& w) { return w.name == call->name; });
    const auto rel_word = std::find_if(std::begin(kRelWords), std::end(kRelWords),
                                       [&](const RelWord& w) { return w.name == call->name; });
    if (call->opens_block && boundary_word == std::end(kBoundaryWords))
      return tl::unexpected(reader.failure(*line, "only boundaries and nodes open a block with \"{\""));

    if (element_word != std::end(kElementWords)) {
      const bool technical = element_word->family == Family::Container || element_word->family == Family::Component;
      const auto fields = technical ? fields_of(*call, {"alias", "label", "techn", "descr", "sprite", "tags", "link"})
                                    : fields_of(*call, {"alias", "label", "descr", "sprite", "tags", "link"});
      const std::string id = field(fields, "alias");
      if (id.empty()) return tl::unexpected(reader.failure(*line, std::string(call->name) + " needs an alias"));
      auto known = std::find_if(diagram.elements.begin(), diagram.elements.end(), [&](const Element& e) { return e.id == id; });
      if (known == diagram.elements.end()) {
        if (diagram.elements.size() == kMaxElements)
          return tl::unexpected(Failure{Error::TooLarge, line->number, "too many elements"});
        diagram.elements.emplace_back();
        known = diagram.elements.end() - 1;
        known->id = id;
        known->boundary = current();
      }
      known->family = element_word->family;
      known->form = element_word->form;
      known->external = element_word->external;
      known->label = field(fields, "label");
      known->technology = field(fields, "techn");
      known->description = field(fields, "descr");
      continue;
    }

    if (boundary_word != std::end(kBoundaryWords)) {
      const bool node = boundary_word->kind == BoundaryKind::Node || boundary_word->kind == BoundaryKind::NodeLeft ||
                        boundary_word->kind == BoundaryKind::NodeRight;
      std::map<std::string, std::string> fields;
      std::string type;
      switch (boundary_word->kind) {
        case BoundaryKind::Enterprise: fields = fields_of(*call, {"alias", "label", "tags", "link"}); type = "ENTERPRISE"; break;
        case BoundaryKind::System: fields = fields_of(*call, {"alias", "label", "tags", "link"}); type = "SYSTEM"; break;
        case BoundaryKind::Container: fields = fields_of(*call, {"alias", "label", "tags", "link"}); type = "CONTAINER"; break;
        case BoundaryKind::Generic: fields = fields_of(*call, {"alias", "label", "type", "tags", "link"}); type = "system"; break;
        default: fields = fields_of(*call, {"alias", "label", "type", "descr", "sprite", "tags", "link"}); type = "node"; break;
      }
      if (const auto given = fields.find("type"); given != fields.end() && !given->second.empty()) type = given->second;
      Boundary boundary;
      boundary.id = field(fields, "alias");
      if (boundary.id.empty()) return tl::unexpected(reader.failure(*line, std::string(call->name) + " needs an alias"));
      boundary.kind = boundary_word->kind;
      boundary.label = field(fields, "label");
      boundary.type = type;
      if (node) boundary.description = field(fields, "descr");
      boundary.parent = current();
      if (diagram.boundaries.size() == kMaxBoundaries)
        return tl::unexpected(Failure{Error::TooLarge, line->number, "too many boundaries"});
      if (open.size() == kMaxNesting)
        return tl::unexpected(Failure{Error::TooLarge, line->number, "boundaries nested too deep"});
      diagram.boundaries.push_back(std::move(boundary));
      if (call->opens_block) open.push_back(diagram.boundaries.size() - 1);
      else awaiting_brace = diagram.boundaries.size() - 1;
      continue;
    }

    if (rel_word != std::end(kRelWords)) {
      Call args = *call;
      // RelIndex's first argument is an index; the numbers follow the order written instead.
      if (call->name == "RelIndex" && !args.arguments.empty() && args.arguments.front().key.empty())
        args.arguments.erase(args.arguments.begin());
      const auto fields = fields_of(args, {"from", "to", "label", "techn", "descr", "sprite", "tags", "link"});
      PendingRel rel;
      rel.rel.kind = rel_word->kind;
      rel.from = field(fields, "from");
      rel.to = field(fields, "to");
      rel.rel.label = field(fields, "label");
      rel.rel.technology = field(fields, "techn");
      rel.rel.description = field(fields, "descr");
      rel.line = line->number;
      if (rel.from.empty() || rel.to.empty())
        return tl::unexpected(reader.failure(*line, std::string(call->name) + " needs two ends"));
      // A second relationship between the same two ends replaces the first, as in Mermaid.
      const auto same = std::find_if(pending.begin(), pending.end(),
                                     [&](const PendingRel& p) { return p.from == rel.from && p.to == rel.to; });
      if (same != pending.end()) {
        *same = std::move(rel);
        continue;
      }
      if (pending.size() == kMaxRels) return tl::unexpected(Failure{Error::TooLarge, line->number, "too many relationships"});
      pending.push_back(std::move(rel));
      continue;
    }

    if (call->name == "UpdateElementStyle") {
      const auto fields = fields_of(*call, {"alias", "bgColor", "fontColor", "borderColor"});
      element_styles.emplace_back(field(fields, "alias"),
                                  Colours{colour_field(fields, "bgColor"), colour_field(fields, "fontColor"),
                                          colour_field(fields, "borderColor")});
      continue;
    }
    if (call->name == "UpdateRelStyle") {
      const auto fields = fields_of(*call, {"from", "to", "textColor", "lineColor", "offsetX", "offsetY"});
      rel_styles.push_back({field(fields, "from"), field(fields, "to"), fields});
      continue;
    }
    if (call->name == "UpdateLayoutConfig") {
      const auto fields = fields_of(*call, {"c4ShapeInRow", "c4BoundaryInRow"});
      if (const auto n = positive_count(field(fields, "c4ShapeInRow"))) diagram.shapes_in_row = *n;
      if (const auto n = positive_count(field(fields, "c4BoundaryInRow"))) diagram.boundaries_in_row = *n;
      continue;
    }
    return tl::unexpected(reader.failure(*line, "unknown C4 statement \"" + std::string(call->name) + "\""));
  }
  if (awaiting_brace != kNone)
    return tl::unexpected(Failure{Error::Syntax, 0, "boundary \"" + diagram.boundaries[awaiting_brace].id + "\" has no block"});
  if (!open.empty()) return tl::unexpected(Failure{Error::Syntax, 0, "boundary \"" + diagram.boundaries[open.back()].id + "\" is not closed"});

  const auto find_end = [&](const std::string& id) -> std::optional<End> {
    for (std::size_t i = 0; i < diagram.elements.size(); ++i)
      if (diagram.elements[i].id == id) return End{false, i};
    for (std::size_t i = 0; i < diagram.boundaries.size(); ++i)
      if (diagram.boundaries[i].id == id) return End{true, i};
    return std::nullopt;
  };
  for (auto& p : pending) {
    const auto from = find_end(p.from);
    const auto to = find_end(p.to);
    if (!from || !to)
      return tl::unexpected(Failure{Error::Syntax, p.line, "unknown element \"" + (from ? p.to : p.from) + "\""});
    p.rel.from = *from;
    p.rel.to = *to;
  }
  // Styles name elements and relationships that may be written after them; names that match
  // nothing change nothing, as in Mermaid.
  for (const auto& [id, colours] : element_styles) {
    const auto end = find_end(id);
    if (!end) continue;
    Colours& target = end->boundary ? diagram.boundaries[end->index].colours : diagram.elements[end->index].colours;
    if (colours.fill) target.fill = colours.fill;
    if (colours.text) target.text = colours.text;
    if (colours.border) target.border = colours.border;
  }
  for (const auto& style : rel_styles) {
    for (auto& p : pending) {
      if (p.from != style.from || p.to != style.to) continue;
      if (const auto c = colour_field(style.fields, "textColor")) p.rel.text_colour = c;
      if (const auto c = colour_field(style.fields, "lineColor")) p.rel.line_colour = c;
      if (const auto found = style.fields.find("offsetX"); found != style.fields.end()) p.rel.offset_x = leading_integer(found->second);
      if (const auto found = style.fields.find("offsetY"); found != style.fields.end()) p.rel.offset_y = leading_integer(found->second);
    }
  }
  for (auto& p : pending) diagram.rels.push_back(std::move(p.rel));
  return diagram;
}

}  // namespace nimbet::mermaid::c4

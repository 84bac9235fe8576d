// Class diagram text to the model, one statement per line; a class body's lines are members until
// its closing brace. Classes may be used before they are declared and are made at first mention.
#include <algorithm>
#include <map>

#include "class_diagram/model.h"
#include "source.h"

namespace nimbet::mermaid::class_diagram {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }
bool is_name_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || u >= 0x80;
}

// A class name: letters, digits, "_", "-", "." (not starting an arrow), or anything between
// backticks. Generics ("~T~") written right after it stay with it.
struct Name {
  std::string_view id;
  std::string_view generics;  // inside the outer tildes, as written
};

std::optional<Name> take_name(std::string_view& text) {
  Name name;
  if (text.starts_with("`")) {
    const auto close = text.find('`', 1);
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    name.id = text.substr(1, close - 1);
    text = text.substr(close + 1);
  } else {
    std::size_t end = 0;
    while (end < text.size() && is_name_byte(text[end])) {
      // "--" and ".." begin a relation.
      if ((text[end] == '-' || text[end] == '.') && end + 1 < text.size() &&
          (text[end + 1] == '-' || text[end + 1] == '.'))
        break;
      ++end;
    }
    // A trailing "-" or "." belongs to what follows (an arrow such as "-->").
    while (end > 0 && (text[end - 1] == '-' || text[end - 1] == '.')) --end;
    if (end == 0) return std::nullopt;
    name.id = text.substr(0, end);
    text = text.substr(end);
  }
  if (text.starts_with("~")) {
    // To the last tilde before white space, a bracket, a brace, a colon or a quote.
    std::size_t end = 1, last = 0;
    while (end < text.size() && !is_space(text[end]) && text[end] != '{' && text[end] != '[' &&
           text[end] != ':' && text[end] != '"') {
      if (text[end] == '~') last = end;
      ++end;
    }
    // Generics may hold ", " between their parameters: go on over it while tildes follow.
    while (last > 0 && end < text.size() && is_space(text[end])) {
      std::size_t next = end;
      while (next < text.size() && is_space(text[next])) ++next;
      std::size_t scan = next, found = 0;
      while (scan < text.size() && !is_space(text[scan]) && text[scan] != '{' && text[scan] != '[' &&
             text[scan] != ':' && text[scan] != '"') {
        if (text[scan] == '~') found = scan;
        ++scan;
      }
      if (found == 0 || text.substr(1, end - 1).back() != ',') break;
      last = found;
      end = scan;
    }
    if (last == 0) return std::nullopt;
    name.generics = text.substr(1, last - 1);
    text = text.substr(last + 1);
  }
  text = trim(text);
  return name;
}

std::optional<std::string_view> take_class_suffix(std::string_view& text) {
  if (!text.starts_with(":::")) return std::nullopt;
  text.remove_prefix(3);
  std::size_t end = 0;
  while (end < text.size() && !is_space(text[end]) && text[end] != '{' && text[end] != '"' &&
         text[end] != '-' && text[end] != '.' && text[end] != '<' && text[end] != '*' &&
         text[end] != '(' && text[end] != ':')
    ++end;
  const std::string_view name = text.substr(0, end);
  text = trim(text.substr(end));
  return name;
}

struct Arrow {
  End start = End::None;
  End end = End::None;
  bool dashed = false;
};

// The relation's token at the start of `text`.
std::optional<Arrow> take_arrow(std::string_view& text) {
  Arrow arrow;
  std::string_view rest = text;
  if (rest.starts_with("<|")) {
    arrow.start = End::Triangle;
    rest.remove_prefix(2);
  } else if (rest.starts_with("()")) {
    arrow.start = End::Lollipop;
    rest.remove_prefix(2);
  } else if (rest.starts_with("*")) {
    arrow.start = End::FilledDiamond;
    rest.remove_prefix(1);
  } else if (rest.starts_with("o")) {
    arrow.start = End::HollowDiamond;
    rest.remove_prefix(1);
  } else if (rest.starts_with("<")) {
    arrow.start = End::Arrow;
    rest.remove_prefix(1);
  }
  if (rest.starts_with("--")) {
    arrow.dashed = false;
  } else if (rest.starts_with("..")) {
    arrow.dashed = true;
  } else {
    return std::nullopt;
  }
  rest.remove_prefix(2);
  if (rest.starts_with("|>")) {
    arrow.end = End::Triangle;
    rest.remove_prefix(2);
  } else if (rest.starts_with("()")) {
    arrow.end = End::Lollipop;
    rest.remove_prefix(2);
  } else if (rest.starts_with("*")) {
    arrow.end = End::FilledDiamond;
    rest.remove_prefix(1);
  } else if (rest.starts_with(">")) {
    arrow.end = End::Arrow;
    rest.remove_prefix(1);
  } else if (rest.starts_with("o") && (rest.size() == 1 || is_space(rest[1]) || rest[1] == '"')) {
    arrow.end = End::HollowDiamond;
    rest.remove_prefix(1);
  }
  text = trim(rest);
  return arrow;
}

struct OpenBody {
  std::size_t cls;
  std::size_t line;
};
struct OpenSpace {
  std::size_t space;
  std::size_t line;
};

class Parser {
 public:
  Parser(std::string_view source, const DiagramTheme& theme) : reader_(source), theme_(theme) {}

  tl::expected<ClassDiagram, Failure> run() {
    const auto header = reader_.next();
    if (!header) return tl::unexpected(Error::NoDiagram);
    {
      std::string_view text = header->text;
      if (!take_keyword(text, "classDiagram") && !take_keyword(text, "classDiagram-v2"))
        return tl::unexpected(StatementReader::failure(*header, "unknown header"));
      if (!text.empty() && text != ";") return tl::unexpected(StatementReader::failure(*header, "text after the header"));
    }
    Accessibility accessibility;
    while (const auto line = reader_.next()) {
      if (body_) {
        if (auto failed = body_line(*line); failed) return tl::unexpected(*failed);
        continue;
      }
      if (const auto shared = reader_.shared_statement(*line, accessibility)) {
        if (!*shared) return tl::unexpected(shared->error());
        continue;
      }
      if (auto failed = statement(*line); failed) return tl::unexpected(*failed);
    }
    if (body_)
      return tl::unexpected(Failure{Error::Syntax, body_->line,
                                    "unclosed class " + quoted_excerpt(diagram_.classes[body_->cls].id)});
    if (!spaces_.empty())
      return tl::unexpected(Failure{Error::Syntax, spaces_.back().line,
                                    "unclosed namespace " + quoted_excerpt(diagram_.namespaces[spaces_.back().space].id)});
    for (const auto& [id, name] : pending_classes_)
      if (const auto found = diagram_.find(id)) diagram_.classes[*found].classes.push_back(name);
    for (const auto& [id, style] : pending_styles_)
      if (const auto found = diagram_.find(id)) diagram_.classes[*found].style.apply(style);
    diagram_.accessible_title = std::move(accessibility.title);
    diagram_.accessible_description = std::move(accessibility.description);
    return std::move(diagram_);
  }

 private:
  using Result = std::optional<Failure>;

  static Failure fail(const SourceLine& line, std::string what) { return StatementReader::failure(line, std::move(what)); }
  static Failure too_large(const SourceLine& line, std::string what) {
    return Failure{Error::TooLarge, line.number, std::move(what)};
  }

  tl::expected<std::size_t, Failure> mention(const SourceLine& line, const Name& name) {
    const auto found = index_.find(name.id);
    if (found != index_.end()) {
      Class& known = diagram_.classes[found->second];
      if (!name.generics.empty() && !has_label_[found->second])
        known.name = plain_label(decode_entities(std::string(name.id) + "<" + shown_generics(name.generics) + ">"));
      return found->second;
    }
    if (diagram_.classes.size() >= kMaxClasses)
      return tl::unexpected(too_large(line, "more than " + std::to_string(kMaxClasses) + " classes"));
    Class cls;
    cls.id = std::string(name.id);
    std::string shown(name.id);
    if (!name.generics.empty()) shown += "<" + shown_generics(name.generics) + ">";
    cls.name = plain_label(decode_entities(shown));
    if (!spaces_.empty()) cls.space = spaces_.back().space;
    diagram_.classes.push_back(std::move(cls));
    has_label_.push_back(false);
    index_.emplace(std::string(name.id), diagram_.classes.size() - 1);
    return diagram_.classes.size() - 1;
  }

  Result add_member(const SourceLine& line, std::size_t cls, std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    if (text.starts_with("<<")) {
      const auto close = text.find(">>");
      if (close == std::string_view::npos) return fail(line, "unclosed \"<<\"");
      diagram_.classes[cls].annotations.emplace_back(trim(text.substr(2, close - 2)));
      if (!trim(text.substr(close + 2)).empty()) return fail(line, "text after an annotation");
      return std::nullopt;
    }
    if (++members_ > kMaxMembers)
      return too_large(line, "more than " + std::to_string(kMaxMembers) + " members");
    Member member = parse_member(text);
    auto& target = member.method ? diagram_.classes[cls].methods : diagram_.classes[cls].fields;
    target.push_back(std::move(member));
    return std::nullopt;
  }

  Result body_line(const SourceLine& line) {
    std::string_view text = line.text;
    if (text == "}") {
      body_.reset();
      return std::nullopt;
    }
    // "member }" closes the body after its last member.
    if (text.ends_with("}") && text.find('{') == std::string_view::npos) {
      const std::size_t cls = body_->cls;
      body_.reset();
      return add_member(line, cls, text.substr(0, text.size() - 1));
    }
    return add_member(line, body_->cls, text);
  }

  Result statement(const SourceLine& line) {
    std::string_view text = line.text;
    while (!text.empty() && text.back() == ';') text = trim(text.substr(0, text.size() - 1));
    if (text.empty()) return std::nullopt;
    std::string_view rest = text;
    if (take_keyword(rest, "direction")) {
      const auto direction = direction_named(rest);
      if (!direction) return fail(line, "unknown direction " + quoted_excerpt(rest));
      diagram_.direction = *direction;
      return std::nullopt;
    }
    if (take_keyword(rest, "classDef")) return class_def(line, rest);
    if (take_keyword(rest, "cssClass")) return css_class(line, rest);
    if (take_keyword(rest, "style")) return style_statement(line, rest);
    // Links and callbacks do nothing in a still picture; they are read and dropped.
    if (take_keyword(rest, "click") || take_keyword(rest, "link") || take_keyword(rest, "callback"))
      return std::nullopt;
    if (take_keyword(rest, "note")) return note(line, rest);
    if (take_keyword(rest, "namespace")) return namespace_statement(line, rest);
    if (take_keyword(rest, "class")) return class_statement(line, rest);
    if (text == "}") {
      if (spaces_.empty()) return fail(line, "\"}\" without an open class or namespace");
      spaces_.pop_back();
      return std::nullopt;
    }
    if (text.starts_with("<<")) {
      const auto close = text.find(">>");
      if (close == std::string_view::npos) return fail(line, "unclosed \"<<\"");
      const std::string annotation(trim(text.substr(2, close - 2)));
      rest = trim(text.substr(close + 2));
      const auto name = take_name(rest);
      if (!name || !rest.empty()) return fail(line, "an annotation line names one class");
      const auto cls = mention(line, *name);
      if (!cls) return cls.error();
      diagram_.classes[*cls].annotations.push_back(annotation);
      return std::nullopt;
    }
    return relation_or_member(line, text);
  }

  Result class_def(const SourceLine& line, std::string_view rest) {
    const auto space = std::find_if(rest.begin(), rest.end(), [](char c) { return is_space(c); });
    const auto split = static_cast<std::size_t>(space - rest.begin());
    if (split == 0) return fail(line, "\"classDef\" needs a name");
    const StyleOverrides style = parse_style(trim(rest.substr(split)));
    std::string_view list = rest.substr(0, split);
    while (!list.empty()) {
      const auto comma = list.find(',');
      const std::string name(trim(list.substr(0, comma)));
      if (!name.empty()) diagram_.class_defs.emplace_back(name, style);
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return std::nullopt;
  }

  Result css_class(const SourceLine& line, std::string_view rest) {
    const auto ids = take_quoted(rest);
    if (!ids || rest.empty()) return fail(line, "\"cssClass\" takes \"ids\" and a class name");
    std::string_view list = *ids;
    while (!list.empty()) {
      const auto comma = list.find(',');
      const std::string_view id = trim(list.substr(0, comma));
      if (!id.empty()) pending_classes_.emplace_back(std::string(id), std::string(rest));
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return std::nullopt;
  }

  Result style_statement(const SourceLine& line, std::string_view rest) {
    const auto space = std::find_if(rest.begin(), rest.end(), [](char c) { return is_space(c); });
    const auto split = static_cast<std::size_t>(space - rest.begin());
    if (split == 0 || split == rest.size()) return fail(line, "\"style\" needs an id and a style");
    pending_styles_.emplace_back(std::string(rest.substr(0, split)), parse_style(trim(rest.substr(split))));
    return std::nullopt;
  }

  Result note(const SourceLine& line, std::string_view rest) {
    std::optional<std::size_t> target;
    if (take_keyword(rest, "for")) {
      const auto name = take_name(rest);
      if (!name) return fail(line, "\"note for\" needs a class");
      const auto cls = mention(line, *name);
      if (!cls) return cls.error();
      target = *cls;
    }
    const auto text = take_quoted(rest);
    if (!text || !rest.empty()) return fail(line, "a note's text is quoted");
    if (diagram_.notes.size() >= kMaxNotes)
      return too_large(line, "more than " + std::to_string(kMaxNotes) + " notes");
    // "\n" written in the text breaks its line.
    std::string body;
    for (std::size_t i = 0; i < text->size(); ++i) {
      if ((*text)[i] == '\\' && i + 1 < text->size() && (*text)[i + 1] == 'n') {
        body += "<br>";
        ++i;
      } else {
        body += (*text)[i];
      }
    }
    diagram_.notes.push_back(Note{target, parse_label(body, theme_.label_font_size)});
    return std::nullopt;
  }

  Result namespace_statement(const SourceLine& line, std::string_view rest) {
    std::size_t end = 0;
    while (end < rest.size() && !is_space(rest[end]) && rest[end] != '{') ++end;
    const std::string_view id = rest.substr(0, end);
    rest = trim(rest.substr(end));
    if (id.empty() || rest != "{") return fail(line, "expected \"namespace Name {\"");
    if (diagram_.namespaces.size() >= kMaxNamespaces)
      return too_large(line, "more than " + std::to_string(kMaxNamespaces) + " namespaces");
    if (spaces_.size() >= kMaxNamespaceDepth)
      return too_large(line, "namespaces nested deeper than " + std::to_string(kMaxNamespaceDepth));
    Namespace space;
    space.id = std::string(id);
    if (!spaces_.empty()) space.parent = spaces_.back().space;
    diagram_.namespaces.push_back(std::move(space));
    spaces_.push_back(OpenSpace{diagram_.namespaces.size() - 1, line.number});
    return std::nullopt;
  }

  Result class_statement(const SourceLine& line, std::string_view rest) {
    const auto name = take_name(rest);
    if (!name) return fail(line, "\"class\" needs a name");
    const auto cls = mention(line, *name);
    if (!cls) return cls.error();
    if (rest.starts_with("[")) {
      const auto close = rest.find(']');
      if (close == std::string_view::npos) return fail(line, "unclosed \"[\"");
      const std::string_view label = trim(rest.substr(1, close - 1));
      if (label.size() < 2 || label.front() != '"' || label.back() != '"')
        return fail(line, "a class label is quoted: Class[\"label\"]");
      diagram_.classes[*cls].name = parse_label(label, theme_.font_size);
      has_label_[*cls] = true;
      rest = trim(rest.substr(close + 1));
    }
    if (const auto css = take_class_suffix(rest)) diagram_.classes[*cls].classes.emplace_back(*css);
    if (rest.empty()) return std::nullopt;
    if (!rest.starts_with("{")) return fail(line, "unexpected " + quoted_excerpt(rest) + " after a class");
    rest = trim(rest.substr(1));
    if (rest.ends_with("}")) {
      // A body on one line.
      return add_member(line, *cls, rest.substr(0, rest.size() - 1));
    }
    body_ = OpenBody{*cls, line.number};
    return add_member(line, *cls, rest);
  }

  Result relation_or_member(const SourceLine& line, std::string_view text) {
    std::string_view rest = text;
    const auto first = take_name(rest);
    if (!first) return fail(line, "unknown statement " + quoted_excerpt(text));
    const auto first_css = take_class_suffix(rest);
    if (rest.starts_with(":")) {
      // "Class : member"
      const auto cls = mention(line, *first);
      if (!cls) return cls.error();
      if (first_css) diagram_.classes[*cls].classes.emplace_back(*first_css);
      return add_member(line, *cls, rest.substr(1));
    }
    if (rest.empty()) {
      const auto cls = mention(line, *first);
      if (!cls) return cls.error();
      if (first_css) diagram_.classes[*cls].classes.emplace_back(*first_css);
      return std::nullopt;
    }
    std::optional<std::string_view> from_cardinality, to_cardinality;
    if (rest.starts_with("\"")) {
      from_cardinality = take_quoted(rest);
      if (!from_cardinality) return fail(line, "unclosed quote");
    }
    const auto arrow = take_arrow(rest);
    if (!arrow) return fail(line, "unknown statement " + quoted_excerpt(text));
    if (rest.starts_with("\"")) {
      to_cardinality = take_quoted(rest);
      if (!to_cardinality) return fail(line, "unclosed quote");
    }
    const auto second = take_name(rest);
    if (!second) return fail(line, "expected a class after the relation");
    const auto second_css = take_class_suffix(rest);
    Relation relation;
    if (rest.starts_with(":")) {
      relation.label = parse_label(trim(rest.substr(1)), theme_.label_font_size);
    } else if (!rest.empty()) {
      return fail(line, "unexpected " + quoted_excerpt(rest) + " after a relation");
    }
    const auto from = mention(line, *first);
    if (!from) return from.error();
    const auto to = mention(line, *second);
    if (!to) return to.error();
    if (first_css) diagram_.classes[*from].classes.emplace_back(*first_css);
    if (second_css) diagram_.classes[*to].classes.emplace_back(*second_css);
    if (diagram_.relations.size() >= kMaxRelations)
      return too_large(line, "more than " + std::to_string(kMaxRelations) + " relations");
    relation.from = *from;
    relation.to = *to;
    relation.from_end = arrow->start;
    relation.to_end = arrow->end;
    relation.dashed = arrow->dashed;
    if (from_cardinality) relation.from_cardinality = parse_label(*from_cardinality, theme_.small_font_size);
    if (to_cardinality) relation.to_cardinality = parse_label(*to_cardinality, theme_.small_font_size);
    diagram_.relations.push_back(std::move(relation));
    return std::nullopt;
  }

  StatementReader reader_;
  const DiagramTheme& theme_;
  ClassDiagram diagram_;
  std::map<std::string, std::size_t, std::less<>> index_;
  std::vector<bool> has_label_;
  std::optional<OpenBody> body_;
  std::vector<OpenSpace> spaces_;
  std::size_t members_ = 0;
  std::vector<std::pair<std::string, std::string>> pending_classes_;
  std::vector<std::pair<std::string, StyleOverrides>> pending_styles_;
};

bool is_word_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || u >= 0x80;
}

}  // namespace

std::optional<std::size_t> ClassDiagram::find(std::string_view id) const {
  for (std::size_t i = 0; i < classes.size(); ++i)
    if (classes[i].id == id) return i;
  return std::nullopt;
}

std::string shown_generics(std::string_view text) {
  // A tilde followed by a word character opens a parameter list; any other closes the innermost
  // open one. A tilde that does neither stays as it is.
  std::string out;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '~') {
      out += c;
      continue;
    }
    const bool opens = i + 1 < text.size() && is_word_byte(text[i + 1]) && i > 0 && is_word_byte(text[i - 1]);
    if (opens) {
      out += '<';
      ++depth;
    } else if (depth > 0) {
      out += '>';
      --depth;
    } else if (i + 1 < text.size() && is_word_byte(text[i + 1])) {
      out += '<';
      ++depth;
    } else {
      out += '~';
    }
  }
  return out;
}

Member parse_member(std::string_view text) {
  Member member;
  text = trim(text);
  // The classifier ends the member: "$" static, "*" abstract.
  auto take_classifier = [&member](std::string_view& part) {
    part = trim(part);
    while (!part.empty() && (part.back() == '$' || part.back() == '*')) {
      (part.back() == '$' ? member.is_static : member.is_abstract) = true;
      part = trim(part.substr(0, part.size() - 1));
    }
  };
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    member.method = true;
    std::string_view head = text.substr(0, close + 1);
    std::string_view tail = trim(text.substr(close + 1));
    // "method()$ Type" and "method() Type$" both mark it.
    while (!tail.empty() && (tail.front() == '$' || tail.front() == '*')) {
      (tail.front() == '$' ? member.is_static : member.is_abstract) = true;
      tail = trim(tail.substr(1));
    }
    take_classifier(tail);
    member.text = shown_generics(head);
    if (!tail.empty()) member.text += " : " + shown_generics(tail);
  } else {
    take_classifier(text);
    // A leading "~" is the package visibility, not a generic.
    if (text.starts_with("~"))
      member.text = "~" + shown_generics(text.substr(1));
    else
      member.text = shown_generics(text);
  }
  member.text = decode_entities(member.text);
  return member;
}

tl::expected<ClassDiagram, Failure> parse(std::string_view source, const DiagramTheme& theme) {
  return Parser(source, theme).run();
}

}  // namespace nimbet::mermaid::class_diagram

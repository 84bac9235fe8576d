// Tree view text: the header "treeView-beta" (or "treeView"), then one entry per line, nested by
// indentation. An entry is a name, quoted with " or ' or bare, then in any order ":::class",
// "icon(name)" and "## description". Lines drawn with box-drawing prefixes ("├── ", "│   ",
// "└── " and their heavy forms) nest by the length of the prefix.
#include "indent_tree.h"
#include "text.h"
#include "tree_view/model.h"

namespace nimbet::mermaid::tree_view {
namespace {

bool is_box_drawing(char32_t c) {
  return c == U'│' || c == U'├' || c == U'└' || c == U'─' || c == U'┃' || c == U'┣' || c == U'┗' || c == U'━';
}

// `line` with a box-drawing prefix turned into indentation: one column per character.
SourceLine without_prefix(SourceLine line) {
  std::size_t at = 0, columns = 0, end = 0;
  while (at < line.text.size()) {
    std::size_t next = at;
    const char32_t c = next_code_point(line.text, next);
    if (!is_box_drawing(c) && !is_white_space(c)) break;
    if (is_box_drawing(c)) end = next;
    at = next;
    ++columns;
  }
  if (end == 0) return line;
  line.indent += columns;
  line.text = line.text.substr(at);
  return line;
}

// Where an annotation begins in a bare name: white space followed by ":::", "icon(" or "##".
std::size_t annotation_start(std::string_view text) {
  for (std::size_t at = 1; at < text.size(); ++at) {
    if (text[at - 1] != ' ' && text[at - 1] != '\t') continue;
    const std::string_view rest = text.substr(at);
    if (rest.starts_with(":::") || rest.starts_with("icon(") || rest.starts_with("##")) return at;
  }
  return text.size();
}

tl::expected<Entry, std::string> entry_of(std::string_view text) {
  Entry entry;
  std::string_view name;
  if (text.front() == '"' || text.front() == '\'') {
    const std::size_t close = text.find(text.front(), 1);
    if (close == std::string_view::npos) return tl::unexpected("unclosed quote in " + quoted_excerpt(text));
    name = text.substr(1, close - 1);
    text = text.substr(close + 1);
    if (!text.empty() && text.front() != ' ' && text.front() != '\t')
      return tl::unexpected("unexpected " + quoted_excerpt(text) + " after a quoted name");
  } else {
    const std::size_t end = annotation_start(text);
    name = trim(text.substr(0, end));
    text = text.substr(end);
  }
  if (name.ends_with("/") && name.size() > 1) {
    entry.directory = true;
    name.remove_suffix(1);
  }
  entry.name = std::string(name);
  while (!(text = trim(text)).empty()) {
    if (text.starts_with("##")) {
      entry.description = std::string(trim(text.substr(2)));
      break;
    }
    const std::size_t end = std::min(text.find_first_of(" \t"), text.size());
    const std::string_view word = text.substr(0, end);
    if (word.starts_with(":::") && word.size() > 3) entry.css_class = std::string(word.substr(3));
    else if (word.starts_with("icon(") && word.ends_with(")")) entry.icon = std::string(word.substr(5, word.size() - 6));
    else return tl::unexpected("unexpected " + quoted_excerpt(text) + " after the name");
    text = text.substr(end);
  }
  return entry;
}

}  // namespace

tl::expected<Tree, Failure> parse(std::string_view source) {
  Tree tree;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = header->text;
  if (!take_keyword(rest, "treeView-beta") && !take_keyword(rest, "treeView"))
    return tl::unexpected(reader.failure(*header, "expected \"treeView-beta\""));
  if (!rest.empty()) return tl::unexpected(reader.failure(*header, "unexpected " + quoted_excerpt(rest) + " after the header"));
  IndentTreeBuilder builder(kMaxEntries, kMaxDepth);
  while (const auto read = reader.next()) {
    if (const auto shared = reader.shared_statement(*read, tree.accessibility, &tree.title)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    const SourceLine line = without_prefix(*read);
    if (line.text.empty()) continue;  // a line of connectors alone ("│")
    auto entry = entry_of(line.text);
    if (!entry) return tl::unexpected(reader.failure(line, entry.error()));
    const auto index = builder.add(line);
    if (!index) return tl::unexpected(index.error());
    const IndentItem& item = builder.tree().items[*index];
    entry->depth = item.depth;
    entry->parent = item.parent;
    entry->line = line.number;
    if (item.parent) {
      tree.entries[*item.parent].children.push_back(*index);
      tree.entries[*item.parent].directory = true;
    }
    tree.entries.push_back(std::move(*entry));
  }
  return tree;
}

}  // namespace nimbet::mermaid::tree_view

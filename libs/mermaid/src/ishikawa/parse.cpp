// Fishbone text: a header "ishikawa" or "ishikawa-beta" in any case, then one cause per line, nested
// by indentation. Every line is text: there are no keywords past the header.
#include "ishikawa/model.h"
#include "source.h"
#include "text.h"

namespace nimbet::mermaid::ishikawa {
namespace {

// `text` begins with `word` in any case of ASCII letters.
bool starts_with_any_case(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// An open line of the tree: its cause and the level its indentation gives it.
struct Open {
  std::size_t index;
  std::size_t level;
};

}  // namespace

tl::expected<Fishbone, Failure> parse(std::string_view source) {
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = header->text;
  if (starts_with_any_case(rest, "ishikawa-beta")) rest.remove_prefix(13);
  else if (starts_with_any_case(rest, "ishikawa")) rest.remove_prefix(8);
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t')
    return tl::unexpected(reader.failure(*header, "expected \"ishikawa\" or \"ishikawa-beta\""));
  rest = trim(rest);

  Fishbone fishbone;
  std::vector<Open> open;
  std::optional<std::size_t> base;  // the first cause's indentation
  const auto add = [&](std::string_view text, std::size_t indent, std::size_t line) -> std::optional<Failure> {
    if (fishbone.causes.size() >= kMaxCauses)
      return Failure{Error::TooLarge, line, "more than " + std::to_string(kMaxCauses) + " causes"};
    if (fishbone.causes.empty()) {
      fishbone.causes.push_back(Cause{std::string(text), std::nullopt, {}, 0});
      open.push_back(Open{0, 0});
      return std::nullopt;
    }
    if (!base) base = indent;
    const std::size_t level = indent > *base ? indent - *base + 1 : 1;
    while (open.size() > 1 && open.back().level >= level) open.pop_back();
    const std::size_t parent = open.back().index;
    const std::size_t depth = fishbone.causes[parent].depth + 1;
    if (depth > kMaxDepth)
      return Failure{Error::TooLarge, line, "causes nested more than " + std::to_string(kMaxDepth) + " deep"};
    const std::size_t index = fishbone.causes.size();
    fishbone.causes.push_back(Cause{std::string(text), parent, {}, depth});
    fishbone.causes[parent].children.push_back(index);
    open.push_back(Open{index, level});
    return std::nullopt;
  };
  if (!rest.empty()) add(rest, 0, header->number);
  while (const auto line = reader.next())
    if (auto failure = add(line->text, line->indent, line->number)) return tl::unexpected(std::move(*failure));
  if (fishbone.causes.empty())
    return tl::unexpected(Failure{Error::Syntax, header->number, "expected the problem on the line after the header"});
  return fishbone;
}

}  // namespace nimbet::mermaid::ishikawa

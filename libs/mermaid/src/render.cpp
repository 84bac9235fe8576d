#include "nimbet/mermaid/render.h"

#include <string>

#include "diagrams.h"
#include "source.h"
#include "text.h"

namespace nimbet::mermaid {
namespace {

// Mermaid itself refuses longer text by default; the preview hands over at most 16 KiB.
constexpr std::size_t kMaxSourceBytes = 50'000;
// How much of an unknown header a message quotes.
constexpr std::size_t kMaxQuotedHeader = 40;

bool starts_with_any_case(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(word[i])) return false;
  }
  return true;
}

const DiagramKind* row_of(std::string_view header_line) {
  for (const auto& row : kDiagramKinds)
    if (row.any_case ? starts_with_any_case(header_line, row.header) : header_line.starts_with(row.header))
      return &row;
  return nullptr;
}

}  // namespace

tl::expected<Kind, Error> recognise(std::string_view source) {
  const auto offset = header_offset(source);
  if (!offset) return tl::unexpected(Error::NoDiagram);
  const auto* row = row_of(source.substr(*offset));
  if (!row) return tl::unexpected(Error::UnknownKind);
  return row->kind;
}

tl::expected<std::string, Failure> render(std::string_view source, const DiagramTheme& theme) {
  if (source.size() > kMaxSourceBytes) return tl::unexpected(Error::TooLarge);
  const auto header = StatementReader(source).next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  const auto* row = row_of(header->text);
  if (!row) {
    // Front matter is where Mermaid takes a title and configuration from; here the header must
    // come first, and the message says so rather than calling "---" an unknown kind.
    if (header->text.starts_with("---"))
      return tl::unexpected(Failure{Error::UnknownKind, header->number,
                                    "front matter (\"---\") is not supported: the diagram kind "
                                    "must be the first meaningful line"});
    // The first word, cut short (at a character's start) when a long line has no space.
    std::size_t end = 0;
    while (end < header->text.size() && end < kMaxQuotedHeader &&
           !is_white_space(static_cast<unsigned char>(header->text[end])) && header->text[end] != ';')
      next_code_point(header->text, end);
    const std::string_view word = header->text.substr(0, end);
    return tl::unexpected(Failure{Error::UnknownKind, header->number,
                                  "unknown diagram kind \"" + std::string(word) + "\""});
  }
  if (!row->draw) return tl::unexpected(Error::NotSupportedYet);
  return row->draw(source, theme);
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

// nimbet metadata FILE: the front matter of a document as one compact JSON object.
#include <charconv>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>

#include "input.h"
#include "nimbet/document/frontmatter.h"
#include "subcommands.h"

namespace nimbet::cli {
namespace {

// nlohmann/json escapes the strings; the object is laid out here because the format fixes the key
// order and prints a float as the shortest decimal that reads back as the same 32-bit value, which
// std::to_chars gives and the JSON library (printing 15 as 15.0, or via double) does not.
std::string json_string(std::string_view text) { return nlohmann::json(text).dump(); }

std::string json_optional_string(const std::optional<std::string>& text) {
  return text ? json_string(*text) : "null";
}

std::string_view kind_word(document::RevisionKind kind) {
  switch (kind) {
    case document::RevisionKind::Inserted: return "inserted";
    case document::RevisionKind::Deleted: return "deleted";
    case document::RevisionKind::Modified: return "modified";
  }
  return "";
}

std::string font_size_json(const std::optional<float>& size) {
  if (!size) return "null";
  if (std::isnan(*size)) return "\"nan\"";
  if (std::isinf(*size)) return *size > 0 ? "\"inf\"" : "\"-inf\"";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, *size);
  return std::string(buffer, result.ptr);
}

template <typename Range, typename Write>
std::string json_array(const Range& items, Write write) {
  std::string out = "[";
  for (const auto& item : items) {
    if (out.size() > 1) out += ',';
    out += write(item);
  }
  return out + ']';
}

std::string metadata_json(const document::DocumentMetadata& metadata, std::size_t body_offset) {
  const std::string comments = json_array(metadata.comments, [](const auto& comment) {
    return "{\"id\":" + std::to_string(comment.id) + ",\"first_text\":" +
           json_string(comment.first_text) + ",\"second_text\":" +
           json_string(comment.second_text) + "}";
  });
  const std::string revisions = json_array(metadata.revisions, [](const auto& revision) {
    return "{\"id\":" + std::to_string(revision.id) + ",\"kind\":" +
           json_string(kind_word(revision.kind)) + ",\"change_text\":" +
           json_string(revision.change_text) +
           ",\"extra_text\":" + json_optional_string(revision.extra_text) + "}";
  });
  const std::string extra_fields = json_array(metadata.extra_fields, [](const auto& field) {
    return "[" + json_string(field.first) + "," + json_string(field.second) + "]";
  });
  return "{\"comments\":" + comments + ",\"revisions\":" + revisions +
         ",\"extra_fields\":" + extra_fields +
         ",\"font_family\":" + json_optional_string(metadata.font_family) +
         ",\"base_font_size\":" + font_size_json(metadata.base_font_size) +
         ",\"body_offset\":" + std::to_string(body_offset) + "}";
}

}  // namespace

void add_metadata_command(CLI::App& app, int& exit_status) {
  auto* command = app.add_subcommand(
      "metadata", "Print a document's front matter (comments, revisions, fields) as one JSON line");
  auto path = std::make_shared<std::string>();
  command->add_option("FILE", *path, "Markdown document to read; - reads standard input")
      ->required();
  command->callback([path, &exit_status] {
    const auto text = read_document(*path);
    if (!text) {
      std::cerr << "nimbet: " << text.error() << '\n';
      exit_status = 1;
      return;
    }
    const auto [metadata, body] = document::split_frontmatter(*text);
    const auto offset = static_cast<std::size_t>(body.data() - text->data());
    std::cout << metadata_json(metadata, offset) << '\n';
  });
}

}  // namespace nimbet::cli

/*
 * Parses the bar-separated values of review tags into revision and comment records.
 * split_review_fields first cuts a value at bars that are not escaped with a backslash, up to a
 * field limit, so the last field keeps any further bars. Each text field is then trimmed of
 * Unicode white space and unescaped, and the leading id must be an unsigned decimal. The plain
 * revision form takes three fields and the second form four, where the fourth is optional extra
 * text. A comment takes an id and two non-empty texts, and any broken rule yields nullopt rather
 * than a partial record.
 */
#include <algorithm>
#include <array>
#include <charconv>

#include "nimbet/document/metadata.h"
#include "nimbet/document/text.h"

namespace nimbet::document {
namespace {

// Matched exactly and case-sensitively after trimming, so "Inserted" or "added" makes the whole
// revision fail.
constexpr std::array<std::pair<std::string_view, RevisionKind>, 3> kRevisionWords{{
    {"inserted", RevisionKind::Inserted},
    {"deleted", RevisionKind::Deleted},
    {"modified", RevisionKind::Modified},
}};

// An optional "+" and one or more ASCII digits that fit in 64 unsigned bits, after trimming.
std::optional<std::uint64_t> number_field(std::string_view field) {
  field = trim_white_space(field);
  if (field.starts_with('+')) field.remove_prefix(1);
  // Checked after the sign is dropped, so a lone "+" or a field of only white space fails here.
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // A value past 18446744073709551615 makes from_chars report an error, so "18446744073709551616"
  // fails.
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // from_chars would accept a leading "-"; the digits-only rule is checked by its stopping point.
  if (error != std::errc() || end != field.data() + field.size() || field.front() == '-')
    return std::nullopt;
  return value;
}

// Trimmed first, then unescaped, so that an escaped line feed at the end survives.
std::string text_field(std::string_view field) {
  return unescape_review_field(trim_white_space(field));
}

}  // namespace

// A backslash escapes the next character unless it is itself escaped. With two backslashes before
// a bar they cancel and the bar splits, while with three the bar stays escaped. Backslashes are
// kept in the fields for unescape_review_field. The result always holds at least one field,
// possibly empty.
std::vector<std::string_view> split_review_fields(std::string_view value, std::size_t max_count) {
  std::vector<std::string_view> fields;
  std::size_t field_start = 0;
  bool escaped = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Once max_count − 1 bars have split, later bars stay in the last field; a max_count of 0 or 1
    // never splits.
    if (c == '|' && !escaped && fields.size() + 1 < max_count) {
      fields.push_back(value.substr(field_start, i - field_start));
      field_start = i + 1;
      continue;
    }
    escaped = c == '\\' && !escaped;
  }
  fields.push_back(value.substr(field_start));
  return fields;
}

std::string unescape_review_field(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash as the last byte has nothing to escape and is copied as it is.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out.push_back(field[i]);
      continue;
    }
    switch (field[i + 1]) {
      case 'n': out.push_back('\n'); ++i; break;
      case 'r': out.push_back('\r'); ++i; break;
      case '|': out.push_back('|'); ++i; break;
      case '\\': out.push_back('\\'); ++i; break;
      default: out.push_back('\\'); break;  // the next character is copied on its own turn
    }
  }
  return out;
}

// The id is read before the field count is checked, but both must pass. Fields past the third are
// ignored here, and a change text that is empty after trimming and unescaping rejects the record.
std::optional<DocumentRevision> parse_revision_fields(std::span<const std::string_view> fields,
                                                      std::optional<std::string> extra_text) {
  if (fields.empty()) return std::nullopt;
  const std::optional<std::uint64_t> id = number_field(fields[0]);
  if (!id || fields.size() < 3) return std::nullopt;
  const std::string_view word = trim_white_space(fields[1]);
  const auto* kind = std::find_if(kRevisionWords.begin(), kRevisionWords.end(),
                                  [&](const auto& entry) { return entry.first == word; });
  if (kind == kRevisionWords.end()) return std::nullopt;
  std::string change_text = text_field(fields[2]);
  if (change_text.empty()) return std::nullopt;
  return DocumentRevision{*id, kind->second, std::move(change_text), std::move(extra_text)};
}

std::optional<DocumentRevision> parse_revision_tag(std::string_view value) {
  // With at most three fields, bars after the second split stay in the change text, so
  // 7|inserted|a|b gives a|b.
  const std::vector<std::string_view> fields = split_review_fields(value, 3);
  return parse_revision_fields(fields, std::nullopt);
}

std::optional<DocumentRevision> parse_revision_v2_tag(std::string_view value) {
  const std::vector<std::string_view> fields = split_review_fields(value, 4);
  // Only the fourth field holds the extra text, and it absorbs any later bars; an empty one
  // becomes nullopt instead of failing the record.
  if (fields.size() < 4) return std::nullopt;
  std::string extra = text_field(fields[3]);
  std::optional<std::string> extra_text;
  if (!extra.empty()) extra_text = std::move(extra);
  return parse_revision_fields(fields, std::move(extra_text));
}

std::optional<DocumentComment> parse_comment_tag(std::string_view value) {
  // The split always yields at least one field, so fields[0] exists even for an empty value.
  const std::vector<std::string_view> fields = split_review_fields(value, 3);
  const std::optional<std::uint64_t> id = number_field(fields[0]);
  if (!id || fields.size() < 3) return std::nullopt;
  std::string first = text_field(fields[1]);
  std::string second = text_field(fields[2]);
  if (first.empty() || second.empty()) return std::nullopt;
  return DocumentComment{*id, std::move(first), std::move(second)};
}

}  // namespace nimbet::document

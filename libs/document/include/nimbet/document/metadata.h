// The records of a document's front matter and the parsers of its review values.
//
// A review value is a short record of bar-separated fields: "7|inserted|Hello" is a revision,
// "3|first|second" a comment. A backslash escapes the next character, so "\|" keeps a bar inside a
// field; "\n" and "\r" stand for a line feed and a carriage return. Nothing here fails: a value that
// does not parse gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbet::document {

enum class RevisionKind {
  Inserted,  // tag word "inserted"
  Deleted,   // tag word "deleted"
  Modified,  // tag word "modified"
};

struct DocumentRevision {
  std::uint64_t id = 0;
  RevisionKind kind = RevisionKind::Inserted;
  std::string change_text;                // never empty
  std::optional<std::string> extra_text;  // never empty when present; only "revision_v2" sets it
  friend bool operator==(const DocumentRevision&, const DocumentRevision&) = default;
};

struct DocumentComment {
  std::uint64_t id = 0;
  std::string first_text;   // never empty
  std::string second_text;  // never empty
  friend bool operator==(const DocumentComment&, const DocumentComment&) = default;
};

struct DocumentMetadata {
  std::vector<DocumentComment> comments;    // in order of appearance
  std::vector<DocumentRevision> revisions;  // "revision" and "revision_v2" lines, interleaved
  std::vector<std::pair<std::string, std::string>> extra_fields;  // every other key, in order
  std::optional<std::string> font_family;
  std::optional<float> base_font_size;
  friend bool operator==(const DocumentMetadata&, const DocumentMetadata&) = default;
};

// Splits `value` at unescaped bars into at most `max_count` fields (`max_count` of 0 counts as 1):
// the last field takes the rest of the value, bars included. Backslashes stay in the fields, for
// unescape_review_field. An empty value gives one empty field.
std::vector<std::string_view> split_review_fields(std::string_view value, std::size_t max_count);

// Resolves the escapes \n, \r, \| and \\; a backslash before anything else, or at the end, stays.
std::string unescape_review_field(std::string_view field);

// Builds a revision from split fields: id, kind word, change text; `extra_text` is kept as given.
std::optional<DocumentRevision> parse_revision_fields(std::span<const std::string_view> fields,
                                                      std::optional<std::string> extra_text);

// The value of a "revision" line: id|kind|change text (the text takes the rest, bars included).
std::optional<DocumentRevision> parse_revision_tag(std::string_view value);

// The value of a "revision_v2" line: id|kind|change text|extra text, all four fields present.
std::optional<DocumentRevision> parse_revision_v2_tag(std::string_view value);

// The value of a "comment" line: id|first text|second text (the second takes the rest).
std::optional<DocumentComment> parse_comment_tag(std::string_view value);

// Reads `base_font_size`: an optional sign, then "inf", "infinity", "nan" or a decimal number with
// an optional exponent, letters in any case, rounded to the nearest float. Magnitudes beyond the
// float range give infinity, ones below it zero. Anything else (spaces, hexadecimal, "nan(...)")
// gives nothing.
std::optional<float> parse_font_size(std::string_view value);

// Reads the lines of a front-matter block (the text between the opening and closing lines).
DocumentMetadata read_frontmatter_fields(std::string_view block);

}  // namespace nimbet::document

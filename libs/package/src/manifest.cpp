/*
 * Parses the package manifest from YAML into a Manifest, resolving plain scalars by the YAML 1.2
 * core schema, so a value's type, and the error text that names it, follow what was written.
 * parse_manifest hands a single YAML document to ManifestReader. The reader walks the root
 * mapping's alternating key and value nodes, maps each known key to one of six fields, and fills
 * the Manifest field by field. read_manifest adds the archive side: it reads manifest.yaml as
 * size-limited text, wraps parse errors with invalid_package, and accepts only format
 * nimbet-package at package version 1.
 */
#include "nimbet/package/manifest.h"

#include <array>
#include <limits>

#include "nimbet/package/error.h"
#include "utf8.h"
#include "yaml_document.h"

namespace nimbet::package {
namespace {

// A scalar's type under the YAML 1.2 core schema; quoted and !!str scalars are strings.
enum class ScalarType { Null, Boolean, Integer, Float, String };

// Empty text never qualifies, so a caller can test a stripped remainder, such as the digits after
// "0x", without a separate length check.
bool all_of(std::string_view text, bool (*accept)(char)) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!accept(c)) return false;
  return true;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Accepts an optional sign, then infinity, or digits with an optional fraction and exponent. "1.",
// ".5", "+.5e-3" and "-.inf" qualify, while ".", "e3" and "1e" do not. Plain integers also pass,
// which resolve handles by testing for integers first.
bool is_core_float(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i - start;
  };
  const std::size_t whole = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0 && whole == 0) return false;
  } else if (whole == 0) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

ScalarType resolve(const YamlNode& node) {
  // Anything not plain resolves to a string, so a quoted 'true' stays text.
  if (!node.plain) return ScalarType::String;
  const std::string_view s = node.value;
  // An empty plain value counts as null.
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return ScalarType::Null;
  static constexpr std::array<std::string_view, 6> kBooleans = {"true",  "True",  "TRUE",
                                                                "false", "False", "FALSE"};
  for (const auto b : kBooleans)
    if (s == b) return ScalarType::Boolean;
  const std::string_view unsigned_part =
      (s.front() == '+' || s.front() == '-') ? s.substr(1) : s;
  // Only unsigned octal and hex count as integers: "-0x1F" fails here and in is_core_float, so it
  // resolves to a string, while "+12" and "-12" are integers.
  if (all_of(unsigned_part, is_digit) || (s.starts_with("0o") && all_of(s.substr(2), is_octal)) ||
      (s.starts_with("0x") && all_of(s.substr(2), is_hex)))
    return ScalarType::Integer;
  if (is_core_float(s) || s == ".nan" || s == ".NaN" || s == ".NAN") return ScalarType::Float;
  return ScalarType::String;
}

// The value of an integer scalar when it fits 32 bits unsigned.
std::optional<std::uint32_t> as_u32(std::string_view s) {
  // Called only for Integer scalars, which are never empty, so front() has a character to read.
  if (s.front() == '+') s.remove_prefix(1);
  if (s.front() == '-') {
    // Only zero is both negative-looking and in range.
    return all_of(s.substr(1), [](char c) { return c == '0'; }) ? std::optional<std::uint32_t>(0)
                                                                 : std::nullopt;
  }
  unsigned base = 10;
  if (s.starts_with("0o")) base = 8, s.remove_prefix(2);
  else if (s.starts_with("0x")) base = 16, s.remove_prefix(2);
  std::uint64_t value = 0;
  for (const char c : s) {
    // (c | 0x20) lowercases a hex letter, so 'F' and 'f' both give 15. Decimal and octal text
    // holds only digits by this point.
    const unsigned digit = is_digit(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
    value = value * base + digit;
    // Checked after every digit in 64 bits, which cannot wrap. "4294967295" fits, while
    // "4294967296" returns nothing and then matches no version variant.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Names a node's resolved type for error text, for example "integer `12`", or a quoted string with
// its control characters escaped.
std::string describe(const YamlNode& node) {
  switch (node.kind) {
    case YamlNode::Kind::Sequence:
      return "sequence";
    case YamlNode::Kind::Mapping:
      return "map";
    case YamlNode::Kind::Scalar:
      break;
  }
  switch (resolve(node)) {
    case ScalarType::Null:
      return "unit value";
    case ScalarType::Boolean:
      return "boolean `" + node.value + "`";
    case ScalarType::Integer:
      return "integer `" + node.value + "`";
    case ScalarType::Float:
      return "floating point `" + node.value + "`";
    case ScalarType::String:
      break;
  }
  return "string \"" + escape_controls(node.value) + "\"";
}

class ManifestReader {
 public:
  explicit ManifestReader(const YamlDocument& document) : document_(document) {}

  tl::expected<Manifest, std::string> read() {
    const YamlNode& root = node(document_.root);
    if (root.kind != YamlNode::Kind::Mapping)
      return tl::unexpected("invalid type: " + describe(root) + ", expected struct Manifest");

    Manifest manifest;
    std::array<bool, 6> seen{};
    // Children alternate key and value. Stepping by two while i + 1 is below the size drops a
    // trailing key that has no value.
    for (std::size_t i = 0; i + 1 < root.children.size(); i += 2) {
      const YamlNode& key = node(root.children[i]);
      const YamlNode& value = node(root.children[i + 1]);
      if (key.kind != YamlNode::Kind::Scalar)
        return tl::unexpected("invalid type: " + describe(key) + ", expected a field name" +
                              position(key.line, key.column));
      const auto field = field_index(key.value);
      if (!field) continue;  // not ours: skipped with its value, whatever it holds
      // A known key given twice is refused with its position, even when both values agree.
      if (seen[*field])
        return tl::unexpected("duplicate field `" + key.value + "`" +
                              position(key.line, key.column));
      seen[*field] = true;
      if (auto read = read_field(*field, value, manifest); !read) return tl::unexpected(read.error());
    }
    // The first three fields, package_version, format and document, are required; styles,
    // embed_style and assets may be absent.
    for (std::size_t field = 0; field < 3; ++field)
      if (!seen[field])
        return tl::unexpected("missing field `" + std::string(kFields[field]) + "`");
    return manifest;
  }

 private:
  // The position in this array is the field number that seen and read_field use.
  static constexpr std::array<std::string_view, 6> kFields = {
      "package_version", "format", "document", "styles", "embed_style", "assets"};

  static std::optional<std::size_t> field_index(std::string_view key) {
    for (std::size_t i = 0; i < kFields.size(); ++i)
      if (kFields[i] == key) return i;
    return std::nullopt;
  }

  const YamlNode& node(std::size_t index) const { return document_.nodes[index]; }

  static tl::unexpected<std::string> wrong_type(std::string_view field, const YamlNode& value,
                                                std::string_view expected) {
    return tl::unexpected(std::string(field) + ": invalid type: " + describe(value) + ", expected " +
                          std::string(expected) + position(value.line, value.column));
  }

  static bool is_null(const YamlNode& value) {
    return value.kind == YamlNode::Kind::Scalar && resolve(value) == ScalarType::Null;
  }

  // Any scalar reads as a string, as written; collections do not.
  static tl::expected<std::string, std::string> string(std::string_view field,
                                                       const YamlNode& value) {
    // A number or boolean is kept as its source text, so "document: 12" yields the path "12".
    if (value.kind != YamlNode::Kind::Scalar) return wrong_type(field, value, "a string");
    return value.value;
  }

  tl::expected<void, std::string> read_field(std::size_t field, const YamlNode& value,
                                             Manifest& manifest) const {
    const std::string_view name = kFields[field];
    switch (field) {
      case 0: {
        // Version 1 may be written as 1, +1, 01, 0x1 or 0o1, each giving Number 1. A quoted or
        // other string value becomes Text. A float, boolean, null, out-of-range integer or
        // collection matches neither variant.
        if (value.kind == YamlNode::Kind::Scalar) {
          const ScalarType type = resolve(value);
          if (type == ScalarType::Integer) {
            if (const auto number = as_u32(value.value)) {
              manifest.package_version.form = PackageVersion::Number{*number};
              return {};
            }
          } else if (type == ScalarType::String) {
            manifest.package_version.form = PackageVersion::Text{value.value};
            return {};
          }
        }
        return tl::unexpected(std::string(name) +
                              ": data did not match any variant of untagged enum PackageVersion" +
                              position(value.line, value.column));
      }
      case 1:
      case 2: {
        auto text = string(name, value);
        if (!text) return tl::unexpected(text.error());
        (field == 1 ? manifest.format : manifest.document) = std::move(*text);
        return {};
      }
      case 3: {
        // A null style sheet leaves styles empty, as if the field were absent.
        if (is_null(value)) return {};
        auto text = string(name, value);
        if (!text) return tl::unexpected(text.error());
        manifest.styles = std::move(*text);
        return {};
      }
      case 4: {
        // A null embed_style leaves the Manifest's default in place.
        if (is_null(value)) return {};
        if (value.kind != YamlNode::Kind::Scalar || resolve(value) != ScalarType::Boolean)
          return wrong_type(name, value, "a boolean");
        // Booleans are exactly the six listed spellings, so the first letter settles it: t or T is
        // true.
        manifest.embed_style = value.value.front() == 't' || value.value.front() == 'T';
        return {};
      }
      default: {
        if (value.kind != YamlNode::Kind::Sequence) return wrong_type(name, value, "a sequence");
        manifest.assets.reserve(value.children.size());
        for (std::size_t i = 0; i < value.children.size(); ++i) {
          // Each element must be a scalar, and an error names its index, such as "assets[2]:
          // invalid type: map, expected a string".
          auto text = string("assets[" + std::to_string(i) + "]", node(value.children[i]));
          if (!text) return tl::unexpected(text.error());
          manifest.assets.push_back(std::move(*text));
        }
        return {};
      }
    }
  }

  const YamlDocument& document_;
};

}  // namespace

tl::expected<Manifest, std::string> parse_manifest(std::string_view yaml) {
  const auto document = parse_single_yaml_document(yaml);
  if (!document) return tl::unexpected(document.error());
  return ManifestReader(*document).read();
}

tl::expected<Manifest, std::string> read_manifest(const EntryTable& entries) {
  const auto yaml = text(entries, "manifest.yaml", kMaxManifestBytes);
  if (!yaml) return tl::unexpected(yaml.error());
  auto manifest = parse_manifest(*yaml);
  if (!manifest) return tl::unexpected(invalid_package(manifest.error()));

  // Either form passes: the integer 1, in any base, or the text "1".
  const auto* number = std::get_if<PackageVersion::Number>(&manifest->package_version.form);
  const auto* version_text = std::get_if<PackageVersion::Text>(&manifest->package_version.form);
  const bool version_one = (number && number->value == 1) || (version_text && version_text->value == "1");
  // Both the version and the format must match, and one message covers either mismatch.
  if (!version_one || manifest->format != "nimbet-package")
    return tl::unexpected(invalid_package("expected nimbet-package version 1"));
  return manifest;
}

}  // namespace nimbet::package

// One YAML document composed from libyaml's events into a small node graph. An alias becomes a
// second reference to its anchored node, never a copy, so memory grows with the text, not with
// the expansion; the expansion is still counted so that a document that would expand beyond
// kMaxExpandedNodes fails at once, and nesting beyond kMaxNestingDepth stops the event pull early
// (libyaml's scanner costs time quadratic in the depth of open flow collections).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace nimbet::package {

inline constexpr std::size_t kMaxNestingDepth = 64;
inline constexpr std::uint64_t kMaxExpandedNodes = 1u << 20;

struct YamlNode {
  enum class Kind { Scalar, Sequence, Mapping };
  Kind kind = Kind::Scalar;
  std::string value;    // scalars: the text as libyaml delivers it
  bool plain = false;   // scalars: unquoted and untagged, so resolved by the YAML 1.2 core schema
  std::vector<std::size_t> children;  // sequences: items; mappings: key, value, key, value, ...
  std::size_t line = 0, column = 0;   // 1-based start
  std::uint64_t expanded = 1;         // nodes in the fully expanded subtree, saturating
};

struct YamlDocument {
  std::vector<YamlNode> nodes;
  std::size_t root = 0;
};

// Exactly one document; a second one, a syntax error, an unknown alias or a bound exceeded is an
// error described with its position.
tl::expected<YamlDocument, std::string> parse_single_yaml_document(std::string_view text);

// " at line L column C"
std::string position(std::size_t line, std::size_t column);

}  // namespace nimbet::package

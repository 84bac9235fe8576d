// The manifest of a package: the root entry manifest.yaml, a YAML mapping that declares the format
// and version and names the document, the optional style sheet and the image assets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/package/container.h"

namespace nimbet::package {

inline constexpr std::size_t kMaxManifestBytes = 128u << 10;

// package_version as written: an unsigned 32-bit integer, or any string.
struct PackageVersion {
  struct Number {
    std::uint32_t value;
    bool operator==(const Number&) const = default;
  };
  struct Text {
    std::string value;
    bool operator==(const Text&) const = default;
  };
  std::variant<Number, Text> form;
  bool operator==(const PackageVersion&) const = default;
};

struct Manifest {
  PackageVersion package_version;
  std::string format;
  std::string document;               // path of the Markdown document
  std::optional<std::string> styles;  // path of a style sheet; unset when absent or null
  std::optional<bool> embed_style;    // unset when absent or null
  std::vector<std::string> assets;    // paths of image assets, in the order given
  bool operator==(const Manifest&) const = default;
};

// Reads one YAML document holding a mapping into a Manifest: keys in document order, a repeated
// declared key fails at once, undeclared keys are skipped with their values, required keys are
// tested in the order package_version, format, document. Aliases are resolved under a bound on
// their expansion, and nesting is bounded, so hostile YAML fails quickly in small memory. The
// error is the reader's description, without the package prefix. No version check here.
tl::expected<Manifest, std::string> parse_manifest(std::string_view yaml);

// The manifest stage of reading a package: manifest.yaml through text(), parse_manifest, and the
// version check. Errors carry the package prefix.
tl::expected<Manifest, std::string> read_manifest(const EntryTable& entries);

}  // namespace nimbet::package

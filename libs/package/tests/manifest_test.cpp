/*
 * Tests reading a package manifest. parse_manifest turns YAML text into a Manifest or an exact
 * error text with a line and column. read_manifest takes manifest.yaml from an entry table, bounds
 * its size and checks its UTF-8 before parsing. It then checks the format and version.
 * parse_manifest errors are compared whole, while read_manifest errors go through outcome, which
 * strips the package prefix.
 */
#include <gtest/gtest.h>

#include "nimbet/package/manifest.h"
#include "outcome.h"

namespace nimbet::package {
namespace {

using Number = PackageVersion::Number;
using Text = PackageVersion::Text;

constexpr std::string_view kRest = "format: nimbet-package\ndocument: doc.md\n";

std::string manifest_with_version(std::string_view version) {
  return "package_version: " + std::string(version) + "\n" + std::string(kRest);
}

TEST(Manifest, ReadsEveryFieldInAnyOrder) {
  // Unknown keys such as title and authors are skipped along with nested values of any shape, and
  // a quoted asset keeps its inner space.
  const auto manifest = parse_manifest(
      "# a package\nassets: [assets/a.png, 'assets/b c.png']\nembed_style: false\n"
      "title: ignored\nauthors: [{name: x}, [y]]\nstyles: style.css\ndocument: doc.md\n"
      "format: nimbet-package\npackage_version: 1\n");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(*manifest, (Manifest{.package_version = {Number{1}},
                                 .format = "nimbet-package",
                                 .document = "doc.md",
                                 .styles = "style.css",
                                 .embed_style = false,
                                 .assets = {"assets/a.png", "assets/b c.png"}}));

  // A quoted "1" stays text rather than a number, and absent optional fields read as nullopt and
  // an empty asset list.
  const auto minimal = parse_manifest(manifest_with_version("\"1\""));
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_EQ(*minimal, (Manifest{.package_version = {Text{"1"}},
                                .format = "nimbet-package",
                                .document = "doc.md",
                                .styles = std::nullopt,
                                .embed_style = std::nullopt,
                                .assets = {}}));
  // An explicit null for styles or embed_style reads the same as leaving it out. assets accepts an
  // empty list, but not null, as DescribesEachRefusal shows.
  const auto nulls = parse_manifest(std::string(kRest) + "package_version: 1\nstyles: ~\n"
                                                         "embed_style: null\nassets: []\n");
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_FALSE(nulls->styles);
  EXPECT_FALSE(nulls->embed_style);
  EXPECT_TRUE(nulls->assets.empty());
}

// The version is resolved as the YAML core schema would resolve it. Plain integers, including 0x
// hex and a leading +, become numbers. Quoted or !!str scalars and other words stay text. Floats,
// booleans, null, collections, negatives and anything above 4294967295 match neither form.
TEST(Manifest, ResolvesPackageVersionByTheCoreSchema) {
  // This text sits inside a longer error that carries a path and position, so only its presence is
  // checked.
  constexpr std::string_view kNoVariant = "data did not match any variant of untagged enum PackageVersion";
  const struct {
    std::string_view written;
    std::optional<PackageVersion> version;  // nothing: no variant matches
  } cases[] = {
      {"1", PackageVersion{Number{1}}},
      {"\"1\"", PackageVersion{Text{"1"}}},
      {"'1.0'", PackageVersion{Text{"1.0"}}},
      {"!!str 7", PackageVersion{Text{"7"}}},
      {"2", PackageVersion{Number{2}}},
      {"0x1", PackageVersion{Number{1}}},
      {"+1", PackageVersion{Number{1}}},
      {"4294967295", PackageVersion{Number{4294967295u}}},
      {"one", PackageVersion{Text{"one"}}},
      {"1.0", std::nullopt},
      {"1e0", std::nullopt},
      {".inf", std::nullopt},
      {"-1", std::nullopt},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"true", std::nullopt},
      {"~", std::nullopt},
      {"", std::nullopt},
      {"[1]", std::nullopt},
      {"{a: 1}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const auto manifest = parse_manifest(manifest_with_version(c.written));
    if (c.version) {
      ASSERT_TRUE(manifest) << manifest.error();
      EXPECT_EQ(manifest->package_version, *c.version);
    } else {
      // A case with no expected version must fail, and fail for the variant mismatch rather than
      // for any other reason.
      ASSERT_FALSE(manifest);
      EXPECT_NE(manifest.error().find(kNoVariant), std::string::npos) << manifest.error();
    }
  }
}

// Positions count lines and columns from 1. In "format: [a]" the value starts after the eight
// characters "format: ", at column 9. Keys repeated with equal values are still duplicates, and
// the core schema reads "yes" as a string, not a boolean.
TEST(Manifest, DescribesEachRefusal) {
  const struct {
    const char* name;
    std::string yaml;
    std::string_view expected;
  } cases[] = {
      {"a sequence", "- a\n- b\n", "invalid type: sequence, expected struct Manifest"},
      {"a string", "just text\n", "invalid type: string \"just text\", expected struct Manifest"},
      {"null", "~\n", "invalid type: unit value, expected struct Manifest"},
      {"empty", "", "the manifest holds no YAML document"},
      {"only a comment", "# nothing\n", "the manifest holds no YAML document"},
      {"two documents", manifest_with_version("1") + "---\na: b\n",
       "the manifest holds more than one YAML document"},
      {"repeated key with equal values", manifest_with_version("1") + "format: nimbet-package\n",
       "duplicate field `format` at line 4 column 1"},
      {"repeated version", "package_version: 1\npackage_version: 1\n",
       "duplicate field `package_version` at line 2 column 1"},
      {"missing everything", "title: x\n", "missing field `package_version`"},
      {"missing format", "package_version: 1\ndocument: d\n", "missing field `format`"},
      {"missing document", "package_version: 1\nformat: f\n", "missing field `document`"},
      {"format a sequence", "package_version: 1\nformat: [a]\ndocument: d\n",
       "format: invalid type: sequence, expected a string at line 2 column 9"},
      {"embed_style a string", manifest_with_version("1") + "embed_style: \"true\"\n",
       "embed_style: invalid type: string \"true\", expected a boolean at line 4 column 14"},
      {"embed_style with a line break", manifest_with_version("1") + "embed_style: \"a\\nb\"\n",
       "embed_style: invalid type: string \"a\\x0Ab\", expected a boolean at line 4 column 14"},
      {"embed_style yes", manifest_with_version("1") + "embed_style: yes\n",
       "embed_style: invalid type: string \"yes\", expected a boolean at line 4 column 14"},
      {"assets a map", manifest_with_version("1") + "assets: {a: b}\n",
       "assets: invalid type: map, expected a sequence at line 4 column 9"},
      {"assets null", manifest_with_version("1") + "assets: ~\n",
       "assets: invalid type: unit value, expected a sequence at line 4 column 9"},
      {"asset a sequence", manifest_with_version("1") + "assets: [a, [b]]\n",
       "assets[1]: invalid type: sequence, expected a string at line 4 column 13"},
      {"key a sequence", "[a]: b\n",
       "invalid type: sequence, expected a field name at line 1 column 1"},
      {"syntax error", "a: [b\n",
       "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at "
       "line 1 column 4"},
      {"unknown anchor", "a: *nowhere\n", "unknown anchor `nowhere` at line 1 column 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case must fail with exactly its expected text, so both the message wording and its
    // position are pinned.
    const auto manifest = parse_manifest(c.yaml);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error(), c.expected);
  }
  // An empty view may carry a null pointer, which libyaml must never see.
  EXPECT_EQ(parse_manifest(std::string_view()).error(), "the manifest holds no YAML document");
}

TEST(Manifest, ResolvesAliasesAndSkipsUnknownKeysWithTheirValues) {
  // Anchors set on unknown keys may be used by known fields, so document takes format's anchored
  // value. The repeated format inside extra is skipped without a duplicate error, because only the
  // manifest's own fields are checked for duplicates.
  const auto manifest = parse_manifest(
      "base: &logo assets/logo.png\nlist: &list [*logo, assets/b.png]\n"
      "format: &f nimbet-package\ndocument: *f\npackage_version: 1\nassets: *list\n"
      "extra: {format: twice, format: again}\n");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->document, "nimbet-package");
  EXPECT_EQ(manifest->assets, (std::vector<std::string>{"assets/logo.png", "assets/b.png"}));
}

// Nine levels of ten aliases would expand to a billion nodes; the count stops it at once. Pulling
// every event of 65,536 open brackets takes libyaml many seconds, so the CTest timeout catches a
// reader that fails to stop early.
TEST(Manifest, RefusesAliasBombsAndDeepNestingQuickly) {
  // The bomb sits under unknown keys ahead of a valid manifest, so the alias count must trip even
  // on values that would be skipped.
  std::string laughs = "a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int level = 1; level <= 9; ++level) {
    const std::string previous = "*a" + std::to_string(level - 1);
    laughs += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) laughs += (i ? ", " : "") + previous;
    laughs += "]\n";
  }
  const auto bomb = parse_manifest(laughs + manifest_with_version("1"));
  ASSERT_FALSE(bomb);
  // Only the prefix is pinned, since the position depends on where the count crosses its limit.
  EXPECT_TRUE(bomb.error().starts_with("aliases expand the document beyond 1048576 nodes at line "))
      << bomb.error();

  const std::string brackets = std::string(65536, '[') + std::string(65536, ']');
  const auto deep = parse_manifest(brackets);
  ASSERT_FALSE(deep);
  // Column 65 is the 65th opening bracket, the first one that takes the depth past 64.
  EXPECT_EQ(deep.error(), "nesting deeper than 64 levels at line 1 column 65");
  // Block mappings nested by indentation, one more space per line, are counted as well as flow
  // brackets.
  const std::string blocks = [] {
    std::string yaml;
    for (int depth = 0; depth < 100; ++depth) yaml += std::string(depth, ' ') + "k:\n";
    return yaml;
  }();
  EXPECT_TRUE(parse_manifest(blocks).error().starts_with("nesting deeper than 64 levels"));
}

TEST(Manifest, ChecksTheVersionAfterReading) {
  // Wraps the text as the manifest.yaml entry of an otherwise empty table and reports
  // read_manifest's outcome.
  const auto with = [](std::string yaml) {
    EntryTable entries;
    entries.emplace("manifest.yaml", Entry(Bytes(yaml.begin(), yaml.end())));
    return outcome(read_manifest(entries));
  };
  constexpr std::string_view kWrongVersion = "expected nimbet-package version 1";
  EXPECT_EQ(with(manifest_with_version("1")), "ok");
  EXPECT_EQ(with(manifest_with_version("\"1\"")), "ok");
  // Only the number 1 or the text "1" pass. A parsed but different version, such as "1.0" or
  // 4294967295, fails the later check, not parsing.
  EXPECT_EQ(with(manifest_with_version("\"1.0\"")), kWrongVersion);
  EXPECT_EQ(with(manifest_with_version("2")), kWrongVersion);
  EXPECT_EQ(with(manifest_with_version("4294967295")), kWrongVersion);
  // The format must match exactly: case counts, and a space inside quotes counts. Trailing spaces
  // after a plain scalar are not part of the YAML value, so they are accepted.
  EXPECT_EQ(with("package_version: 1\nformat: Nimbet-Package\ndocument: d\n"), kWrongVersion);
  EXPECT_EQ(with("package_version: 1\nformat: \"nimbet-package \"\ndocument: d\n"), kWrongVersion);
  EXPECT_EQ(with("package_version: 1\nformat: nimbet-package   \ndocument: d\n"), "ok");
  // An unquoted 1.0 fails while parsing, at column 18, just past the 17 characters of
  // "package_version: ".
  EXPECT_EQ(with(manifest_with_version("1.0")),
            "package_version: data did not match any variant of untagged enum PackageVersion at "
            "line 1 column 18");

  // Exactly 131,072 bytes are read; one more is refused before parsing.
  std::string exact = manifest_with_version("1") + "#";
  // The padding goes into a comment so the YAML stays valid while the entry fills exactly
  // kMaxManifestBytes.
  exact += std::string(kMaxManifestBytes - exact.size(), 'x');
  EXPECT_EQ(with(exact), "ok");
  EXPECT_EQ(with(exact + "x"), "manifest.yaml exceeds the text size limit");
  // "package_version: 1\n" is 19 bytes, so the stray 0xFF sits at zero-based byte 19.
  EXPECT_EQ(with("package_version: 1\n\xFF"), "invalid UTF-8 sequence of 1 byte at byte 19");
  // An empty table has no manifest entry at all.
  EXPECT_EQ(outcome(read_manifest(EntryTable{})), "missing manifest.yaml");
}

}  // namespace
}  // namespace nimbet::package

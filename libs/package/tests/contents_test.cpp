/*
 * Tests turning archive bytes into a Package and checking the images its document shows. Most
 * tests start from the sample package as a name-to-content map, replace the manifest or add files,
 * zip the map with zip_of and compare outcome() of read_archive with "ok" or an exact error text.
 * Because Files is a std::map, entries reach the archive sorted by name, not in the order they
 * were added. The last tests call check_image_references and image_destinations directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "contents.h"
#include "nimbet/package/package.h"
#include "nimbet/package/zip_writer.h"
#include "outcome.h"

namespace nimbet::package {
namespace {

using namespace testing;

using Files = std::map<std::string, std::string>;

constexpr std::string_view kBadAsset = "unsafe or duplicate asset path in manifest";

Files sample() {
  Files files;
  for (auto& [name, data] : sample_package_files()) files[name] = data;
  return files;
}

// The document path goes in double quotes; rest is appended as is, so each line of it must end
// with its own newline.
std::string manifest(std::string_view document, std::string_view rest = "") {
  return "package_version: 1\nformat: nimbet-package\ndocument: \"" + std::string(document) +
         "\"\n" + std::string(rest);
}

tl::expected<Package, std::string> read_files(const Files& files) {
  return read_archive(zip_of({files.begin(), files.end()}));
}

// The sample's embed_style: true comes back as true, and its single asset keeps both its path and
// its bytes.
TEST(PackageContents, ReturnsACompletePackageThatOwnsItsParts) {
  const auto archive = zip_of(sample_package_files());
  auto package = read_archive(archive);
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->archive, archive);
  EXPECT_EQ(package->document, kDocument);
  EXPECT_EQ(package->styles, std::string(kStyleSheet));
  EXPECT_EQ(package->embed_style, true);
  ASSERT_EQ(package->assets.size(), 1u);
  EXPECT_EQ(package->assets[0].path, "assets/logo.png");
  EXPECT_EQ(as_text(package->assets[0].bytes), kLogo);
}

TEST(PackageContents, ViewsItsPartsInsideBuffersItOwnsForAsLongAsItLives) {
  // The logo is stored, so it is viewed inside the archive; the rest is inflated into buffers that
  // the Package takes over. Neither may depend on the caller's archive or on the expected that
  // carried the Package out, and a move must not disturb them.
  ZipPlan plan;
  for (auto& [name, data] : sample_package_files())
    plan.entries.push_back({.name = name, .data = data, .method = name == "assets/logo.png" ? kStored : kDeflate});
  // kept outlives both the archive vector and the expected, so the checks below read only what the
  // Package itself holds.
  std::optional<Package> kept;
  {
    auto archive = build_zip(plan).bytes;
    auto package = read_archive(archive);
    ASSERT_TRUE(package) << package.error();
    Package moved = std::move(*package);
    kept.emplace(std::move(moved));
  }
  EXPECT_EQ(kept->document, kDocument);
  EXPECT_EQ(kept->styles, kStyleSheet);
  ASSERT_EQ(kept->assets.size(), 1u);
  EXPECT_EQ(as_text(kept->assets[0].bytes), kLogo);
  const auto* archive_begin = kept->archive.data();
  const auto* logo = kept->assets[0].bytes.data();
  EXPECT_TRUE(logo >= archive_begin && logo + kLogo.size() <= archive_begin + kept->archive.size());
  EXPECT_EQ(kept->inflated.size(), 2u);  // the document and the style sheet, not the manifest
}

TEST(PackageContents, KeepsAssetsInManifestOrderAndAllowsSharedEntries) {
  Files files = sample();
  // One file serves as the document, the style sheet and an asset at once. Assets keep manifest
  // order (c, b.md, a) rather than name order, an empty asset is allowed and unlisted.bin is
  // ignored. With no embed_style line the field stays empty.
  files["manifest.yaml"] = manifest("assets/b.md", "styles: assets/b.md\nassets: [assets/c, assets/b.md, assets/a]\n");
  files["assets/a"] = "A";
  files["assets/b.md"] = "# B";
  files["assets/c"] = "";
  files["unlisted.bin"] = "ignored";
  const auto package = read_files(files);
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->document, "# B");
  EXPECT_EQ(package->styles, "# B");
  EXPECT_EQ(package->embed_style, std::nullopt);
  std::vector<std::string> paths;
  for (const auto& asset : package->assets) paths.push_back(asset.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"assets/c", "assets/b.md", "assets/a"}));
  EXPECT_EQ(as_text(package->assets[1].bytes), "# B");
}

TEST(PackageContents, RefusesBadDocumentStyleAndAssetPaths) {
  // Manifests that reach "ok" with document.md also list assets/logo.png, because the sample
  // document shows that image. An asset must lie under assets/ with a name after the slash and may
  // be listed only once, and a style sheet of exactly kMaxStyleSheetBytes passes.
  const struct {
    const char* name;
    std::string manifest;
    Files extra;
    std::string_view expected;
  } cases[] = {
      {"document missing", manifest("nowhere.md"), {}, "missing nowhere.md"},
      {"document unsafe", manifest("../doc.md"), {}, "unsafe manifest path"},
      {"document may be the manifest", manifest("manifest.yaml"), {}, "ok"},
      {"styles unsafe", manifest("document.md", "styles: /style.css\n"), {}, "unsafe manifest path"},
      {"styles missing", manifest("document.md", "styles: gone.css\n"), {}, "missing gone.css"},
      {"styles too long", manifest("document.md", "styles: big.css\n"),
       {{"big.css", std::string(kMaxStyleSheetBytes + 1, 'x')}}, "big.css exceeds the text size limit"},
      {"styles at the limit", manifest("document.md", "styles: big.css\nassets: [assets/logo.png]\n"),
       {{"big.css", std::string(kMaxStyleSheetBytes, 'x')}}, "ok"},
      {"styles not UTF-8", manifest("document.md", "styles: bad.css\n"), {{"bad.css", "a\xC0z"}},
       "invalid UTF-8 sequence of 1 byte at byte 1"},
      {"asset twice", manifest("document.md", "assets: [assets/logo.png, assets/logo.png]\n"), {},
       kBadAsset},
      {"asset outside assets/", manifest("document.md", "assets: [images/a.png]\n"),
       {{"images/a.png", "x"}}, kBadAsset},
      {"asset escaping", manifest("document.md", "assets: [assets/../a.png]\n"), {}, kBadAsset},
      {"bare assets/", manifest("document.md", "assets: [assets/]\n"), {}, kBadAsset},
      {"asset not stored", manifest("document.md", "assets: [assets/logo.png, assets/gone.png]\n"),
       {}, "missing assets/gone.png"},
      {"asset of any type", manifest("document.md", "assets: [assets/logo.png, assets/photo.bmp, assets/README]\n"),
       {{"assets/photo.bmp", "BM"}, {"assets/README", "r"}}, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Files files = sample();
    files["manifest.yaml"] = c.manifest;
    for (const auto& [name, data] : c.extra) files[name] = data;
    EXPECT_EQ(outcome(read_files(files)), c.expected);
  }
}

// kMaxDocumentBytes of 'x' pass and one more byte fails; this document shows no image, so the
// manifest needs no assets line.
TEST(PackageContents, LimitsTheDocumentTo8MiB) {
  Files files = sample();
  files["manifest.yaml"] = manifest("big.md");
  files["big.md"] = std::string(kMaxDocumentBytes, 'x');
  EXPECT_EQ(outcome(read_files(files)), "ok");
  files["big.md"] += 'x';
  EXPECT_EQ(outcome(read_files(files)), "big.md exceeds the text size limit");
}

TEST(ImageReferences, EveryLocalDestinationMustNameADeclaredAsset) {
  const std::unordered_set<std::string> assets = {"assets/logo.png", "assets/my logo.png"};
  const struct {
    std::string destination;
    bool accepted;
  } cases[] = {
      {"assets/logo.png", true},
      {"assets/logo.png?raw=1", true},
      {"assets/logo.png#x", true},
      {"file://assets/logo.png", true},
      {"assets/logo%2Epng", true},
      {"assets/my%20logo.png", true},
      {"HTTPS://example.com/a.png", true},
      {"data:image/png;base64,AA", true},
      {"mailto:a@b", true},
      {"xmpp:a@b", true},
      {"./assets/logo.png", false},
      {"/assets/logo.png", false},
      {"FILE://assets/logo.png", false},
      {"ftp://example.com/assets/logo.png", false},
      {"assets/other.png", false},
      {"", false},
      {"#top", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    // The first destination always passes, so any refusal has to name the case's own destination.
    const std::vector<std::string> destinations = {"assets/logo.png", c.destination};
    const auto checked = check_image_references(destinations, assets);
    EXPECT_EQ(outcome(checked),
              c.accepted ? "ok" : "image is missing from the package: " + c.destination);
  }
}

TEST(PackageContents, RefusesADocumentThatShowsAnUndeclaredLocalImage) {
  Files files = sample();
  files["manifest.yaml"] = manifest("doc.md", "assets: [assets/logo.png]\n");
  files["assets/logo.png"] = "png";
  files["assets/other.png"] = "png";
  // assets/other.png is in the archive but not declared, and the error keeps its #x fragment; in
  // the second document the same image sits inside a code span, so it is not counted as an image.
  files["doc.md"] = "![ok](assets/logo.png) ![web](https://x.org/a.png)\n\n![no](assets/other.png#x)\n";
  EXPECT_EQ(outcome(read_files(files)), "image is missing from the package: assets/other.png#x");
  files["doc.md"] = "`![no](assets/other.png)` ![ok](assets/logo.png)\n";
  EXPECT_EQ(outcome(read_files(files)), "ok");
}

TEST(ImageDestinations, ListsEveryImageOfTheBodyInOrder) {
  // The "as written" case hides "![" in several ways: split across lines, "!" as an entity, an
  // escaped "!", a block quote marker in between, and an escaped pipe in a table cell, so each
  // leaves a link but no image.
  const struct {
    const char* name;
    std::string document;
    std::vector<std::string> destinations;
  } cases[] = {
      {"inline and duplicates", "![a](x.png) ![b](x.png)\n", {"x.png", "x.png"}},
      {"reference definition", "![a][r]\n\n[r]: assets/r.png\n", {"assets/r.png"}},
      {"table cell, footnote and link text",
       "|h|\n|-|\n|![t](t.png)|\n\n[^1]\n\n[^1]: ![f](f.png)\n\n[![l](l.png)](x)\n",
       {"t.png", "f.png", "l.png"}},
      {"wiki link image", "![[assets/logo.png]]\n", {"assets/logo.png"}},
      {"front matter skipped", "---\nk: ![a](in.png)\n---\n![b](out.png)\n", {"out.png"}},
      {"a byte-order mark keeps the front matter", "\xEF\xBB\xBF---\nk: ![a](in.png)\n---\n",
       {"in.png"}},
      {"raw HTML is not an image", "<img src=\"h.png\">\n", {}},
      {"an image opens with \"![\" as written",
       "a!\n[a](x.png) &#33;[b](y.png) \\![c](z.png)\n\n> q!\n> [d](w.png)\n\n|h|\n|-|\n|!\\|[e](v.png)|\n", {}},
      {"empty destination", "![a]()\n", {""}},
      {"math and code spans hold no images",
       "$![a](m.png)$ `![c](c.png)`\n\n$$\n![d](d.png)\n$$\n", {}},
      {"a metadata block holds no images", "+++\nk = '![a](p.png)'\n+++\n![b](q.png)\n", {"q.png"}},
      {"smart punctuation leaves destinations alone", "![\"a\"](it's--x.png)\n", {"it's--x.png"}},
      {"a definition's indented second paragraph is no code block",
       "Term\n:   one\n\n    ![p](assets/p.png)\n", {"assets/p.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image_destinations(c.document), c.destinations);
  }
}

}  // namespace
}  // namespace nimbet::package

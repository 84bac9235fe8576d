// A document held in memory gives the page that a file with the same bytes gives, limits included.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "nimbet/preview/preview.h"
#include "page.h"

namespace nimbet::preview {
namespace {

namespace fs = std::filesystem;

TEST(MarkdownPage, MatchesThePageOfAFileWithTheSameBytes) {
  // The process id in the name keeps two test processes running at once from writing the same
  // file.
  const fs::path dir = fs::temp_directory_path() / ("nimbet-markdown-page-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The text is exactly kMaxMarkdownFileBytes long. The case with one more byte must give the
  // error page, so a file of exactly the limit is allowed.
  const std::string limit_text(kMaxMarkdownFileBytes, 'a');
  const struct {
    const char* name;
    std::string bytes;
    bool renders;
  } cases[] = {
      {"empty", "", true},
      {"byte-order mark and front matter", "\xEF\xBB\xBF---\ntitle: x\n---\n# Hi *there*\n", true},
      {"diagram, raw HTML, link and image",
       "```mermaid\npie\n\"a\": 1\n```\n<b>x</b> [l](http://e) ![alt](a.png)\n", true},
      {"exactly the limit", limit_text, true},
      {"one byte over the limit", limit_text + "a", false},
      {"Latin-1", "caf\xE9", false},
      {"NUL bytes", std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "doc.md";
    // The temporary ofstream flushes and closes at the end of this statement, before preview_file
    // opens the path. Every case overwrites the same doc.md.
    std::ofstream(path, std::ios::binary)
        .write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    const std::string page = preview_markdown(c.bytes);
    EXPECT_TRUE(page == preview_file(path.string()));
    // The test counts a case as refused only when the whole page equals head, Markdown error body
    // and tail, byte for byte.
    const bool error_page =
        page == std::string(kPageHead) + std::string(kMarkdownErrorBody) + std::string(kPageTail);
    EXPECT_EQ(error_page, !c.renders);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nimbet::preview

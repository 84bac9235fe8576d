// The page around the body: fixed head and tail, the plain-file branch with its limits, the
// package classification, and the C entry's single hand-over.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "nimbet/preview/nimbet_preview.h"
#include "nimbet/preview/preview.h"
#include "page.h"

namespace nimbet::preview {
namespace {

namespace fs = std::filesystem;

// The fixture gives each test its own empty directory, named after the process id and the test.
// TearDown removes the directory with everything in it.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("nimbet-page-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes in binary mode so no byte is translated. The stream closes before the path is returned,
  // so the file is complete when a test reads it.
  std::string write(const std::string& name, std::string_view bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  fs::path dir_;
};

// The page expected around a body: the fixed head, the body, then the fixed tail, with nothing in
// between.
std::string page_of(std::string_view body) {
  return std::string(kPageHead) + std::string(body) + std::string(kPageTail);
}

TEST_F(PageTest, HeadIsExactlyTheFixedBytes) {
  // The exact size and line count pin the head down, so any edit to its bytes must update these
  // two numbers too.
  EXPECT_EQ(kPageHead.size(), 1039u);
  EXPECT_EQ(std::count(kPageHead.begin(), kPageHead.end(), '\n'), 18);
  EXPECT_TRUE(kPageHead.starts_with("<!doctype html>\n<html><head><meta charset=\"utf-8\">\n"));
  // The content security policy loads nothing by default and allows only data: images and inline
  // styles.
  EXPECT_NE(kPageHead.find("content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'\">\n"),
            std::string_view::npos);
  EXPECT_TRUE(kPageHead.ends_with("th, td { border: 1px solid GrayText; padding: .3em .6em; }\n"
                                  "</style></head><body>\n"));
}

TEST_F(PageTest, PlainFilesRenderOrGiveTheMarkdownErrorPage) {
  const std::string limit_text(kMaxMarkdownFileBytes, 'a');
  // An empty file gives kEmptyDocumentBody, not the error body. A file one byte over the limit,
  // bytes that are not valid UTF-8, and a missing file all give kMarkdownErrorBody. So does a path
  // whose bytes up to an embedded NUL name a real file, so the NUL does not end the path.
  const struct {
    const char* name;
    std::string path;
    std::string body;
  } cases[] = {
      {"markdown", write("doc.md", "# Hi"), "<h1>Hi</h1>\n"},
      {"empty file", write("empty.md", ""), std::string(kEmptyDocumentBody)},
      {"exactly 8 MiB", write("limit.md", limit_text), "<p>" + limit_text + "</p>\n"},
      {"one byte more", write("over.md", limit_text + "a"), std::string(kMarkdownErrorBody)},
      {"Latin-1", write("latin1.md", "caf\xE9"), std::string(kMarkdownErrorBody)},
      {"missing", (dir_ / "absent.md").string(), std::string(kMarkdownErrorBody)},
      {"NUL inside the path", write("doc2.md", "x") + std::string("\0ignored", 8),
       std::string(kMarkdownErrorBody)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_TRUE on a comparison prints no values when it fails, whereas EXPECT_EQ would print
    // both pages, one of them over 8 MiB.
    EXPECT_TRUE(preview_file(c.path) == page_of(c.body));
  }
}

// The page for `path`, or nothing when it took more than a second. A FIFO that the renderer
// waits on is then opened here for writing and closed, so that the call ends and the test with it.
std::optional<std::string> page_within_a_second(const std::string& path) {
  // Runs preview_file on its own thread so a call stuck opening or reading a FIFO can be timed.
  // The lambda holds path by reference, which is safe only because every branch below waits for
  // the future before returning.
  auto page = std::async(std::launch::async, [&] { return preview_file(path); });
  if (page.wait_for(std::chrono::seconds(1)) == std::future_status::ready) return page.get();
  // On Linux, opening a FIFO read-write does not wait for a peer. It provides the writer that a
  // reader blocked in open is waiting for, and the close then lets that reader see end of file.
  const int release = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
  if (release >= 0) ::close(release);
  // The result is thrown away, but waiting here keeps the thread from still using path after this
  // function returns.
  page.wait();
  return std::nullopt;
}

TEST_F(PageTest, WhatIsNotARegularFileIsRefusedAtOnceUnderAnyName) {
  // Mode 0600 makes a named pipe. Opening it for reading blocks until a writer arrives, which is
  // exactly what page_within_a_second guards against.
  const auto fifo = [&](const std::string& name) {
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  };
  // A link with a Markdown or package name can point to a device. The refusal must follow what the
  // link resolves to, while the choice of error body still follows the link's own name.
  const auto link = [&](const std::string& name, const char* target) {
    fs::create_symlink(target, dir_ / name);
    return (dir_ / name).string();
  };
  const auto socket_at = [&](const std::string& name) {
    const std::string path = (dir_ / name).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than sun_path holds, so the zero-initialised address keeps a
    // terminating NUL.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(s);  // the socket file stays
    return path;
  };
  // A directory whose name ends in .md must be refused because of its type, whatever its name.
  fs::create_directory(dir_ / "folder.md");
  const struct {
    const char* name;
    std::string path;
    std::string_view body;
  } cases[] = {
      {"FIFO named .md", fifo("pipe.md"), kMarkdownErrorBody},
      {"FIFO named .mdpack", fifo("pipe.mdpack"), kPackageErrorBody},
      {"/dev/zero", "/dev/zero", kMarkdownErrorBody},
      {"character device through a link named .md", link("null.md", "/dev/null"), kMarkdownErrorBody},
      {"character device through a link named .mdpack", link("zero.mdpack", "/dev/zero"), kPackageErrorBody},
      {"directory", (dir_ / "folder.md").string(), kMarkdownErrorBody},
      {"socket named .md", socket_at("socket.md"), kMarkdownErrorBody},
      {"socket named .mdpack", socket_at("socket.mdpack"), kPackageErrorBody},
  };
  // Each case must finish within a second. The error body follows the name alone: names ending in
  // .mdpack give kPackageErrorBody, and all others, /dev/zero included, give kMarkdownErrorBody.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> page = page_within_a_second(c.path);
    ASSERT_TRUE(page.has_value()) << "still waiting after a second";
    EXPECT_EQ(*page, page_of(c.body));
  }
}

// A package name takes the package branch whether the path is missing, a file that is not a valid
// zip, or a directory. Only the last extension counts, so notes.mdpack.md is rendered as Markdown.
TEST_F(PageTest, PackagePathsTakeThePackageBranch) {
  EXPECT_EQ(preview_file((dir_ / "absent.mdpack").string()), page_of(kPackageErrorBody));
  EXPECT_EQ(preview_file(write("damaged.NimbetPack", "PK not a zip")), page_of(kPackageErrorBody));
  fs::create_directory(dir_ / "folder.mdpack");
  EXPECT_EQ(preview_file((dir_ / "folder.mdpack").string()), page_of(kPackageErrorBody));
  EXPECT_EQ(preview_file(write("notes.mdpack.md", "text")), page_of("<p>text</p>\n"));
}

TEST(PackagePath, ClassifiesByTheFinalNameOnly) {
  // The last extension, .mdpack or .nimbetpack, matches in any case. Trailing slashes and a final
  // "." are looked through, but a final ".." is not. An extension with nothing before its dot does
  // not count, and neither do multibyte UTF-8 letters in place of an ASCII one.
  const std::pair<std::string_view, bool> cases[] = {
      {"a.mdpack", true},        {"Notes.MDPACK", true},     {"x/y.MdPack", true},
      {"x.nimbetpack", true},    {"x.NimbetPack", true},     {"dir/a.mdpack/", true},
      {"a.mdpack//./", true},    {"a.mdpack/.", true},       {"/a.b.mdpack", true},
      {".mdpack", false},        {"dir/.mdpack", false},     {"a.mdpackx", false},
      {"a.pack", false},         {"notes.mdpack.md", false}, {"a.mdpack/..", false},
      {"mdpack", false},         {"a.", false},              {"", false},
      {"/", false},              {"a.mdpac\xC4\xB8", false},  {"a.\xEF\xBD\x8D" "dpack", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(is_nimbet_package_path(path), expected) << path;
}

// The C entry must call the callback once, with the whole page in one buffer, both for a rendered
// file and for an error page.
TEST_F(PageTest, TheEntryHandsOverTheWholePageExactlyOnce) {
  struct Sink {
    int calls = 0;
    std::string bytes;
  } sink;
  const std::string path = write("entry.md", "*hi*");
  // A lambda without captures converts to the C function pointer type, so the sink reaches it only
  // through the void* context.
  const nimbet_append_fn append = [](void* context, const std::uint8_t* bytes, std::size_t n) {
    auto* s = static_cast<Sink*>(context);
    ++s->calls;
    s->bytes.append(reinterpret_cast<const char*>(bytes), n);
  };
  nimbet_preview_html(path.c_str(), &sink, append);
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.bytes, page_of("<p><em>hi</em></p>\n"));

  // Clears both the call count and the bytes, so the second call is judged on its own.
  sink = {};
  nimbet_preview_html((dir_ / "missing.md").c_str(), &sink, append);
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.bytes, page_of(kMarkdownErrorBody));
}


// The page's reserve counts the bytes that may write much more than themselves in blocks of sixteen
// bytes (each block also reading the byte after it), whose lane counters are summed every 255
// blocks: every length around those edges must count exactly what a byte-by-byte count does.
TEST(PageCapacity, CountsEverySpecialByteWhateverTheLengthAndOffset) {
  // Holds every counted byte kind, a three-byte UTF-8 character, and list markers both followed
  // and not followed by space or tab. Repeating it puts different bytes at each block edge.
  const std::string pattern = "a>*b_~>>c* \xe2\x80\x94 _- +\t-x*&<&\n|`\n] ]]1. 2)\t3.x";
  // The lengths sit around 16, the block size, and around 255 * 16 = 4080, where lane counters are
  // summed. The last is 3 * 4080 + 5 = 12245, crossing that edge three times.
  for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 18u, 255u * 16u - 1u, 255u * 16u, 255u * 16u + 1u,
                                   255u * 16u + 17u, 3u * 255u * 16u + 5u}) {
    // Starting the view 3 or 8 bytes into the text changes which byte of the pattern falls at each
    // block edge.
    for (const std::size_t offset : {0u, 3u, 8u}) {
      std::string text;
      while (text.size() < length + offset) text += pattern;
      const std::string_view view = std::string_view(text).substr(offset, length);
      // A byte-by-byte reference count for each class that the reserve charges extra for.
      std::size_t quotes = 0, delimiters = 0, markers = 0, entities = 0, elements = 0;
      for (std::size_t i = 0; i < view.size(); ++i) {
        const char c = view[i];
        quotes += c == '>';
        delimiters += c == '*' || c == '_' || c == '~';
        // A marker counts only when another byte follows it and that byte is a space or tab. A
        // marker as the view's last byte adds nothing.
        markers += std::string_view("*-+.)]").find(c) != std::string_view::npos && i + 1 < view.size() &&
                   (view[i + 1] == ' ' || view[i + 1] == '\t');
        entities += c == '&' || c == '<';
        elements += c == '\n' || c == '|' || c == '`';
      }
      // Worked example: for "a>*" the capacity is head + 3 + 1 (3 / 2 rounded down) + 26 for '>' +
      // 5 for '*' + tail. The '*' is last, so it is not counted as a marker.
      EXPECT_EQ(page_capacity(view), kPageHead.size() + view.size() + view.size() / 2 + quotes * 26 +
                                         delimiters * 5 + markers * kMarkerBytes + entities * 4 +
                                         elements * kElementBytes + kPageTail.size())
          << length << " from " << offset;
    }
  }
}

// A page that outgrows its reserve is copied as it grows, and holds the old page and the new at
// once: documents whose pages run far longer than their Markdown still fit.
TEST(PageCapacity, PagesFitTheirReserve) {
  const auto times = [](std::string_view unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
  };
  // Each document repeats one construct 2000 times. For example, "&<" is two bytes that become
  // nine, while the reserve allows 2 + 1 + 2 * 4 = 11.
  const std::string documents[] = {
      times("a\n\n", 2000),           times("# a\n", 2000),        times("a\n=\n", 2000),
      "|a|\n|-|\n" + times("|b|\n", 2000), times("|-\n", 2000),  times("`a`", 2000),
      times("a  \n", 2000),            times("a\\\n", 2000),       times("> a\n\n", 2000),
      times("- a\n", 2000),            times("1. a\n\n", 2000),    times("*a* ", 2000),
      times("~~a~~ ", 2000),           times("&<", 2000),           "```\n" + times("<&\n", 2000),
      times("---\n", 2000),           times("- [x] a\n", 2000),  times("1. 2) - ", 2000), times("-\t", 2000),   times("a\n", 2000),
  };
  for (const std::string& document : documents) {
    // Only the upper bound is checked; a page may fall short of its reserve by any amount.
    EXPECT_LE(preview_markdown(document).size(), page_capacity(document)) << document.substr(0, 40);
  }
}

}  // namespace
}  // namespace nimbet::preview

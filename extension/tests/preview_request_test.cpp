#include "nimbet/extension/preview_request.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace nimbet::extension {
namespace {

// A file URL that records what was asked of it, in order, into a shared log.
class StandInUrl final : public FileUrl {
 public:
  StandInUrl(std::vector<std::string>& log, bool scope_starts, std::optional<std::string> path)
      : log_(log), scope_starts_(scope_starts), path_(std::move(path)) {}
  bool start_accessing_security_scope() override {
    log_.push_back("start");
    return scope_starts_;
  }
  void stop_accessing_security_scope() override { log_.push_back("stop"); }
  const char* file_system_representation() override {
    log_.push_back("path");
    return path_ ? path_->c_str() : nullptr;
  }

 private:
  std::vector<std::string>& log_;
  bool scope_starts_;
  std::optional<std::string> path_;
};

void append_to_string(void* context, const std::uint8_t* bytes, std::size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), length);
}

// The log of the test that is running; the render stand-in has no captured state, like the real
// entry, so it finds the log through this.
thread_local std::vector<std::string>* current_log = nullptr;
void logging_render(const char* path, void* context, nimbet_append_fn append) {
  current_log->push_back(std::string("render ") + path);
  append(context, reinterpret_cast<const std::uint8_t*>("page"), 4);
}

TEST(PreviewRequest, OpensTheScopeOnlyAroundTheRenderer) {
  const struct {
    const char* name;
    bool scope_starts;
    std::optional<std::string> path;
    bool give_error_pointer;
    std::vector<std::string> log;
    bool ok;
  } cases[] = {
      {"scoped file", true, "/p.md", true, {"start", "path", "render /p.md", "stop"}, true},
      {"scope refused: render anyway, never stop", false, "/p.md", true,
       {"start", "path", "render /p.md"}, true},
      {"no path, scoped", true, std::nullopt, true, {"start", "path", "stop"}, false},
      {"no path, unscoped", false, std::nullopt, true, {"start", "path"}, false},
      {"no path, no error pointer", true, std::nullopt, false, {"start", "path", "stop"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    current_log = &log;
    StandInUrl url(log, c.scope_starts, c.path);
    std::string buffer;
    PlatformError error{"untouched", -1};
    const bool ok = create_preview_data(url, &buffer, append_to_string,
                                        c.give_error_pointer ? &error : nullptr, logging_render);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(buffer, c.ok ? "page" : "");
    if (!c.ok && c.give_error_pointer) {
      EXPECT_EQ(error.domain, "NSCocoaErrorDomain");
      EXPECT_EQ(error.code, 262);
    } else {
      EXPECT_EQ(error.domain, "untouched");
    }
  }
}

class RealRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("nimbet-extension-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "doc.md") << "# Hello\n\n*world*\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

std::string preview(const std::string& path) {
  std::vector<std::string> log;
  StandInUrl url(log, true, path);
  std::string buffer;
  EXPECT_TRUE(create_preview_data(url, &buffer, append_to_string, nullptr));
  return buffer;
}

TEST_F(RealRendererTest, FilesPreviewAsPagesAndUnreadableOnesAsTheErrorPage) {
  const std::string page = preview((dir_ / "doc.md").string());
  EXPECT_TRUE(page.starts_with("<!doctype html>\n"));
  EXPECT_NE(page.find("<h1>Hello</h1>\n<p><em>world</em></p>\n</body></html>"), std::string::npos);
  EXPECT_TRUE(preview((dir_ / "absent.md").string())
                  .ends_with("<p>Nimbet could not read this Markdown file.</p></body></html>"));
}

TEST_F(RealRendererTest, ConcurrentPreviewsGiveIdenticalPages) {
  const std::string path = (dir_ / "doc.md").string();
  const std::string expected = preview(path);
  std::vector<std::string> pages(8);
  std::vector<std::thread> threads;
  for (auto& page : pages) threads.emplace_back([&page, &path] { page = preview(path); });
  for (auto& thread : threads) thread.join();
  for (const auto& page : pages) EXPECT_EQ(page, expected);
}

}  // namespace
}  // namespace nimbet::extension

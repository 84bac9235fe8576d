// The shared library as the host loads it: the entry errors answer on the calling thread before
// the call returns, and a null reply function makes a request do nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nimbet/updater/nimbet_sparkle.h"

namespace {

// One reply as the library delivered it. The text is copied into a std::string so that it is kept
// after the callback returns.
struct Reply {
  void* context;
  bool finished;
  std::string json;
};
// Global because record is passed as a plain C function pointer and cannot capture.
std::vector<Reply> replies;

void record(void* context, bool finished, const char* json) {
  replies.push_back({context, finished, json});
}

// A missing symbol is recorded as a non-fatal failure, and the null pointer is still cast and
// returned.
template <typename Function>
Function load(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  EXPECT_NE(symbol, nullptr) << name;
  return reinterpret_cast<Function>(symbol);
}

TEST(SharedLibrary, AnswersEntryErrorsSynchronously) {
  // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here and not at a
  // later call.
  void* library = dlopen(NIMBET_SPARKLE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto request = load<decltype(&nimbet_sparkle_request)>(library, "nimbet_sparkle_request");
  const auto commit = load<decltype(&nimbet_sparkle_commit)>(library, "nimbet_sparkle_commit");
  const auto take = load<decltype(&nimbet_sparkle_take_quit_request)>(
      library, "nimbet_sparkle_take_quit_request");
  ASSERT_NE(load<decltype(&nimbet_sparkle_disarm)>(library, "nimbet_sparkle_disarm"), nullptr);
  // Only the C entry points may be exported: this internal C++ symbol must not resolve.
  EXPECT_EQ(dlsym(library, "_ZN6nimbet7updater14process_bridgeEv"), nullptr);

  int context = 0;
  // Null data should answer Missing, "[1]" should answer Invalid, and a null reply function should
  // record nothing. The size check follows at once with no event loop run, so both replies must
  // arrive before request returns.
  request("status", nullptr, &context, record);
  request("status", "[1]", &context, record);
  request("status", "{}", &context, nullptr);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].context, &context);
  EXPECT_TRUE(replies[0].finished);
  EXPECT_EQ(replies[0].json, R"({"error":"Missing Sparkle request data"})");
  EXPECT_EQ(replies[1].json, R"({"error":"Invalid Sparkle request JSON"})");
  // With no session and nothing armed, commit of "t" and take both return false.
  EXPECT_FALSE(commit("t"));
  EXPECT_FALSE(take());
}

}  // namespace

// Requests, disarms, commits and takes from several threads at once while the main thread runs
// the main loop: every request gets exactly one final reply, entry errors on the calling thread
// and everything else on the main thread. Built under ThreadSanitizer by scripts/test.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nimbet/updater/bridge.h"
#include "nimbet/updater/standin.h"

namespace nimbet::updater {
namespace {

struct Outcome {
  std::atomic<int> finals{0};
  std::atomic<int> progress{0};
  std::thread::id thread;
  std::string text;  // written once, by the only final reply
};

void record(void* context, bool finished, const char* json) {
  auto* outcome = static_cast<Outcome*>(context);
  if (!finished) {
    ++outcome->progress;
    return;
  }
  outcome->thread = std::this_thread::get_id();
  outcome->text = json;
  ++outcome->finals;
}

TEST(Concurrency, EveryRequestFromAnyThreadGetsOneFinalReply) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 400;
  standin::Platform platform(nullptr);
  Bridge bridge(platform);

  std::vector<std::unique_ptr<Outcome>> outcomes(kThreads * kPerThread);
  for (auto& outcome : outcomes) outcome = std::make_unique<Outcome>();
  std::vector<std::thread::id> issuers(kThreads);
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      issuers[t] = std::this_thread::get_id();
      for (int i = 0; i < kPerThread; ++i) {
        Outcome* outcome = outcomes[t * kPerThread + i].get();
        switch (i % 6) {
          case 0:
            bridge.request("status", "{}", outcome, record);
            break;
          case 1:
            bridge.request("Check", "{\"bundle\":\"x\"}", outcome, record);
            break;
          case 2:
            bridge.request("validate", "{}", outcome, record);
            break;
          case 3:
            bridge.request("cancel", "{}", outcome, record);
            break;
          case 4:
            bridge.request("status", "[", outcome, record);
            break;
          default:
            bridge.request("status", nullptr, outcome, record);
            break;
        }
        bridge.disarm("t");
        EXPECT_FALSE(bridge.commit("t"));
        EXPECT_FALSE(bridge.take_quit_request());
      }
      --running;
    });
  }
  while (running > 0 || platform.queued() > 0) {
    platform.run_until_idle();
    std::this_thread::yield();
  }
  for (auto& thread : threads) thread.join();
  platform.run_until_idle();

  const std::thread::id main = std::this_thread::get_id();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      const Outcome& outcome = *outcomes[t * kPerThread + i];
      ASSERT_EQ(outcome.finals, 1) << t << "/" << i;
      EXPECT_EQ(outcome.progress, 0);
      const bool entry_error = i % 6 >= 4;
      EXPECT_EQ(outcome.thread, entry_error ? issuers[t] : main) << outcome.text;
      const char* expected[] = {nullptr,
                                R"({"error":"Unknown Sparkle operation"})",
                                nullptr,
                                R"({"ok":true})",
                                kInvalidJsonReply.data(),
                                kMissingDataReply.data()};
      if (expected[i % 6] != nullptr) {
        EXPECT_EQ(outcome.text, expected[i % 6]);
      }
    }
  }
  ASSERT_NE(bridge.driver(), nullptr);
  EXPECT_FALSE(bridge.driver()->request_active());
}

}  // namespace
}  // namespace nimbet::updater

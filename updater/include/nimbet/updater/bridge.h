// The process-wide side of the update bridge: the entry of requests from any thread, the driver
// and quit delegate created by the first request on the main thread, the held-quit flag, and the
// commit, disarm and take of the restart hand-shake. The C exports are thin calls into the one
// Bridge of the process (process_bridge); tests make their own over a stand-in platform.
#pragma once

#include <memory>
#include <string>

#include "nimbet/updater/driver.h"
#include "nimbet/updater/nimbet_sparkle.h"
#include "nimbet/updater/platform.h"

namespace nimbet::updater {

class Bridge {
 public:
  explicit Bridge(Platform& platform) : platform_(platform) {}
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Any thread. Answers the two entry errors on the calling thread; otherwise copies the request
  // and queues it for the main thread.
  void request(const char* operation, const char* data, void* context, nimbet_sparkle_reply reply);
  // Main thread only; false elsewhere.
  bool commit(const char* transaction);
  // Any thread; acts on the main thread.
  void disarm(const char* transaction);
  // Main thread only; false elsewhere, leaving the flag.
  bool take_quit_request();

  // The quit delegate's answer to a quit: cancel while an update session runs without a commit
  // (and remember the held quit), otherwise the answer of `original`, or terminate now.
  TerminateReply should_terminate(const DelegateHandle& original);

  // The driver, once the first request has reached the main thread.
  Driver* driver() const { return driver_.get(); }

 private:
  void run_request(const Request& request, void* context, nimbet_sparkle_reply reply);

  Platform& platform_;
  std::unique_ptr<Driver> driver_;
  DelegateHandle quit_delegate_;
  bool quit_requested_ = false;
};

// The bridge behind the C exports, created on first use and never destroyed.
Bridge& process_bridge();

}  // namespace nimbet::updater

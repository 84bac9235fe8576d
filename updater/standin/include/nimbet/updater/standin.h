// The stand-in platform of the Linux build: a main loop that the host runs on its main thread,
// bundle facts and an application delegate that a test sets, and a scripted updater that plays the
// update framework's part. Everything that crosses the boundary is written to one event log, one
// line per event, so that tests and the scenario runner can compare transcripts.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "nimbet/updater/bridge.h"
#include "nimbet/updater/platform.h"

namespace nimbet::updater::standin {

using EventLog = std::function<void(const std::string& line)>;

// A delegate as the stand-in application sees it: which messages it answers, the quit question,
// and every other message.
class ApplicationDelegate : public DelegateObject {
 public:
  virtual bool responds_to(std::string_view selector) const = 0;
  virtual TerminateReply should_terminate() = 0;  // only when it responds to the quit question
  virtual void receive(std::string_view selector) = 0;
};

// The host application's own delegate: answers the quit question with `answer` when it has one,
// and takes the messages named in `selectors`.
class HostDelegate : public ApplicationDelegate {
 public:
  HostDelegate(std::string name, std::optional<TerminateReply> answer,
               std::set<std::string, std::less<>> selectors, EventLog log);
  bool responds_to(std::string_view selector) const override;
  TerminateReply should_terminate() override;
  void receive(std::string_view selector) override;

 private:
  std::string name_;
  std::optional<TerminateReply> answer_;
  std::set<std::string, std::less<>> selectors_;
  EventLog log_;
};

struct BundleFacts {
  std::optional<std::string> identifier = std::string("com.nimbet.app");
  std::string path = "/Applications/Nimbet.app";
  std::optional<bool> read_only = false;
  std::optional<std::uint64_t> free_bytes = 10'000'000'000;
};

struct UpdaterFacts {
  bool starts = true;
  std::optional<std::string> start_error;   // its description when it does not start
  std::optional<bool> can_check;            // nothing: true exactly when no session runs
  std::optional<bool> session_in_progress;  // nothing: from the check to the cycle's end
};

class Platform;

// The scripted updater: records what the driver asks of it.
class Updater : public nimbet::updater::Updater {
 public:
  Updater(Platform& platform, Driver& driver) : platform_(platform), driver_(driver) {}
  void set_automatically_checks_for_updates(bool value) override;
  void set_automatically_downloads_updates(bool value) override;
  StartResult start() override;
  bool can_check_for_updates() override;
  void check_for_updates() override;
  bool session_in_progress() override;

  Driver& driver() { return driver_; }
  bool running_session = false;

 private:
  Platform& platform_;
  Driver& driver_;
};

class Platform : public nimbet::updater::Platform {
 public:
  explicit Platform(EventLog log);

  // The main loop. The thread that constructs the platform is the main thread until
  // become_main_thread names another; run_until_idle runs every queued task, also those queued
  // while it runs, and must be called there.
  void become_main_thread();
  std::size_t run_until_idle();
  std::size_t queued() const;

  void post_to_main(std::function<void()> task) override;
  bool is_main_thread() const override;
  std::optional<std::string> bundle_identifier() override;
  std::string bundle_path() override;
  std::optional<bool> volume_is_read_only() override;
  std::optional<std::uint64_t> free_bytes(const std::string& path) override;
  DelegateHandle application_delegate() override;
  void set_application_delegate(const DelegateHandle& delegate) override;
  DelegateHandle make_quit_delegate(Bridge& bridge, const DelegateHandle& original) override;
  std::optional<TerminateReply> ask_should_terminate(const DelegateHandle& delegate) override;
  std::shared_ptr<nimbet::updater::Updater> make_updater(Driver& driver) override;

  // The application: a quit attempt asks the delegate; any other message reaches the delegate
  // when it responds to it.
  TerminateReply quit();
  // The host's own delegate, set before the bridge stands in front of it.
  void set_host_delegate(const DelegateHandle& delegate);
  void send_to_delegate(std::string_view selector);

  // One step of the update framework, named as in the scenario format (see the README), with
  // its arguments, on the main thread. Returns false for an unknown step, off the main thread, or
  // when no updater exists yet.
  bool sparkle(std::string_view step, const nlohmann::json& arguments);

  // Handlers that log when they are called; an answer handler answered twice logs a fault.
  ChoiceHandler choice_handler(std::string name);
  Handler handler(std::string name);

  void log(const std::string& line) const;

  BundleFacts bundle;
  UpdaterFacts updater_facts;
  Updater* updater = nullptr;  // once the driver has created it

 private:
  EventLog log_;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::thread::id main_thread_;
  DelegateHandle delegate_;
  std::shared_ptr<Updater> updater_;
};

// The appcast item of a scenario's JSON description (see the README).
AppcastItem appcast_item(const nlohmann::json& description);

// The stand-in platform behind the process's exports in the Linux build.
Platform& process_platform();
void set_process_log(EventLog log);

}  // namespace nimbet::updater::standin

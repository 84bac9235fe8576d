// What the update bridge needs from the operating system and the update framework, as one small
// interface of our own. The macOS build implements it over the main dispatch queue, the main
// bundle, the file manager, the application object and the framework's updater; the Linux build
// over a stand-in whose facts and update cycle a test scripts. Everything here is called on the
// main thread except post_to_main and is_main_thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace nimbet::updater {

class Driver;
class Bridge;

// The update framework's answers to "an update was found" and "ready to install".
enum class Choice : int { Skip = 0, Install = 1, Dismiss = 2 };

// The application framework's answers to "should the application terminate". The bridge itself
// answers cancel or now; a host's own delegate may also answer later.
enum class TerminateReply : int { Cancel = 0, Now = 1, Later = 2 };

using ChoiceHandler = std::function<void(Choice)>;
using Handler = std::function<void()>;

// The facts of one appcast item that decide whether it is the update the host signed.
struct AppcastItem {
  bool information_only = false;
  bool delta = false;
  std::optional<std::string> display_version;
  std::optional<std::string> version;                    // the build version
  std::optional<std::string> file_url;                   // absolute text of the archive's address
  nlohmann::json properties = nlohmann::json::object();  // the item's extra properties by name
  std::uint64_t content_length = 0;
};

// The permission answer: no automatic checks, no automatic downloads, no system profile.
struct PermissionResponse {
  bool automatic_update_checks = false;
  bool automatic_update_downloading = false;
  bool send_system_profile = false;
};

// The refusal handed back for an appcast item that is not the signed update.
inline constexpr const char* kRefusalDomain = "NimbetUpdate";
inline constexpr long kRefusalCode = 1;
inline constexpr const char* kRefusalDescription =
    "Signed manifest and Sparkle appcast do not identify the same direct update";

struct StartResult {
  bool started = false;
  std::optional<std::string> error_description;  // when not started and the error says why
};

// The update framework's updater, created once with the main bundle as host and application
// bundle and the driver as user driver and delegate.
class Updater {
 public:
  virtual ~Updater() = default;
  virtual void set_automatically_checks_for_updates(bool value) = 0;
  virtual void set_automatically_downloads_updates(bool value) = 0;
  virtual StartResult start() = 0;
  virtual bool can_check_for_updates() = 0;
  virtual void check_for_updates() = 0;
  virtual bool session_in_progress() = 0;
};

// An application delegate object, opaque to the core.
class DelegateObject {
 public:
  virtual ~DelegateObject() = default;
};
using DelegateHandle = std::shared_ptr<DelegateObject>;

class Platform {
 public:
  virtual ~Platform() = default;

  // The main queue. post_to_main runs the task later on the main thread, in posting order.
  virtual void post_to_main(std::function<void()> task) = 0;
  virtual bool is_main_thread() const = 0;

  // The main bundle.
  virtual std::optional<std::string> bundle_identifier() = 0;
  virtual std::string bundle_path() = 0;  // file-system path, empty when it cannot be had
  virtual std::optional<bool> volume_is_read_only() = 0;  // nothing when it cannot be had
  virtual std::optional<std::uint64_t> free_bytes(const std::string& path) = 0;

  // The application's delegate. make_quit_delegate creates the object that stands in front of
  // `original` and asks `bridge` whether a quit may go ahead; ask_should_terminate has a
  // delegate answer the quit question, or returns nothing when it does not answer it.
  virtual DelegateHandle application_delegate() = 0;
  virtual void set_application_delegate(const DelegateHandle& delegate) = 0;
  virtual DelegateHandle make_quit_delegate(Bridge& bridge, const DelegateHandle& original) = 0;
  virtual std::optional<TerminateReply> ask_should_terminate(const DelegateHandle& delegate) = 0;

  // Creates the updater that reports to `driver`.
  virtual std::shared_ptr<Updater> make_updater(Driver& driver) = 0;
};

}  // namespace nimbet::updater

// The driver: the one object that holds all update state. It admits the host's requests (one
// active at a time), runs the operations, answers the update framework's callbacks on the host's
// behalf and delivers every reply. Everything here runs on the main thread; nothing locks.
//
// An update goes "check" (the host's signed manifest) -> "download" -> "prepare" (arms the
// restart checkpoint) -> commit (Bridge::commit), after which the framework installs and
// relaunches. Only an appcast item that equals the manifest in every signed value is accepted,
// its download is held to the signed size, and relaunch is allowed only after the commit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "nimbet/updater/documents.h"
#include "nimbet/updater/nimbet_sparkle.h"
#include "nimbet/updater/platform.h"

namespace nimbet::updater {

// Messages of the operations and callbacks; the host compares them exactly.
inline constexpr const char* kFallbackMessage = "Sparkle update failed";
inline constexpr const char* kCanceledMessage = "Update canceled";
inline constexpr const char* kUnknownOperationMessage = "Unknown Sparkle operation";
inline constexpr const char* kPendingUpdateMessage =
    "Finish or cancel the pending Sparkle update first";
inline constexpr const char* kOtherBundleMessage =
    "The update configuration belongs to a different application bundle";
inline constexpr const char* kLocationMessage =
    "Install Nimbet in Applications before updating; disk images and translocated or read-only "
    "apps cannot be updated";
inline constexpr const char* kSpaceMessage =
    "Not enough free space to stage and back up the update";
inline constexpr const char* kStoreMessage = "Store distribution cannot use Sparkle";
inline constexpr const char* kBusyMessage =
    "Sparkle is still finishing the previous update; try again shortly";
inline constexpr const char* kNoCandidateMessage = "Sparkle has no approved download candidate";
inline constexpr const char* kNotPreparedMessage = "The Sparkle package is no longer prepared";
inline constexpr const char* kUnexpectedCandidateMessage =
    "Unexpected Sparkle candidate or resumable installation";
inline constexpr const char* kLengthMessage = "Download length differs from signed metadata";
inline constexpr const char* kOversizeMessage = "Downloaded update exceeded its signed size";
inline constexpr const char* kNoCheckpointMessage =
    "Installation requested without a durable Nimbet restart checkpoint";
inline constexpr const char* kCycleEndedMessage =
    "Sparkle update cycle ended before completing the request";

// Staging and backing up an update needs three times its size plus this much free space.
inline constexpr std::uint64_t kSpaceReserve = 200'000'000;
inline constexpr std::uint64_t kSpaceFactor = 3;

class Driver {
 public:
  explicit Driver(Platform& platform) : platform_(platform) {}
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Admits the request and runs its operation.
  void request(const std::string& operation, const Document& document, void* context,
               nimbet_sparkle_reply reply);

  // Delivers one reply to the active request; dropped when none is active. A final reply ends
  // the request before its reply function runs.
  void send(std::string_view document, bool finished);
  // Records the message (the fallback message when there is none) as the last error and ends the
  // active request with it.
  void fail(std::optional<std::string> message);

  // The update framework's questions and reports, in the order of an update cycle.
  bool should_prompt_for_permission() const { return false; }
  PermissionResponse update_permission_response() const { return {}; }
  std::optional<std::string> feed_url_string() const { return feed_; }
  void show_user_initiated_update_check(Handler cancellation);
  bool should_proceed_with_update(const AppcastItem& item) const { return matches(item); }
  bool should_download_release_notes() const { return false; }
  void show_update_found(const AppcastItem& item, std::int64_t stage, ChoiceHandler reply);
  void show_update_release_notes() {}
  void show_update_release_notes_failed() {}
  void show_update_not_found(std::optional<std::string> error, const Handler& acknowledgement);
  void show_updater_error(std::optional<std::string> error, const Handler& acknowledgement);
  void show_download_initiated(Handler cancellation);
  void show_download_expected_content_length(std::uint64_t length);
  void show_download_received_data(std::uint64_t length);
  void show_download_started_extracting();
  void show_extraction_progress(double) {}
  void show_ready_to_install_and_relaunch(ChoiceHandler reply);
  bool should_relaunch_application() const { return committed_; }
  bool should_postpone_relaunch() const { return !committed_; }
  void show_installing_update(bool application_terminated);
  void show_update_installed_and_relaunched(bool relaunched, const Handler& acknowledgement);
  void dismiss_update_installation();
  void did_finish_update_cycle(std::optional<std::string> error);

  // Whether the item is exactly the update of the signed manifest.
  bool matches(const AppcastItem& item) const;

  // The restart hand-shake.
  bool commit(std::string_view transaction);
  void disarm(std::string_view transaction);

  bool committed() const { return committed_; }
  bool update_session_in_progress() const { return updater_ && updater_->session_in_progress(); }

  // Read-only views for tests and diagnostics.
  bool request_active() const { return callback_ != nullptr; }
  const std::optional<std::string>& last_error() const { return last_error_; }
  bool holds_ready() const { return static_cast<bool>(ready_); }
  bool holds_choice() const { return static_cast<bool>(choice_); }
  bool holds_cancellation() const { return static_cast<bool>(cancel_download_); }
  bool has_updater() const { return updater_ != nullptr; }

 private:
  void check_for_update(const Document& document);
  void download();
  void prepare(const Document& document);
  void status();
  void validate();
  void cancel();

  const nlohmann::json* candidate_member(std::string_view name) const;
  void cancel_download_if_held();

  Platform& platform_;

  std::shared_ptr<Updater> updater_;
  Document candidate_;
  std::optional<std::string> feed_;
  std::optional<nlohmann::json> transaction_;
  ChoiceHandler choice_;
  ChoiceHandler ready_;
  Handler cancel_download_;
  void* context_ = nullptr;
  nimbet_sparkle_reply callback_ = nullptr;
  std::string operation_;
  std::optional<std::string> last_error_;
  std::uint64_t received_ = 0;
  bool committed_ = false;
  bool cancellation_requested_ = false;
};

}  // namespace nimbet::updater

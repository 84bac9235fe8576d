// The update framework's callbacks. The driver shows nothing: it refuses every appcast item that
// is not the signed update, holds the framework's answer handlers until the host's next request or
// commit, holds the download to the signed size and relays progress and errors to the host.
#include <limits>
#include <string>
#include <utility>

#include "nimbet/updater/driver.h"

namespace nimbet::updater {
namespace {

using nlohmann::json;

bool text_equals(const std::optional<std::string>& text, const json* value) {
  if (!text) return false;
  const json given(*text);
  return values_equal(&given, value);
}

}  // namespace

bool Driver::matches(const AppcastItem& item) const {
  if (!candidate_) return false;
  if (item.information_only || item.delta) return false;
  if (!text_equals(item.display_version, candidate_member("version"))) return false;
  if (!text_equals(item.version, candidate_member("build"))) return false;
  if (!text_equals(item.file_url, candidate_member("url"))) return false;
  if (!values_equal(member(item.properties, "nimbet:sha256"), candidate_member("sha256")))
    return false;
  if (!values_equal(member(item.properties, "nimbet:target"), candidate_member("target")))
    return false;
  const json direct("direct");
  if (!values_equal(member(item.properties, "nimbet:distribution"), &direct)) return false;
  const std::optional<std::uint64_t> size = signed_size(candidate_.get());
  return size && item.content_length == *size;
}

void Driver::show_user_initiated_update_check(Handler cancellation) {
  cancel_download_ = std::move(cancellation);
}

void Driver::show_update_found(const AppcastItem& item, std::int64_t stage, ChoiceHandler reply) {
  // Only an update that is not yet downloaded: a resumed installation was never held to the
  // signed size by this driver.
  if (matches(item) && stage == 0) {
    choice_ = std::move(reply);
    send(ok_reply(), true);
    return;
  }
  reply(Choice::Skip);
  fail(kUnexpectedCandidateMessage);
}

void Driver::show_update_not_found(std::optional<std::string> error,
                                   const Handler& acknowledgement) {
  fail(std::move(error));
  if (acknowledgement) acknowledgement();
}

void Driver::show_updater_error(std::optional<std::string> error, const Handler& acknowledgement) {
  fail(std::move(error));
  if (acknowledgement) acknowledgement();
}

void Driver::show_download_initiated(Handler cancellation) {
  cancel_download_ = std::move(cancellation);
  received_ = 0;
}

void Driver::cancel_download_if_held() {
  // The handler stays held: the end of the cycle releases it. A framework that stops late may
  // still extract and offer the archive: it counts as cancelled, so that offer is skipped.
  cancellation_requested_ = true;
  if (cancel_download_) cancel_download_();
}

void Driver::show_download_expected_content_length(std::uint64_t length) {
  const std::optional<std::uint64_t> size = signed_size(candidate_.get());
  if (size && length == *size) return;
  cancel_download_if_held();
  fail(kLengthMessage);
}

void Driver::show_download_received_data(std::uint64_t length) {
  // The running total saturates instead of wrapping, so no sequence of chunks can bring it back
  // under the limit.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  received_ = length > kMax - received_ ? kMax : received_ + length;
  const std::optional<std::uint64_t> size = signed_size(candidate_.get());
  if (!size || received_ > *size) {
    cancel_download_if_held();
    fail(kOversizeMessage);
    return;
  }
  // Progress is for a "download" only: after a "cancel" displaced it, late data would otherwise
  // reach the cancel's reply function.
  if (operation_ == "download") send(bytes_reply(received_), false);
}

void Driver::show_download_started_extracting() {
  cancel_download_ = nullptr;
}

void Driver::show_ready_to_install_and_relaunch(ChoiceHandler reply) {
  if (cancellation_requested_) {
    reply(Choice::Skip);
    return;
  }
  ready_ = std::move(reply);
  send(ok_reply(), true);
}

void Driver::show_installing_update(bool) {
  // The retry handler is never used: without a commit there is nothing to retry.
  if (!committed_) fail(kNoCheckpointMessage);
}

void Driver::show_update_installed_and_relaunched(bool, const Handler& acknowledgement) {
  if (acknowledgement) acknowledgement();
}

void Driver::dismiss_update_installation() {
  choice_ = nullptr;
  ready_ = nullptr;
  cancel_download_ = nullptr;
}

void Driver::did_finish_update_cycle(std::optional<std::string> error) {
  choice_ = nullptr;
  ready_ = nullptr;
  cancel_download_ = nullptr;
  if (operation_ == "cancel") {
    send(ok_reply(), true);
  } else if (callback_ != nullptr) {
    fail(error ? std::move(error) : std::optional<std::string>(kCycleEndedMessage));
  }
}

}  // namespace nimbet::updater

// The six operations. "check" refuses copies that cannot update themselves safely before it
// adopts the host's signed manifest and has the updater look for that update.
#include <limits>
#include <string>
#include <utility>

#include "nimbet/updater/driver.h"

namespace nimbet::updater {
namespace {

using nlohmann::json;

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// 3 × size + 200,000,000, or nothing when that does not fit in 64 bits: no file system has so
// much free, so an overflow must refuse rather than wrap to a small requirement.
std::optional<std::uint64_t> space_needed(std::uint64_t size) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (size > (kMax - kSpaceReserve) / kSpaceFactor) return std::nullopt;
  return kSpaceFactor * size + kSpaceReserve;
}

}  // namespace

const json* Driver::candidate_member(std::string_view name) const {
  return candidate_ ? member(*candidate_, name) : nullptr;
}

void Driver::check_for_update(const Document& document) {
  // A running download is as pending as a found or downloaded update: adopting a new manifest
  // under it would measure the transfer against another size and let "prepare" arm another
  // version than the one being installed.
  if (ready_ || choice_ || cancel_download_) return fail(kPendingUpdateMessage);

  const std::optional<std::string> identifier = platform_.bundle_identifier();
  const std::optional<json> identifier_value =
      identifier ? std::optional<json>(*identifier) : std::nullopt;
  if (!values_equal(identifier_value ? &*identifier_value : nullptr, member(*document, "bundle")))
    return fail(kOtherBundleMessage);

  const bool read_only = platform_.volume_is_read_only().value_or(false);
  const std::string path = platform_.bundle_path();
  if (read_only || path.find("/AppTranslocation/") != std::string::npos ||
      path.starts_with("/Volumes/"))
    return fail(kLocationMessage);

  // A "size" that is not a non-negative integer gives no requirement to meet: refused here.
  const std::uint64_t free = platform_.free_bytes(path).value_or(0);
  const std::optional<std::uint64_t> size = signed_size(document.get());
  const std::optional<std::uint64_t> needed = size ? space_needed(*size) : std::nullopt;
  if (!needed || free < *needed) return fail(kSpaceMessage);

  // While the framework is still in a cycle nothing may be adopted: the running cycle's download
  // limit, a late ready-to-install and "prepare" all read the adopted manifest, and the restart
  // commitment must not be withdrawn by a check that does not start anything.
  if (updater_ && !updater_->can_check_for_updates()) return fail(kBusyMessage);

  candidate_ = document;
  const json* feed = member(*document, "feed");
  feed_ =
      feed != nullptr && feed->is_string() ? std::optional(feed->get<std::string>()) : std::nullopt;
  committed_ = false;
  cancellation_requested_ = false;
  last_error_.reset();

  if (!updater_) {
    if (ends_with(*identifier, ".store") || ends_with(*identifier, ".sandbox-test"))
      return fail(kStoreMessage);
    updater_ = platform_.make_updater(*this);
    updater_->set_automatically_checks_for_updates(false);
    updater_->set_automatically_downloads_updates(false);
    // The updater stays even when it does not start; a later "check" only asks it again
    // whether it can check.
    StartResult started = updater_->start();
    if (!started.started) return fail(std::move(started.error_description));
    if (!updater_->can_check_for_updates()) return fail(kBusyMessage);
  }

  // The request stays active: the framework's callbacks bring its final reply.
  updater_->check_for_updates();
}

void Driver::download() {
  if (!choice_) return fail(kNoCandidateMessage);
  ChoiceHandler taken = std::exchange(choice_, nullptr);
  taken(Choice::Install);
}

void Driver::prepare(const Document& document) {
  if (!ready_ || !values_equal(member(*document, "version"), candidate_member("version")))
    return fail(kNotPreparedMessage);
  const json* transaction = member(*document, "transaction");
  transaction_ = transaction ? std::optional<json>(*transaction) : std::nullopt;
  send(ok_reply(), true);
}

void Driver::status() {
  if (last_error_) return fail(last_error_);
  send(ok_reply(), true);
}

void Driver::validate() {
  if (!ready_) return fail(kNotPreparedMessage);
  send(ok_reply(), true);
}

void Driver::cancel() {
  committed_ = false;
  transaction_.reset();
  cancellation_requested_ = true;
  if (ready_) {
    std::exchange(ready_, nullptr)(Choice::Skip);
  } else if (choice_) {
    std::exchange(choice_, nullptr)(Choice::Dismiss);
  } else if (cancel_download_) {
    cancel_download_();
    cancel_download_ = nullptr;
  } else if (!updater_ || !updater_->session_in_progress()) {
    send(ok_reply(), true);
  }
  // Otherwise the final reply comes when the framework ends its update cycle.
}

}  // namespace nimbet::updater

#include "nimbet/updater/standin.h"

#include <utility>

namespace nimbet::updater::standin {
namespace {

using nlohmann::json;

constexpr std::string_view kShouldTerminate = "applicationShouldTerminate:";

std::string choice_name(Choice choice) {
  switch (choice) {
    case Choice::Skip:
      return "skip (0)";
    case Choice::Install:
      return "install (1)";
    case Choice::Dismiss:
      return "dismiss (2)";
  }
  return "choice " + std::to_string(static_cast<int>(choice));
}

std::string reply_name(TerminateReply reply) {
  switch (reply) {
    case TerminateReply::Cancel:
      return "cancel (0)";
    case TerminateReply::Now:
      return "terminate now (1)";
    case TerminateReply::Later:
      return "terminate later (2)";
  }
  return "reply " + std::to_string(static_cast<int>(reply));
}

std::string quoted(const std::optional<std::string>& text) {
  return text ? json(*text).dump(-1, ' ', false, json::error_handler_t::replace) : "none";
}

std::optional<std::string> optional_text(const json& arguments, std::string_view name) {
  const json* value = member(arguments, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::uint64_t count(const json& arguments, std::string_view name) {
  const json* value = member(arguments, name);
  const std::optional<std::uint64_t> number =
      value != nullptr && (value->is_number_unsigned() ||
                           (value->is_number_integer() && value->get<std::int64_t>() >= 0))
          ? std::optional(value->get<std::uint64_t>())
          : std::nullopt;
  return number.value_or(0);
}

// The proxy in front of the host's delegate: answers the quit question itself and forwards every
// other message it does not take to the delegate it stands in front of.
class QuitDelegate : public ApplicationDelegate {
 public:
  QuitDelegate(Bridge& bridge, DelegateHandle original)
      : bridge_(bridge), original_(std::move(original)) {}

  bool responds_to(std::string_view selector) const override {
    if (selector == kShouldTerminate || selector == "respondsToSelector:" ||
        selector == "forwardingTargetForSelector:")
      return true;
    const auto* original = dynamic_cast<const ApplicationDelegate*>(original_.get());
    return original != nullptr && original->responds_to(selector);
  }
  TerminateReply should_terminate() override { return bridge_.should_terminate(original_); }
  void receive(std::string_view selector) override {
    if (auto* original = dynamic_cast<ApplicationDelegate*>(original_.get()))
      original->receive(selector);
  }

 private:
  Bridge& bridge_;
  DelegateHandle original_;
};

}  // namespace

HostDelegate::HostDelegate(std::string name, std::optional<TerminateReply> answer,
                           std::set<std::string, std::less<>> selectors, EventLog log)
    : name_(std::move(name)),
      answer_(answer),
      selectors_(std::move(selectors)),
      log_(std::move(log)) {}

bool HostDelegate::responds_to(std::string_view selector) const {
  if (selector == kShouldTerminate) return answer_.has_value();
  return selectors_.find(selector) != selectors_.end();
}

TerminateReply HostDelegate::should_terminate() {
  const TerminateReply answer = answer_.value_or(TerminateReply::Now);
  log_("delegate " + name_ + " answers the quit with " + reply_name(answer));
  return answer;
}

void HostDelegate::receive(std::string_view selector) {
  log_("delegate " + name_ + " received " + std::string(selector));
}

void Updater::set_automatically_checks_for_updates(bool value) {
  platform_.log(std::string("updater automatic checks := ") + (value ? "true" : "false"));
}

void Updater::set_automatically_downloads_updates(bool value) {
  platform_.log(std::string("updater automatic downloads := ") + (value ? "true" : "false"));
}

StartResult Updater::start() {
  const UpdaterFacts& facts = platform_.updater_facts;
  platform_.log(facts.starts ? "updater start -> started"
                             : "updater start -> failed with " + quoted(facts.start_error));
  return {facts.starts, facts.starts ? std::nullopt : facts.start_error};
}

bool Updater::can_check_for_updates() {
  const bool can = platform_.updater_facts.can_check.value_or(!running_session);
  platform_.log(std::string("updater can check -> ") + (can ? "true" : "false"));
  return can;
}

void Updater::check_for_updates() {
  running_session = true;
  platform_.log("updater checks for updates");
}

bool Updater::session_in_progress() {
  const bool running = platform_.updater_facts.session_in_progress.value_or(running_session);
  platform_.log(std::string("updater session in progress -> ") + (running ? "true" : "false"));
  return running;
}

Platform::Platform(EventLog log) : log_(std::move(log)), main_thread_(std::this_thread::get_id()) {}

void Platform::become_main_thread() {
  const std::lock_guard lock(mutex_);
  main_thread_ = std::this_thread::get_id();
}

std::size_t Platform::run_until_idle() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      const std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++ran;
  }
}

std::size_t Platform::queued() const {
  const std::lock_guard lock(mutex_);
  return queue_.size();
}

void Platform::post_to_main(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
}

bool Platform::is_main_thread() const {
  const std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

std::optional<std::string> Platform::bundle_identifier() {
  return bundle.identifier;
}
std::string Platform::bundle_path() {
  return bundle.path;
}
std::optional<bool> Platform::volume_is_read_only() {
  return bundle.read_only;
}
std::optional<std::uint64_t> Platform::free_bytes(const std::string&) {
  return bundle.free_bytes;
}

DelegateHandle Platform::application_delegate() {
  return delegate_;
}

void Platform::set_host_delegate(const DelegateHandle& delegate) {
  delegate_ = delegate;
}

void Platform::set_application_delegate(const DelegateHandle& delegate) {
  delegate_ = delegate;
  log("application delegate := quit delegate");
}

DelegateHandle Platform::make_quit_delegate(Bridge& bridge, const DelegateHandle& original) {
  log(original ? "quit delegate created in front of the host's delegate"
               : "quit delegate created with no original delegate");
  return std::make_shared<QuitDelegate>(bridge, original);
}

std::optional<TerminateReply> Platform::ask_should_terminate(const DelegateHandle& delegate) {
  auto* target = dynamic_cast<ApplicationDelegate*>(delegate.get());
  if (target == nullptr || !target->responds_to(kShouldTerminate)) return std::nullopt;
  return target->should_terminate();
}

std::shared_ptr<nimbet::updater::Updater> Platform::make_updater(Driver& driver) {
  log("updater created with the main bundle and the driver");
  updater_ = std::make_shared<Updater>(*this, driver);
  updater = updater_.get();
  return updater_;
}

TerminateReply Platform::quit() {
  const TerminateReply answer = ask_should_terminate(delegate_).value_or(TerminateReply::Now);
  log("quit -> " + reply_name(answer));
  return answer;
}

void Platform::send_to_delegate(std::string_view selector) {
  auto* target = dynamic_cast<ApplicationDelegate*>(delegate_.get());
  if (target != nullptr && target->responds_to(selector)) {
    target->receive(selector);
  } else {
    log("message " + std::string(selector) + " not taken by the application delegate");
  }
}

ChoiceHandler Platform::choice_handler(std::string name) {
  auto called = std::make_shared<bool>(false);
  return [this, name = std::move(name), called](Choice choice) {
    log("sparkle " + name + " answered " + choice_name(choice));
    if (std::exchange(*called, true)) log("FAULT: sparkle " + name + " answered twice");
  };
}

Handler Platform::handler(std::string name) {
  // Cancelling what is already cancelled does no harm, so repeated calls are only logged.
  return [this, name = std::move(name)] { log("sparkle " + name + " called"); };
}

void Platform::log(const std::string& line) const {
  if (log_) log_(line);
}

bool Platform::sparkle(std::string_view step, const json& arguments) {
  // The framework calls back only on the main thread, and only once it has an updater.
  if (updater == nullptr || !is_main_thread()) return false;
  Driver& driver = updater->driver();
  if (step == "permission") {
    log(std::string("sparkle asks to prompt for permission -> ") +
        (driver.should_prompt_for_permission() ? "true" : "false"));
    const PermissionResponse response = driver.update_permission_response();
    log(std::string("sparkle permission answered: automatic checks ") +
        (response.automatic_update_checks ? "true" : "false") + ", automatic downloads " +
        (response.automatic_update_downloading ? "true" : "false") + ", system profile " +
        (response.send_system_profile ? "true" : "false"));
  } else if (step == "feed") {
    log("sparkle asks for the feed -> " + quoted(driver.feed_url_string()));
  } else if (step == "checkStarted") {
    driver.show_user_initiated_update_check(handler("check cancellation"));
  } else if (step == "proceed") {
    const bool proceed = driver.should_proceed_with_update(appcast_item(arguments));
    log(proceed ? std::string("sparkle asks to proceed -> true")
                : std::string("sparkle asks to proceed -> false with error ") + kRefusalDomain +
                      " " + std::to_string(kRefusalCode) + " " + quoted(kRefusalDescription));
  } else if (step == "releaseNotes") {
    log(std::string("sparkle asks to download release notes -> ") +
        (driver.should_download_release_notes() ? "true" : "false"));
  } else if (step == "found") {
    const json* stage = member(arguments, "stage");
    driver.show_update_found(
        appcast_item(arguments),
        stage != nullptr && stage->is_number_integer() ? stage->get<std::int64_t>() : 0,
        choice_handler("update found handler"));
  } else if (step == "releaseNotesData") {
    driver.show_update_release_notes();
  } else if (step == "releaseNotesFailed") {
    driver.show_update_release_notes_failed();
  } else if (step == "notFound") {
    driver.show_update_not_found(optional_text(arguments, "error"),
                                 handler("not-found acknowledgement"));
  } else if (step == "error") {
    driver.show_updater_error(optional_text(arguments, "error"), handler("error acknowledgement"));
  } else if (step == "downloadStarted") {
    driver.show_download_initiated(handler("download cancellation"));
  } else if (step == "expectedLength") {
    driver.show_download_expected_content_length(count(arguments, "length"));
  } else if (step == "data") {
    driver.show_download_received_data(count(arguments, "length"));
  } else if (step == "extracting") {
    driver.show_download_started_extracting();
  } else if (step == "extractionProgress") {
    driver.show_extraction_progress(0.5);
  } else if (step == "ready") {
    driver.show_ready_to_install_and_relaunch(choice_handler("ready-to-install handler"));
  } else if (step == "relaunch") {
    log(std::string("sparkle asks to relaunch -> ") +
        (driver.should_relaunch_application() ? "true" : "false"));
    log(std::string("sparkle asks to postpone the relaunch -> ") +
        (driver.should_postpone_relaunch() ? "true" : "false"));
  } else if (step == "installing") {
    const json* terminated = member(arguments, "terminated");
    driver.show_installing_update(terminated != nullptr && terminated->is_boolean() &&
                                  terminated->get<bool>());
  } else if (step == "installed") {
    driver.show_update_installed_and_relaunched(true, handler("installed acknowledgement"));
  } else if (step == "dismiss") {
    driver.dismiss_update_installation();
  } else if (step == "cycleEnd") {
    updater->running_session = false;
    driver.did_finish_update_cycle(optional_text(arguments, "error"));
  } else {
    return false;
  }
  return true;
}

AppcastItem appcast_item(const json& description) {
  AppcastItem item;
  const auto flag = [&](std::string_view name) {
    const json* value = member(description, name);
    return value != nullptr && value->is_boolean() && value->get<bool>();
  };
  item.information_only = flag("informationOnly");
  item.delta = flag("delta");
  item.display_version = optional_text(description, "displayVersion");
  item.version = optional_text(description, "version");
  item.file_url = optional_text(description, "url");
  if (const json* properties = member(description, "properties");
      properties != nullptr && properties->is_object())
    item.properties = *properties;
  item.content_length = count(description, "length");
  return item;
}

}  // namespace nimbet::updater::standin

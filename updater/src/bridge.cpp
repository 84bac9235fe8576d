#include "nimbet/updater/bridge.h"

#include <cstring>
#include <string>
#include <utility>

namespace nimbet::updater {
namespace {

// A transaction identifier as text, or nothing for a null pointer or bytes that are not UTF-8:
// neither can equal an armed identifier.
std::optional<std::string> transaction_text(const char* transaction) {
  if (transaction == nullptr) return std::nullopt;
  std::string text(transaction);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

void Bridge::request(const char* operation, const char* data, void* context,
                     nimbet_sparkle_reply reply) {
  if (reply == nullptr) return;
  auto parsed = parse_request(operation, data);
  if (!parsed) {
    const std::string_view text =
        parsed.error() == EntryError::Missing ? kMissingDataReply : kInvalidJsonReply;
    reply(context, true, std::string(text).c_str());
    return;
  }
  platform_.post_to_main([this, request = std::move(*parsed), context, reply] {
    run_request(request, context, reply);
  });
}

void Bridge::run_request(const Request& request, void* context, nimbet_sparkle_reply reply) {
  if (!driver_) driver_ = std::make_unique<Driver>(platform_);
  if (!quit_delegate_) {
    quit_delegate_ = platform_.make_quit_delegate(*this, platform_.application_delegate());
    platform_.set_application_delegate(quit_delegate_);
  }
  driver_->request(request.operation, request.document, context, reply);
}

bool Bridge::commit(const char* transaction) {
  if (!platform_.is_main_thread() || !driver_) return false;
  const std::optional<std::string> text = transaction_text(transaction);
  if (!driver_->holds_ready() || !text) return false;
  return driver_->commit(*text);
}

void Bridge::disarm(const char* transaction) {
  std::optional<std::string> text = transaction_text(transaction);
  if (!text) return;
  platform_.post_to_main([this, text = std::move(*text)] {
    if (driver_) driver_->disarm(text);
  });
}

bool Bridge::take_quit_request() {
  if (!platform_.is_main_thread()) return false;
  return std::exchange(quit_requested_, false);
}

TerminateReply Bridge::should_terminate(const DelegateHandle& original) {
  if (driver_ && !driver_->committed() && driver_->update_session_in_progress()) {
    quit_requested_ = true;
    return TerminateReply::Cancel;
  }
  if (original) {
    if (const auto answer = platform_.ask_should_terminate(original)) return *answer;
  }
  return TerminateReply::Now;
}

}  // namespace nimbet::updater

// Admission of requests, the two reply primitives and the restart hand-shake.
#include "nimbet/updater/driver.h"

#include <string>
#include <utility>

namespace nimbet::updater {

void Driver::request(const std::string& operation, const Document& document, void* context,
                     nimbet_sparkle_reply reply) {
  if (operation == "cancel" && callback_ != nullptr) {
    fail(std::string(kCanceledMessage));
  } else if (callback_ != nullptr) {
    // Refused without effect: the active request, its reply function and the last error stay.
    reply(context, true, std::string(kAlreadyActiveReply).c_str());
    return;
  }
  context_ = context;
  callback_ = reply;
  operation_ = operation;

  if (operation == "check") {
    check_for_update(document);
  } else if (operation == "download") {
    download();
  } else if (operation == "prepare") {
    prepare(document);
  } else if (operation == "status") {
    status();
  } else if (operation == "validate") {
    validate();
  } else if (operation == "cancel") {
    cancel();
  } else {
    fail(std::string(kUnknownOperationMessage));
  }
}

void Driver::send(std::string_view document, bool finished) {
  if (callback_ == nullptr) return;
  const nimbet_sparkle_reply callback = callback_;
  void* const context = context_;
  // A final reply ends the request first, so that whatever its reply function sets off finds no
  // active request and this request is never called again.
  if (finished) {
    callback_ = nullptr;
    context_ = nullptr;
  }
  const std::string text(document);
  callback(context, finished, text.c_str());
}

void Driver::fail(std::optional<std::string> message) {
  // A failure without a description is still a failure: "status" must not report success after
  // it, so the fallback message is what is remembered.
  last_error_ = message ? std::move(message) : std::optional<std::string>(kFallbackMessage);
  send(error_reply(*last_error_), true);
}

bool Driver::commit(std::string_view transaction) {
  if (!ready_) return false;
  const nlohmann::json given(transaction);
  if (!transaction_ || !values_equal(&*transaction_, &given)) return false;
  committed_ = true;
  ChoiceHandler taken = std::exchange(ready_, nullptr);
  taken(Choice::Install);
  return true;
}

void Driver::disarm(std::string_view transaction) {
  const nlohmann::json given(transaction);
  if (!committed_ && transaction_ && values_equal(&*transaction_, &given)) transaction_.reset();
}

}  // namespace nimbet::updater

// Properties of the update bridge on any request: the first byte picks the operation, the rest is
// the request document. Every request gets exactly one final reply; entry errors are the fixed
// texts, answered before the call returns; every other reply is a one-member JSON object of the
// reply forms; and a rejected "check" never creates the updater.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "nimbet/updater/bridge.h"
#include "nimbet/updater/standin.h"

namespace {

void require(bool property) {
  if (!property) std::abort();
}

struct Replies {
  int finals = 0;
  std::vector<std::string> texts;
};

void record(void* context, bool finished, const char* json) {
  auto* replies = static_cast<Replies*>(context);
  require(replies->finals == 0);  // nothing after the final reply
  if (finished) ++replies->finals;
  replies->texts.emplace_back(json);
}

bool is_reply_form(const std::string& text) {
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object() || document.size() != 1) return false;
  if (const auto ok = document.find("ok"); ok != document.end()) return *ok == true;
  if (const auto error = document.find("error"); error != document.end()) return error->is_string();
  const auto bytes = document.find("bytes");
  return bytes != document.end() && bytes->is_number_unsigned();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbet::updater;
  static constexpr const char* kOperations[] = {"check",    "download", "prepare", "status",
                                                "validate", "cancel",   "Check"};
  if (size == 0) return 0;
  const std::string operation = kOperations[data[0] % std::size(kOperations)];
  const std::string document(reinterpret_cast<const char*>(data + 1), size - 1);  // to a NUL

  standin::Platform platform(nullptr);
  platform.bundle.free_bytes = 300'000'000;
  Bridge bridge(platform);
  Replies replies;
  bridge.request(operation.c_str(), document.c_str(), &replies, record);
  const bool entry_error = !parse_request(operation.c_str(), document.c_str()).has_value();
  if (entry_error) {
    require(replies.finals == 1 && replies.texts.size() == 1);
    require(replies.texts[0] == kInvalidJsonReply);
    require(platform.queued() == 0);
    return 0;
  }
  require(replies.texts.empty());
  platform.run_until_idle();
  Driver* driver = bridge.driver();
  require(driver != nullptr);
  if (operation == "check" && driver->request_active()) {
    // Only a passing check waits for the updater; end its cycle to get the final reply.
    require(driver->has_updater());
    driver->did_finish_update_cycle(std::nullopt);
  }
  require(replies.finals == 1);
  for (const std::string& text : replies.texts) require(is_reply_form(text));
  if (operation == "check" && !driver->has_updater()) require(driver->last_error().has_value());
  return 0;
}

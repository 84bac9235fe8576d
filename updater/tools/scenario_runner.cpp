// nimbet_sparkle_scenario: plays a scenario of JSON lines against the update bridge's exports over
// the stand-in platform and prints a transcript of everything that crosses the boundary. The
// format of both is described in updater/README.md.
//
//   nimbet_sparkle_scenario SCENARIO.jsonl      prints the transcript to standard output
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "nimbet/updater/nimbet_sparkle.h"
#include "nimbet/updater/standin.h"

namespace {

using nlohmann::json;
namespace standin = nimbet::updater::standin;
using nimbet::updater::member;
using nimbet::updater::TerminateReply;

// Each thread has its own copy of this name, and only the thread that on_thread starts sets it to
// "other". Replies and the commit and take steps print it, so the transcript shows which thread
// each call or reply ran on.
thread_local const char* thread_name = "main";
// Keeps transcript lines whole even when a host call runs on a second thread, or when the platform
// log, which also goes through print, writes at the same time.
std::mutex output_mutex;

void print(const std::string& line) {
  const std::lock_guard lock(output_mutex);
  std::cout << line << '\n';
}

// This is the starting manifest. A top-level manifest step merge-patches it for every later step,
// while the manifest member of a request step patches only a copy for that one request.
const json kDefaultManifest = {
    {"bundle", "com.nimbet.app"},
    {"feed", "https://updates.nimbet.example/appcast.xml"},
    {"version", "2.0"},
    {"build", "200"},
    {"url", "https://updates.nimbet.example/Nimbet-2.0.zip"},
    {"sha256", "5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef"},
    {"target", "macos-arm64"},
    {"size", 1000},
};

// This state lasts for the whole run and is shared by every step. next_context starts at 1 and
// goes up by one for each request step.
struct Scenario {
  json manifest = kDefaultManifest;
  std::uint64_t next_context = 1;
  // A step to run from inside the final reply of the request with that context.
  std::map<std::uint64_t, json> then_steps;
};

Scenario scenario;
void run_step(const json& step, bool nested);

// Reads pairs of hex digits in either case and skips spaces. For example, "4 142" gives 0x41 and
// then 0x42, which is "AB".
std::optional<std::string> from_hex(const std::string& hex) {
  std::string bytes;
  int high = -1;
  for (const char c : hex) {
    int value;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      value = c - 'A' + 10;
    } else if (c == ' ') {
      continue;
    } else {
      // Any character that is not a hex digit or a space makes the whole argument invalid.
      return std::nullopt;
    }
    if (high < 0) {
      high = value;
    } else {
      // The high nibble times 16 plus the low nibble gives 0..255, so 'f','f' gives 255 stored as
      // a char.
      bytes.push_back(static_cast<char>(high * 16 + value));
      high = -1;
    }
  }
  // An odd number of digits, such as "414", leaves one nibble unused and is rejected.
  if (high >= 0) return std::nullopt;
  return bytes;
}

// A text argument of a host call: a JSON string, null for a null pointer, or {"hex": "..."}.
struct TextArgument {
  // A false value means the step gave a malformed argument, and the caller reports a fault instead
  // of calling the host.
  bool valid = true;
  std::optional<std::string> text;
  // When no text is present this returns nullptr, so the host gets a null pointer instead of an
  // empty string.
  const char* pointer() const { return text ? text->c_str() : nullptr; }
};

TextArgument text_argument(const json* value) {
  // A missing member and a JSON null both count as a valid null pointer.
  if (value == nullptr || value->is_null()) return {true, std::nullopt};
  if (value->is_string()) return {true, value->get<std::string>()};
  if (const json* hex = member(*value, "hex"); hex != nullptr && hex->is_string()) {
    auto bytes = from_hex(hex->get<std::string>());
    // A hex string that fails to decode gives valid=false and no text.
    return {bytes.has_value(), bytes};
  }
  // Any other JSON value, such as a number or an object without a string "hex", is invalid.
  return {false, std::nullopt};
}

json patched(json base, const json* patch) {
  // The patch follows JSON merge-patch rules: a null value deletes that key and nested objects are
  // merged.
  if (patch != nullptr) base.merge_patch(*patch);
  return base;
}

json item_from_manifest(const json& manifest) {
  // Manifest fields are renamed to item fields: version becomes displayVersion and build becomes
  // version. A missing field becomes null, except size, which defaults to 0. The distribution is
  // always "direct".
  json item = {{"displayVersion", manifest.value("version", json())},
               {"version", manifest.value("build", json())},
               {"url", manifest.value("url", json())},
               {"properties",
                {{"nimbet:sha256", manifest.value("sha256", json())},
                 {"nimbet:target", manifest.value("target", json())},
                 {"nimbet:distribution", "direct"}}},
               {"length", manifest.value("size", json(0))}};
  return item;
}

void reply(void* context, bool finished, const char* text) {
  // The context pointer holds the request id as its value, the reverse of the cast in
  // request_step.
  const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context));
  print("reply context=" + std::to_string(id) + " finished=" + (finished ? "true" : "false") +
        " thread=" + thread_name + " " + (text ? text : "(null)"));
  // Only a finished reply can trigger a "then" step, so partial replies are printed and nothing
  // more.
  if (!finished) return;
  const auto then = scenario.then_steps.find(id);
  if (then == scenario.then_steps.end()) return;
  const json step = then->second;
  // The entry is erased before the step runs, so it runs once, and a nested request that reuses
  // the same id can register a new "then".
  scenario.then_steps.erase(then);
  print("  (inside the reply) " + step.dump());
  // Running with nested=true skips run_until_idle, so the main loop is not drained from inside the
  // reply.
  run_step(step, true);
}

// Runs a host call on the thread that the step names.
template <typename Call>
void on_thread(const json& step, Call call) {
  const json* thread = member(step, "thread");
  if (thread != nullptr && *thread == "other") {
    // The reference captures stay valid because the thread is joined before on_thread returns. The
    // call therefore ends before the step goes on.
    std::thread other([&] {
      thread_name = "other";
      call();
    });
    other.join();
  } else {
    call();
  }
}

void fault(const std::string& what) {
  print("FAULT: " + what);
}

void request_step(const json& step) {
  const TextArgument operation = text_argument(member(step, "request"));
  TextArgument data;
  // Data comes from the first of these that is present: "data" as dumped JSON, "manifest" as a
  // patched copy, or "text".
  if (const json* value = member(step, "data")) {
    data = {true, value->dump()};
  } else if (const json* patch = member(step, "manifest")) {
    data = {true, patched(scenario.manifest, patch).dump()};
  } else {
    data = text_argument(member(step, "text"));
  }
  if (!operation.valid || !data.valid) return fault("bad request step");

  // The counter goes up even when an explicit unsigned "context" overrides the id, so the ids of
  // later requests do not change.
  std::uint64_t id = scenario.next_context++;
  if (const json* context = member(step, "context"); context && context->is_number_unsigned())
    id = context->get<std::uint64_t>();
  // The "then" step is registered before the call, so a reply delivered during
  // nimbet_sparkle_request still finds it.
  if (const json* then = member(step, "then")) scenario.then_steps[id] = *then;
  const json* with_reply = member(step, "reply");
  // "reply": false sends a null callback, and no other value does.
  const nimbet_sparkle_reply function = with_reply && *with_reply == false ? nullptr : reply;
  void* context = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
  on_thread(step, [&] {
    nimbet_sparkle_request(operation.pointer(), data.pointer(), context, function);
  });
}

void run_step(const json& step, bool nested) {
  if (!step.is_object()) return fault("a step must be a JSON object");
  // A step is handled by the first key that matches, in this order. A step with both "request" and
  // "manifest" is therefore a request.
  if (const json* facts = member(step, "bundle")) {
    auto& bundle = standin::process_platform().bundle;
    if (const json* v = member(*facts, "identifier"))
      bundle.identifier = v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
    if (const json* v = member(*facts, "path"); v && v->is_string()) bundle.path = *v;
    if (const json* v = member(*facts, "readOnly"))
      bundle.read_only = v->is_boolean() ? std::optional(v->get<bool>()) : std::nullopt;
    if (const json* v = member(*facts, "freeBytes"))
      bundle.free_bytes =
          v->is_number_unsigned() ? std::optional(v->get<std::uint64_t>()) : std::nullopt;
  } else if (const json* updater_facts = member(step, "updater")) {
    auto& updater = standin::process_platform().updater_facts;
    // starts changes only when a boolean is given, whereas the other updater facts are cleared by
    // any other value.
    if (const json* v = member(*updater_facts, "starts"); v && v->is_boolean()) updater.starts = *v;
    if (const json* v = member(*updater_facts, "startError"))
      updater.start_error = v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
    if (const json* v = member(*updater_facts, "canCheck"))
      updater.can_check = v->is_boolean() ? std::optional(v->get<bool>()) : std::nullopt;
    if (const json* v = member(*updater_facts, "session"))
      updater.session_in_progress = v->is_boolean() ? std::optional(v->get<bool>()) : std::nullopt;
  } else if (const json* delegate = member(step, "delegate")) {
    auto& platform = standin::process_platform();
    // A null delegate removes the host delegate, and the step returns without running the main
    // loop.
    if (delegate->is_null()) {
      platform.set_host_delegate(nullptr);
      return;
    }
    std::optional<TerminateReply> answer;
    // The answer is used only when it is an unsigned number; otherwise answer stays empty.
    if (const json* v = member(*delegate, "answer"); v && v->is_number_unsigned())
      answer = static_cast<TerminateReply>(v->get<int>());
    std::set<std::string, std::less<>> selectors;
    if (const json* v = member(*delegate, "selectors"); v && v->is_array())
      for (const json& selector : *v)
        if (selector.is_string()) selectors.insert(selector.get<std::string>());
    platform.set_host_delegate(std::make_shared<standin::HostDelegate>(
        delegate->value("name", "host"), answer, std::move(selectors), print));
  } else if (const json* patch = member(step, "manifest"); patch && !member(step, "request")) {
    scenario.manifest.merge_patch(*patch);
  } else if (member(step, "request") != nullptr) {
    request_step(step);
  } else if (const json* transaction = member(step, "commit")) {
    const TextArgument text = text_argument(transaction);
    on_thread(step, [&] {
      const bool committed = nimbet_sparkle_commit(text.pointer());
      print(std::string("commit on ") + thread_name + " -> " + (committed ? "true" : "false"));
    });
  } else if (const json* withdrawn = member(step, "disarm")) {
    const TextArgument text = text_argument(withdrawn);
    on_thread(step, [&] { nimbet_sparkle_disarm(text.pointer()); });
  } else if (member(step, "take") != nullptr) {
    on_thread(step, [&] {
      const bool taken = nimbet_sparkle_take_quit_request();
      print(std::string("take on ") + thread_name + " -> " + (taken ? "true" : "false"));
    });
  } else if (member(step, "quit") != nullptr) {
    standin::process_platform().quit();
  } else if (const json* selector = member(step, "message"); selector && selector->is_string()) {
    standin::process_platform().send_to_delegate(selector->get<std::string>());
  } else if (const json* name = member(step, "sparkle"); name && name->is_string()) {
    json arguments = step;
    // The built item is used when "item" is given or the name is "proceed" or "found". Otherwise
    // the step object itself is passed as the arguments.
    if (const json* item = member(step, "item"); item || *name == "proceed" || *name == "found")
      arguments = patched(item_from_manifest(scenario.manifest), item);
    if (const json* stage = member(step, "stage")) arguments["stage"] = *stage;
    // When the platform refuses an event, this prints a fault and also skips the main-loop run
    // below.
    if (!standin::process_platform().sparkle(name->get<std::string>(), arguments))
      return fault("the updater cannot play " + name->dump() + " now");
  } else if (member(step, "run") != nullptr) {
    // The main loop runs after every step anyway; this step only marks the moment.
  } else {
    return fault("unknown step");
  }
  // After each top-level step the main loop is drained, unless "defer" is true. Steps inside a
  // reply never drain it.
  if (!nested && !step.value("defer", false)) standin::process_platform().run_until_idle();
}

}  // namespace

// Exits with 2 on a usage error or an unreadable file, and with 0 otherwise, even when steps
// printed faults.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SCENARIO.jsonl\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 2;
  }
  // The thread is registered as the main thread and the platform log is connected before any step
  // runs.
  standin::process_platform().become_main_thread();
  standin::set_process_log(print);
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with # are echoed as they are, without the "> " prefix.
    if (line.empty() || line.front() == '#') {
      print(line);
      continue;
    }
    print("> " + line);
    // Parses without throwing and allows comments, so a bad line prints a fault and the run goes
    // on.
    const json step = json::parse(line, nullptr, false, true);
    if (step.is_discarded()) {
      fault("not a JSON line");
      continue;
    }
    run_step(step, false);
  }
  return 0;
}

// nimbet_sparkle_model: a randomized model test of the update bridge. It plays random interleavings
// of the update framework's cycle (only orders the framework can produce, including early ends,
// errors at any point and cancellations answered late) with the host's calls from the main thread
// and from other threads, and checks after every step:
//
//   1. every admitted request with a reply function gets exactly one final reply (at once for the
//      operations that complete at once, at the latest when the cycle ends) and nothing after it;
//      a displaced request's final reply is "Update canceled";
//   2. no answer handler is answered twice, and none is still held after the cycle ends;
//   3. the ready-to-install handler is answered "install" only by a main-thread commit of the armed
//      transaction, and "prepare" arms a restart only for the update the framework is installing;
//   4. the application may terminate while a session runs only after such a commit;
//   5. progress is monotonic, within the signed size, and reaches only an active download;
//   6. the last error is the message of the last failure, and "status" reports exactly it;
//   7. every reply is one well-formed reply document, on the main thread except the entry errors.
//
// A failing run is shrunk to a short one and printed as a scenario file (updater/README.md) that
// nimbet_sparkle_scenario plays.
//
//   nimbet_sparkle_model [--runs N] [--seconds S] [--seed N] [--steps N]
//
// Runs stop after N runs or S seconds, whichever comes first; each run has up to --steps steps.
// Exit status 1 when a run failed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nimbet/updater/bridge.h"
#include "nimbet/updater/documents.h"
#include "nimbet/updater/standin.h"

namespace {

using nlohmann::json;
namespace standin = nimbet::updater::standin;
using nimbet::updater::Bridge;
using nimbet::updater::Driver;
using nimbet::updater::member;
using nimbet::updater::TerminateReply;

// The base manifest that every generated "check" merges its patch over. Its size of 1000 is the
// signed size that most expectedLength steps repeat and that data lengths are summed against.
const json kManifest = {
    {"bundle", "com.nimbet.app"},
    {"feed", "https://updates.nimbet.example/appcast.xml"},
    {"version", "2.0"},
    {"build", "200"},
    {"url", "https://updates.nimbet.example/Nimbet-2.0.zip"},
    {"sha256", "5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef"},
    {"target", "macos-arm64"},
    {"size", 1000},
};

// The same appcast item the scenario runner makes from a manifest.
json item_from_manifest(const json& manifest) {
  // A missing manifest field becomes JSON null in the item, and a missing size becomes length 0.
  return {{"displayVersion", manifest.value("version", json())},
          {"version", manifest.value("build", json())},
          {"url", manifest.value("url", json())},
          {"properties",
           {{"nimbet:sha256", manifest.value("sha256", json())},
            {"nimbet:target", manifest.value("target", json())},
            {"nimbet:distribution", "direct"}}},
          {"length", manifest.value("size", json(0))}};
}

// merge_patch removes keys whose patch value is null. So the generator's {"size": null} makes a
// manifest with no size, which signed_size reads as 0.
json patched(json base, const json* patch) {
  if (patch != nullptr) base.merge_patch(*patch);
  return base;
}

// An invalid size counts as 0 here, so any data step then exceeds it.
std::uint64_t signed_size_or_zero(const json& document) {
  return nimbet::updater::signed_size(&document).value_or(0);
}

// Where the framework is in its update cycle, as far as the callbacks it may make next go.
enum class Phase {
  None,             // no session
  Checking,         // looking for the update
  Refused,          // the item was refused or skipped: an error or not-found, then the end
  Awaiting,         // a found update waits for the host's approval
  DownloadPending,  // approved, the transfer not yet begun
  Downloading,
  Extracting,
  Ready,       // the ready-to-install handler is held
  Installing,  // the ready-to-install handler was answered install
  Ending,      // only the end of the cycle remains
};

// Some names repeat to weight the generator's picks: "found" three times, "data" four. The harness
// only tests membership, so the repeats do not change what is legal.
std::vector<std::string> legal_callbacks(Phase phase) {
  switch (phase) {
    case Phase::None:
      return {};
    case Phase::Checking:
      return {"permission", "feed",  "checkStarted", "proceed", "releaseNotes", "found",
              "found",      "found", "notFound",     "error",   "cycleEnd"};
    case Phase::Refused:
      return {"notFound", "error", "cycleEnd"};
    case Phase::Awaiting:
      return {"releaseNotesData", "releaseNotesFailed", "dismiss", "error", "cycleEnd"};
    case Phase::DownloadPending:
      return {"downloadStarted", "downloadStarted", "downloadStarted", "error", "cycleEnd"};
    case Phase::Downloading:
      return {"expectedLength", "data", "data", "data", "data", "extracting", "error", "cycleEnd"};
    case Phase::Extracting:
      return {"extractionProgress", "ready", "ready", "error", "cycleEnd"};
    case Phase::Ready:
      return {"relaunch", "dismiss", "error", "cycleEnd"};
    case Phase::Installing:
      return {"relaunch", "installing", "installed", "error", "cycleEnd"};
    case Phase::Ending:
      return {"cycleEnd"};
  }
  return {};
}

// The first invariant broken in a run, with the index of the step that broke it.
struct Finding {
  int invariant = 0;
  std::string message;
  std::size_t step = 0;
};

// finals counts the final replies, which must reach exactly one. last_bytes holds the latest
// progress value, for the monotonic check. refused marks a request whose task ran while another
// request was active.
struct RequestRecord {
  std::string operation;
  json document;
  int finals = 0;
  std::uint64_t last_bytes = 0;
  bool refused = false;
  bool adopted = false;  // the check adopted its manifest
};

// How often the runs reached the points that matter, so that a quiet result can be told from a
// generator that never gets there.
struct Coverage {
  // Totals across all runs of the process, printed at the end.
  std::uint64_t found = 0, progress = 0, ready = 0, armed = 0, commits = 0, held_quits = 0,
                displaced = 0, late_callbacks = 0;
};
Coverage coverage;

class Harness;
// reply_function has no captures and reaches the harness through this pointer. The constructor
// sets it and the destructor clears it, so only one Harness may exist at a time.
Harness* current = nullptr;  // the harness whose run is being played; one at a time

// The stand-in platform with every task that a host call queues tagged, so that the harness sees
// when each request is admitted and when each disarm takes effect.
class ModelPlatform : public standin::Platform {
 public:
  using standin::Platform::Platform;
  // Set by Harness to wrap each posted task with the tag of the host call that posted it.
  std::function<std::function<void()>(std::function<void()>)> wrap;
  void post_to_main(std::function<void()> task) override {
    standin::Platform::post_to_main(wrap ? wrap(std::move(task)) : std::move(task));
  }
};

class Harness {
 public:
  // platform_ is declared before bridge_, so it is built first and can be handed to the Bridge.
  Harness() : platform_([this](const std::string& line) { on_log(line); }), bridge_(platform_) {
    current = this;
    main_thread_ = std::this_thread::get_id();
    platform_.wrap = [this](std::function<void()> task) -> std::function<void()> {
      // The tag is captured when the task is posted. posting_ is reset as soon as the host call
      // returns, often before the task runs.
      const Tag tag = posting_;
      return [this, tag, task = std::move(task)] {
        before_task(tag);
        task();
        after_task(tag);
      };
    };
  }
  ~Harness() { current = nullptr; }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  const std::optional<Finding>& finding() const { return finding_; }
  bool illegal() const { return illegal_; }
  Phase phase() const { return phase_; }
  // Bytes left to the signed size, or 1 once it is reached. With size 1000 and 600 received this
  // is 400; at 1000 received a data step of 1 oversteps.
  std::uint64_t remaining() const {
    return installing_size_ > received_ ? installing_size_ - received_ : 1;
  }

  // Plays one step (a scenario line) and checks the invariants.
  void play(const json& step, std::size_t index) {
    // The per-step state is reset so that a failure predicted in one step cannot be credited to
    // the next.
    index_ = index;
    step_error_seen_ = false;
    predicted_failure_.reset();
    // A deferred step leaves its queued tasks unrun, so that they interleave with later steps.
    const bool deferred = step.value("defer", false);
    if (const json* op = member(step, "request")) {
      request(step, *op);
    } else if (const json* transaction = member(step, "commit")) {
      commit(step, transaction->get<std::string>());
    } else if (const json* withdrawn = member(step, "disarm")) {
      const std::string text = withdrawn->get<std::string>();
      posting_ = {Tag::Disarm, 0, text};
      on_thread(step, [&] { bridge_.disarm(text.c_str()); });
      posting_ = {};
    } else if (member(step, "take") != nullptr) {
      on_thread(step, [&] {
        const bool taken = bridge_.take_quit_request();
        const bool main = std::this_thread::get_id() == main_thread_;
        // take may succeed only on the main thread while a quit is being held, and a main-thread
        // take releases the hold either way.
        if (taken != (main && quit_held_))
          violate(4, std::string("take returned ") + (taken ? "true" : "false"));
        if (main) quit_held_ = false;
      });
    } else if (member(step, "quit") != nullptr) {
      quit();
    } else if (const json* facts = member(step, "bundle")) {
      if (const json* v = member(*facts, "freeBytes"); v && v->is_number_unsigned())
        platform_.bundle.free_bytes = v->get<std::uint64_t>();
      if (const json* v = member(*facts, "path"); v && v->is_string()) platform_.bundle.path = *v;
    } else if (const json* updater_facts = member(step, "updater")) {
      if (const json* v = member(*updater_facts, "starts"); v && v->is_boolean())
        platform_.updater_facts.starts = *v;
    } else if (const json* name = member(step, "sparkle")) {
      sparkle(step, name->get<std::string>());
    } else if (member(step, "run") == nullptr) {
      illegal_ = true;
      return;
    }
    if (!deferred) platform_.run_until_idle();
    // Compared only when nothing is queued, because queued tasks can leave the bridge and the
    // model apart until they run.
    if (platform_.queued() == 0) check_quiescent();
  }

 private:
  // Which host call posted a task: a request with its context, or a disarm with its transaction
  // text.
  struct Tag {
    enum Kind { None, Request, Disarm } kind = None;
    std::uint64_t context = 0;
    std::string text;
  };

  static constexpr std::string_view kCanceled = "Update canceled";

  // The context pointer carries the request's number and not an address, so it is cast back to
  // that number.
  static void reply_function(void* context, bool finished, const char* text) {
    current->on_reply(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context)),
                      finished, text);
  }

  template <typename Call>
  void on_thread(const json& step, Call call) {
    const json* thread = member(step, "thread");
    if (thread != nullptr && *thread == "other") {
      std::thread other(call);
      other.join();
    } else {
      call();
    }
  }

  void violate(int invariant, const std::string& message) {
    // Only the first violation counts. Later ones in the same run are usually its consequences.
    if (!finding_) finding_ = Finding{invariant, message, index_};
  }

  bool session_running() const {
    return platform_.updater != nullptr && platform_.updater->running_session;
  }

  // ---- host calls ----

  void request(const json& step, const json& op) {
    const std::uint64_t context = step.value("context", std::uint64_t{0});
    std::optional<std::string> data;
    // The data comes from the first present source. "data" is serialised as given, "manifest" is
    // merged over kManifest, and "text" is sent raw and may be malformed. With none of them the
    // data pointer is null.
    if (const json* value = member(step, "data")) {
      data = value->dump();
    } else if (const json* patch = member(step, "manifest")) {
      data = patched(kManifest, patch).dump();
    } else if (const json* text = member(step, "text"); text && text->is_string()) {
      data = text->get<std::string>();
    }
    const bool with_reply = step.value("reply", true);
    const std::string operation = op.is_string() ? op.get<std::string>() : std::string();
    if (with_reply) {
      // A duplicate context is illegal, because the printed scenario names requests by context.
      if (requests_.count(context) != 0) {
        illegal_ = true;  // contexts name requests in the printed scenario
        return;
      }
      RequestRecord& record = requests_[context];
      record.operation = operation;
      // Parsing without exceptions; anything that is not an object is recorded as an empty object.
      const json parsed = data ? json::parse(*data, nullptr, false) : json();
      record.document = parsed.is_object() ? parsed : json::object();
    }
    // Every task posted during the call carries this request's tag. Resetting afterwards keeps
    // later framework-driven posts untagged.
    posting_ = {Tag::Request, context, {}};
    on_thread(step, [&] {
      // calling_ and calling_thread_ let on_reply tell a synchronous entry-error reply from a
      // later one.
      calling_ = context;
      calling_thread_ = std::this_thread::get_id();
      bridge_.request(op.is_string() ? operation.c_str() : nullptr, data ? data->c_str() : nullptr,
                      reinterpret_cast<void*>(static_cast<std::uintptr_t>(context)),
                      with_reply ? reply_function : nullptr);
      calling_.reset();
    });
    posting_ = {};
  }

  void commit(const json& step, const std::string& transaction) {
    on_thread(step, [&] {
      const bool main = std::this_thread::get_id() == main_thread_;
      Driver* driver = bridge_.driver();
      // A commit may succeed only on the main thread, while the driver holds the ready handler and
      // the armed transaction equals this one. committing_ lets on_log accept the install answer
      // as this commit's.
      const bool expected = main && driver != nullptr && driver->holds_ready() && armed_ &&
                            *armed_ == json(transaction);
      committing_ = expected;
      const bool committed = bridge_.commit(transaction.c_str());
      committing_ = false;
      if (committed && breached_)
        violate(3, "a download that broke its signed size was committed for installation");
      if (committed != expected)
        violate(3, "commit of \"" + transaction + "\" returned " + (committed ? "true" : "false"));
      if (committed) {
        committed_ = true;
        ++coverage.commits;
      }
    });
  }

  void disarm_task(const std::string& transaction) {
    // Runs when the disarm's posted task runs. It does nothing after a commit or for another
    // transaction.
    if (!committed_ && armed_ && *armed_ == json(transaction)) armed_.reset();
  }

  void quit() {
    // A quit is held with Cancel only while a session runs without a commit. Otherwise it must be
    // answered Now.
    const bool hold = session_running() && !committed_;
    const TerminateReply answer = platform_.quit();
    const TerminateReply expected = hold ? TerminateReply::Cancel : TerminateReply::Now;
    if (answer != expected)
      violate(4, std::string("quit answered ") + std::to_string(static_cast<int>(answer)) +
                     (hold ? " while a session runs without a commit" : " with nothing to hold"));
    if (hold) {
      quit_held_ = true;
      ++coverage.held_quits;
    }
  }

  // ---- the framework ----

  void sparkle(const json& step, const std::string& name) {
    const std::vector<std::string> legal = legal_callbacks(phase_);
    // Rejecting callbacks outside the phase, or without a session, keeps random and shrunk runs to
    // orders the framework can produce.
    if (!session_running() || std::find(legal.begin(), legal.end(), name) == legal.end()) {
      illegal_ = true;
      return;
    }
    if (cancellation_called_ && name != "cycleEnd") ++coverage.late_callbacks;
    json arguments = step;
    const json* item_patch = member(step, "item");
    // "found", "proceed" and any step with an item patch get the manifest's appcast item with the
    // patch merged in.
    if (item_patch != nullptr || name == "proceed" || name == "found")
      arguments = patched(item_from_manifest(kManifest), item_patch);
    if (const json* stage = member(step, "stage")) arguments["stage"] = *stage;

    Driver& driver = *bridge_.driver();
    // The signed size comes from the manifest of the adopted check.
    const std::uint64_t size = candidate_ ? signed_size_or_zero(*candidate_) : 0;
    const std::optional<std::string> error =
        member(step, "error") && step["error"].is_string()
            ? std::optional<std::string>(step["error"].get<std::string>())
            : std::nullopt;
    // The failure is predicted before the callback, so that it can become the last error when no
    // request reports it.
    if (name == "error" || name == "notFound") {
      predicted_failure_ = error.value_or("Sparkle update failed");
      phase_ = Phase::Ending;
    } else if (name == "installing" && !committed_) {
      predicted_failure_ = "Installation requested without a durable Nimbet restart checkpoint";
    } else if (name == "expectedLength" && step.value("length", std::uint64_t{0}) != size) {
      predicted_failure_ = "Download length differs from signed metadata";
      breached_ = true;
    } else if (name == "data") {
      const std::uint64_t length = step.value("length", std::uint64_t{0});
      // The sum saturates at UINT64_MAX instead of wrapping. With 600 received and a step of 600,
      // received_ is 1200, which is over 1000 and breaches.
      received_ = length > UINT64_MAX - received_ ? UINT64_MAX : received_ + length;
      // With no adopted manifest, or with an invalid size, any data breaches.
      if (!candidate_ || !nimbet::updater::signed_size(&*candidate_) || received_ > size) {
        predicted_failure_ = "Downloaded update exceeded its signed size";
        breached_ = true;
      }
    } else if (name == "downloadStarted") {
      received_ = 0;
      phase_ = Phase::Downloading;
    } else if (name == "extracting") {
      phase_ = Phase::Extracting;
    } else if (name == "dismiss") {
      phase_ = Phase::Ending;
    }
    // A callback that platform_.sparkle rejects makes the step illegal.
    if (!platform_.sparkle(name, arguments)) {
      illegal_ = true;
      return;
    }
    if (name == "proceed") {
      // A proceed whose item the driver does not match refuses the item.
      if (!driver.matches(standin::appcast_item(arguments))) phase_ = Phase::Refused;
    } else if (name == "found") {
      // Holding the choice handler means the update was accepted. Its version and length later
      // check "prepare" and progress.
      if (driver.holds_choice()) {
        phase_ = Phase::Awaiting;
        ++coverage.found;
        installing_version_ = arguments["displayVersion"];
        installing_size_ = arguments.value("length", std::uint64_t{0});
      } else {
        predicted_failure_ = "Unexpected Sparkle candidate or resumable installation";
      }
    } else if (name == "ready" && phase_ == Phase::Extracting) {
      // Without the ready handler held, only the end of the cycle remains.
      phase_ = driver.holds_ready() ? Phase::Ready : Phase::Ending;
      if (driver.holds_ready()) ++coverage.ready;
    } else if (name == "cycleEnd") {
      // The end of the cycle clears per-cycle state. Held handlers or an active request at this
      // point are violations.
      phase_ = Phase::None;
      cancellation_called_ = false;
      installing_version_.reset();
      if (driver.holds_choice() || driver.holds_ready() || driver.holds_cancellation())
        violate(2, "a handler of the framework is still held after the cycle ended");
      if (driver.request_active() || active_)
        violate(1, "a request is still active after the cycle ended");
    }
    // A failure with no request to tell still becomes the last error.
    if (predicted_failure_ && !step_error_seen_) last_error_ = predicted_failure_;
  }

  // ---- what crosses the boundary ----

  void on_log(const std::string& line) {
    // Bridge faults count as invariant 2. The substr drops the 7-character prefix.
    if (line.starts_with("FAULT: ")) violate(2, line.substr(7));
    if (line.ends_with("cancellation called")) cancellation_called_ = true;
    // Relaunching terminates the application: only after a commit.
    if (line.starts_with("sparkle asks to relaunch -> ") &&
        line.ends_with(committed_ ? "false" : "true"))
      violate(4, "the framework was " + std::string(committed_ ? "refused" : "allowed") +
                     " the relaunch " + (committed_ ? "after" : "without") + " a commit");
    // The relaunch may be postponed only when there is no commit, and must not be postponed after
    // one.
    if (line.starts_with("sparkle asks to postpone the relaunch -> ") &&
        line.ends_with(committed_ ? "true" : "false"))
      violate(4, "the relaunch was " +
                     std::string(committed_ ? "postponed after" : "not postponed without") +
                     " a commit");
    // A new check resets the cycle's phase, installing version and breach flag.
    if (line == "updater checks for updates") {
      phase_ = Phase::Checking;
      installing_version_.reset();
      breached_ = false;
    } else if (line == "sparkle update found handler answered install (1)") {
      phase_ = Phase::DownloadPending;
    } else if (line.starts_with("sparkle update found handler answered")) {
      phase_ = Phase::Ending;
    } else if (line == "sparkle ready-to-install handler answered install (1)") {
      // An install answer is legal only during a commit that the model expected to succeed.
      if (!committing_)
        violate(3, "the ready-to-install handler was answered install without a matching commit");
      phase_ = Phase::Installing;
    } else if (line.starts_with("sparkle ready-to-install handler answered")) {
      phase_ = Phase::Ending;
    }
  }

  void on_reply(std::uint64_t context, bool finished, const char* text) {
    const bool main = std::this_thread::get_id() == main_thread_;
    const std::string reply = text != nullptr ? text : "";
    const json document = json::parse(reply, nullptr, false);
    // A reply has exactly one member: "ok" true or an "error" string on a final reply, or unsigned
    // "bytes" on progress.
    const bool ok_form =
        document.is_object() && document.size() == 1 &&
        ((document.contains("ok") && document["ok"] == true && finished) ||
         (document.contains("error") && document["error"].is_string() && finished) ||
         (document.contains("bytes") && document["bytes"].is_number_unsigned() && !finished));
    // Comparing with dump() also requires the compact form and the escaping that nlohmann::json
    // prints.
    if (!ok_form || document.dump() != reply) violate(7, "malformed reply " + reply);

    auto found = requests_.find(context);
    if (found == requests_.end()) return violate(1, "a reply to an unknown request");
    RequestRecord& record = found->second;
    if (record.finals > 0)
      return violate(1, "request " + std::to_string(context) + " got a reply after its final one");

    // The entry errors: synchronous, on the calling thread.
    if (calling_ == context && std::this_thread::get_id() == calling_thread_) {
      if (reply != nimbet::updater::kMissingDataReply &&
          reply != nimbet::updater::kInvalidJsonReply)
        violate(7, "a reply other than an entry error during the call: " + reply);
      ++record.finals;
      return;
    }
    if (!main) return violate(7, "a reply off the main thread: " + reply);

    // Progress may reach only the active download. It never goes back and never passes the found
    // update's length.
    if (!finished) {
      if (active_ != context || record.operation != "download")
        return violate(5, "progress to request " + std::to_string(context) + " (\"" +
                              record.operation + "\"), which is not an active download");
      const std::uint64_t bytes = document["bytes"].get<std::uint64_t>();
      if (bytes < record.last_bytes) violate(5, "progress went back");
      if (bytes > installing_size_) violate(5, "progress beyond the signed size");
      record.last_bytes = bytes;
      ++coverage.progress;
      return;
    }
    ++record.finals;
    // A request refused at admission must get the already-active reply and nothing else.
    if (record.refused) {
      if (reply != nimbet::updater::kAlreadyActiveReply)
        violate(1, "a refused request got " + reply);
      return;
    }
    if (active_ != context) return violate(1, "a final reply to a request that is not active");
    active_.reset();
    // The displaced request must be canceled. The cancel that displaced it becomes active only
    // after that reply.
    if (displaced_ == context) {
      displaced_.reset();
      if (reply != nimbet::updater::error_reply(kCanceled))
        violate(1, "a displaced request got " + reply);
      if (pending_admission_) active_ = std::exchange(pending_admission_, std::nullopt);
    }
    const std::optional<std::string> message =
        document.contains("error") ? std::optional(document["error"].get<std::string>())
                                   : std::nullopt;
    // "status" must report exactly the last error, and no error when there is none.
    if (record.operation == "status" && message != last_error_)
      violate(6, "status reported " + reply + " with the last error " +
                     (last_error_ ? "\"" + *last_error_ + "\"" : std::string("none")));
    if (record.operation == "check") check_outcome(record, message);
    // A successful prepare arms its transaction; a prepare without one leaves nothing armed.
    if (record.operation == "prepare" && !message) {
      // Arming a restart for a version other than the one installing would let the host commit
      // a checkpoint for an update it never vetted.
      if (record.document.value("version", json()) != installing_version_.value_or(json()))
        violate(3, "prepare armed version " + record.document.value("version", json()).dump() +
                       " while the framework installs " +
                       installing_version_.value_or(json()).dump());
      const json* transaction = member(record.document, "transaction");
      armed_ = transaction ? std::optional<json>(*transaction) : std::nullopt;
      ++coverage.armed;
    }
    // step_error_seen_ keeps the predicted failure from overwriting a message already reported
    // this step.
    if (message) {
      last_error_ = message;
      step_error_seen_ = true;
    }
  }

  // A "check" adopts its manifest unless a test before the adoption refused it.
  void check_outcome(RequestRecord& record, const std::optional<std::string>& message) {
    // Messages of tests that refuse a check before its manifest is adopted; any other final reply
    // means it was adopted.
    static const std::set<std::string> kBeforeAdoption = {
        "Finish or cancel the pending Sparkle update first",
        "The update configuration belongs to a different application bundle",
        "Install Nimbet in Applications before updating; disk images and translocated or "
        "read-only apps cannot be updated",
        "Not enough free space to stage and back up the update",
        "Sparkle is still finishing the previous update; try again shortly",
    };
    // A check that waited past its task was already adopted in after_task.
    if (record.adopted) return;  // when its task ran and the framework started checking
    if (message && kBeforeAdoption.count(*message) != 0) return;
    adopt(record);
  }

  // The adopted manifest supplies the signed size, and adopting clears any commit and the last
  // error.
  void adopt(RequestRecord& record) {
    record.adopted = true;
    candidate_ = record.document;
    committed_ = false;
    last_error_.reset();
  }

  // Models admission when a request's task starts. A busy bridge refuses every request but
  // "cancel". A cancel displaces the active request and waits in pending_admission_ until that
  // request's final reply.
  void before_task(const Tag& tag) {
    if (tag.kind == Tag::Disarm) return disarm_task(tag.text);
    if (tag.kind != Tag::Request) return;
    RequestRecord& record = requests_[tag.context];
    if (active_ && record.operation != "cancel") {
      record.refused = true;
      return;
    }
    if (active_) {
      displaced_ = active_;
      ++coverage.displaced;
      pending_admission_ = tag.context;
    } else {
      active_ = tag.context;
    }
    if (record.operation == "cancel") {
      // A cancel withdraws any armed transaction and any commit.
      armed_.reset();
      committed_ = false;
    }
  }

  void after_task(const Tag& tag) {
    if (tag.kind != Tag::Request) return;
    RequestRecord& record = requests_[tag.context];
    // The displaced request's cancellation must be answered within the cancel's own task.
    if (displaced_) violate(1, "a displaced request got no final reply");
    const std::string& op = record.operation;
    // Refused requests, "prepare", "status", "validate" and unknown operations must finish within
    // their task. A check or cancel left unanswered must wait on a running session.
    if (record.refused || op == "prepare" || op == "status" || op == "validate" ||
        (op != "check" && op != "download" && op != "cancel")) {
      if (record.finals != 1) violate(1, "\"" + op + "\" did not complete at once");
    } else if (op == "check" && record.finals == 0) {
      adopt(record);
      if (!session_running()) violate(1, "a check waits with no session running");
    } else if (op == "cancel" && record.finals == 0 && !session_running()) {
      violate(1, "a cancel waits with no session running");
    }
  }

  // The bridge's active request and last error must match the model's once the queue is empty.
  void check_quiescent() {
    Driver* driver = bridge_.driver();
    const bool active = driver != nullptr && driver->request_active();
    if (active != active_.has_value())
      violate(1, std::string("the bridge ") + (active ? "has" : "has no") +
                     " active request, unlike the model");
    if (active_ && !session_running())
      violate(1, "request " + std::to_string(*active_) + " waits for a cycle that is not running");
    if (driver != nullptr && driver->last_error() != last_error_)
      violate(6, "the last error is " +
                     (driver->last_error() ? "\"" + *driver->last_error() + "\"" : "none") +
                     ", the last failure " +
                     (last_error_ ? "\"" + *last_error_ + "\"" : std::string("none")));
  }

  // Declaration order matters: platform_ must precede bridge_.
  ModelPlatform platform_;
  Bridge bridge_;
  std::thread::id main_thread_;
  std::optional<Finding> finding_;
  bool illegal_ = false;
  std::size_t index_ = 0;

  Tag posting_;
  std::optional<std::uint64_t> calling_;
  std::thread::id calling_thread_;
  bool committing_ = false;

  std::map<std::uint64_t, RequestRecord> requests_;
  std::optional<std::uint64_t> active_;
  std::optional<std::uint64_t> displaced_;
  std::optional<std::uint64_t> pending_admission_;
  std::optional<json> candidate_;
  std::optional<std::string> last_error_;
  bool step_error_seen_ = false;
  std::optional<std::string> predicted_failure_;
  std::optional<json> armed_;
  bool committed_ = false;
  bool quit_held_ = false;

  Phase phase_ = Phase::None;
  bool cancellation_called_ = false;
  bool breached_ = false;  // this cycle's download broke its signed size
  std::uint64_t received_ = 0;
  std::optional<json> installing_version_;
  std::uint64_t installing_size_ = 0;
};

// ---- the generator ----

class Generator {
 public:
  // Seeded, so a run's steps follow from its seed alone.
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  json next(const Harness& harness) {
    json step = pick(harness);
    if (chance(8)) step["defer"] = true;
    return step;
  }

 private:
  // Draws 0..99, so chance(55) is true for 55 of the 100 values.
  bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random_) < percent; }
  template <typename T>
  const T& one_of(const std::vector<T>& options) {
    // options must not be empty.
    return options[std::uniform_int_distribution<std::size_t>(0, options.size() - 1)(random_)];
  }

  json pick(const Harness& harness) {
    const std::vector<std::string> callbacks = legal_callbacks(harness.phase());
    if (!callbacks.empty() && chance(55)) {
      // Ends, errors and dismissals come now and then; the cycle's own next steps mostly.
      std::vector<std::string> weighted;
      for (const std::string& name : callbacks) {
        const bool abrupt =
            name == "error" || name == "cycleEnd" || name == "dismiss" || name == "notFound";
        // Regular callbacks weigh 5 and abrupt ones 1. In Ready, relaunch takes 5 of 8 slots, and
        // dismiss, error and cycleEnd one each.
        weighted.insert(weighted.end(), abrupt ? 1 : 5, name);
      }
      json step = sparkle(one_of(weighted));
      // Half the data steps fill exactly up to the signed size, so that downloads can reach
      // "extracting".
      if (step["sparkle"] == "data" && chance(50)) step["length"] = harness.remaining();
      return step;
    }
    // Half of the host's steps move the update on, so that runs get past the early states.
    if (chance(50)) {
      // These steps push the update forward: check with no session, download after a found update,
      // and prepare or commit when ready.
      if (harness.phase() == Phase::None)
        return with_context({{"request", "check"}, {"manifest", json::object()}});
      if (harness.phase() == Phase::Awaiting)
        return with_context({{"request", "download"}, {"data", json::object()}});
      if (harness.phase() == Phase::Ready)
        return chance(50) ? with_context({{"request", "prepare"},
                                          {"data", {{"version", "2.0"}, {"transaction", "t1"}}}})
                          : json{{"commit", "t1"}};
    }
    return host();
  }

  json with_context(json step) {
    // Contexts count up from 1, so each is unique within a run.
    step["context"] = ++context_;
    return step;
  }

  json sparkle(const std::string& name) {
    json step = {{"sparkle", name}};
    if (name == "found" || name == "proceed") {
      // The item patches differ from the manifest in version, build, length, case of distribution
      // or delta.
      if (chance(20))
        step["item"] =
            one_of(std::vector<json>{{{"displayVersion", "3.0"}},
                                     {{"version", "201"}},
                                     {{"length", 999}},
                                     {{"properties", {{"nimbet:distribution", "Direct"}}}},
                                     {{"delta", true}}});
      if (name == "found" && chance(10)) step["stage"] = 1;
    } else if (name == "expectedLength") {
      // 80% match the signed length of 1000; the rest are just below, just above or 0.
      step["length"] = chance(80) ? 1000 : one_of(std::vector<int>{0, 999, 1001});
    } else if (name == "data") {
      step["length"] = one_of(std::vector<int>{1, 100, 250, 400, 600, 1000});
    } else if (name == "error" || name == "notFound" || name == "cycleEnd") {
      if (name != "cycleEnd" ? chance(80) : chance(30))
        step["error"] = one_of(std::vector<std::string>{"The network connection was lost.",
                                                        "Update check canceled", "An \"odd\"\\\n"});
    } else if (name == "installing") {
      step["terminated"] = chance(50);
    }
    return step;
  }

  json host() {
    // Ranges of the roll: check 22%, download 14%, prepare 10%, then rarer requests, commits,
    // disarms, takes, quits and platform facts.
    const int roll = std::uniform_int_distribution<int>(0, 99)(random_);
    json step;
    if (roll < 22) {
      step = {{"request", "check"}, {"manifest", json::object()}};
      if (chance(25))
        step["manifest"] =
            one_of(std::vector<json>{{{"version", "3.0"}, {"build", "300"}, {"size", 5000}},
                                     {{"bundle", "com.other.app"}},
                                     {{"size", nullptr}},
                                     {{"size", -1}},
                                     {{"feed", 7}}});
    } else if (roll < 36) {
      step = {{"request", "download"}, {"data", json::object()}};
    } else if (roll < 46) {
      json data = {{"version", chance(85) ? "2.0" : "3.0"}};
      if (chance(90)) data["transaction"] = chance(80) ? "t1" : "t2";
      step = {{"request", "prepare"}, {"data", data}};
    } else if (roll < 51) {
      step = {{"request", "status"}, {"data", json::object()}};
    } else if (roll < 55) {
      step = {{"request", "validate"}, {"data", json::object()}};
    } else if (roll < 63) {
      step = {{"request", "cancel"}, {"data", json::object()}};
    } else if (roll < 65) {
      // Operation names the bridge should not accept.
      step = {{"request", one_of(std::vector<std::string>{"Check", "install"})},
              {"data", json::object()}};
    } else if (roll < 67) {
      // Status with no data or malformed text exercises the entry errors.
      step = {{"request", "status"}};
      if (chance(50)) step["text"] = one_of(std::vector<std::string>{"[1]", "{\"a\":", "\"x\""});
    } else if (roll < 77) {
      step = {{"commit", chance(80) ? "t1" : "t2"}};
    } else if (roll < 82) {
      step = {{"disarm", chance(70) ? "t1" : "t2"}};
    } else if (roll < 87) {
      step = {{"take", true}};
    } else if (roll < 94) {
      step = {{"quit", true}};
    } else if (roll < 97) {
      step = {{"run", true}};
    } else if (roll < 99) {
      step = {{"bundle", {{"freeBytes", chance(50) ? 100 : 10'000'000'000}}}};
    } else {
      step = {{"updater", {{"starts", chance(50)}}}};
    }
    if (member(step, "request") != nullptr) {
      step["context"] = ++context_;
      // 3% of requests go without a reply function.
      if (chance(3)) step["reply"] = false;
    }
    const bool threaded = member(step, "request") || member(step, "commit") ||
                          member(step, "disarm") || member(step, "take");
    // Only these host calls run on another thread, 15% of the time.
    if (threaded && chance(15)) step["thread"] = "other";
    return step;
  }

  std::mt19937_64 random_;
  std::uint64_t context_ = 0;
};

struct Outcome {
  std::optional<Finding> finding;
  bool illegal = false;
  std::size_t steps = 0;
};

// A fresh harness plays the steps. It stops at the first illegal step, marking the outcome
// illegal, or at the first finding.
Outcome replay(const std::vector<json>& steps) {
  Harness harness;
  Outcome outcome;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    harness.play(steps[i], i);
    ++outcome.steps;
    if (harness.illegal()) {
      outcome.illegal = true;
      return outcome;
    }
    if (harness.finding()) break;
  }
  outcome.finding = harness.finding();
  return outcome;
}

// Removes chunks of steps, then single steps, for as long as the run still breaks the same
// invariant in a legal order.
std::vector<json> shrink(std::vector<json> steps, int invariant) {
  // A candidate counts only if it is legal and breaks the same invariant.
  const auto still_fails = [&](const std::vector<json>& candidate) {
    const Outcome outcome = replay(candidate);
    return !outcome.illegal && outcome.finding && outcome.finding->invariant == invariant;
  };
  // Passes repeat until one changes nothing.
  for (bool changed = true; changed;) {
    changed = false;
    // Chunk sizes halve down to 1: for 10 steps they are 5, 2 and 1. After a removal start stays
    // put, since later steps have shifted into place.
    for (std::size_t chunk = std::max<std::size_t>(steps.size() / 2, 1); chunk >= 1; chunk /= 2) {
      for (std::size_t start = 0; start + chunk <= steps.size();) {
        std::vector<json> candidate(steps.begin(), steps.begin() + start);
        candidate.insert(candidate.end(), steps.begin() + start + chunk, steps.end());
        if (still_fails(candidate)) {
          steps = std::move(candidate);
          changed = true;
        } else {
          start += chunk;
        }
      }
    }
    // A step keeps its deferral, or its other thread, only if the failure needs it.
    for (std::size_t i = 0; i < steps.size(); ++i) {
      for (const char* detail : {"defer", "thread"}) {
        if (!steps[i].contains(detail)) continue;
        std::vector<json> candidate = steps;
        candidate[i].erase(detail);
        if (still_fails(candidate)) {
          steps = std::move(candidate);
          changed = true;
        }
      }
    }
  }
  return steps;
}

// A flag without a value exits with status 2. strtoull reads text that is not a number as 0.
std::uint64_t number_argument(int& i, int argc, char** argv) {
  if (i + 1 >= argc) {
    std::fprintf(stderr, "%s needs a value\n", argv[i]);
    std::exit(2);
  }
  return std::strtoull(argv[++i], nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t runs = 1000;
  std::uint64_t seconds = 0;
  std::uint64_t seed = 1;
  std::uint64_t max_steps = 80;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--runs") {
      runs = number_argument(i, argc, argv);
    } else if (flag == "--seconds") {
      seconds = number_argument(i, argc, argv);
      // --seconds lifts the run limit while runs still holds 1000, so time alone bounds the runs.
      if (runs == 1000) runs = UINT64_MAX;
    } else if (flag == "--seed") {
      seed = number_argument(i, argc, argv);
    } else if (flag == "--steps") {
      max_steps = number_argument(i, argc, argv);
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--seconds S] [--seed N] [--steps N]\n", argv[0]);
      return 2;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t run = 0;
  std::uint64_t total_steps = 0;
  for (; run < runs; ++run) {
    if (seconds != 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds))
      break;
    // Each run's seed is seed plus the run's number, so passing it as --seed replays that run
    // first.
    const std::uint64_t run_seed = seed + run;
    Generator generator(run_seed);
    std::vector<json> steps;
    std::optional<Finding> finding;
    {
      Harness harness;
      // The length comes from a separate engine, so it does not consume the generator's numbers.
      // It ranges from 1 to max_steps.
      std::mt19937_64 length_random(run_seed ^ 0x9e3779b97f4a7c15ULL);
      const std::uint64_t length = 1 + length_random() % max_steps;
      for (std::uint64_t i = 0; i < length; ++i) {
        steps.push_back(generator.next(harness));
        harness.play(steps.back(), i);
        ++total_steps;
        // An illegal step from the generator is the generator's own error, so the tool exits with
        // status 3.
        if (harness.illegal()) {
          std::fprintf(stderr, "the generator made an illegal step: %s\n",
                       steps.back().dump().c_str());
          return 3;
        }
        if (harness.finding()) {
          finding = harness.finding();
          break;
        }
      }
    }
    if (!finding) continue;
    const std::vector<json> shrunk = shrink(steps, finding->invariant);
    const Outcome shrunk_outcome = replay(shrunk);
    // The shrunk replay's finding is reported if it has one; otherwise the original is.
    const Finding& reported = shrunk_outcome.finding ? *shrunk_outcome.finding : *finding;
    std::cout << "# invariant " << reported.invariant << ": " << reported.message << "\n"
              << "# found by seed " << run_seed << " after " << run + 1 << " runs, " << steps.size()
              << " steps shrunk to " << shrunk.size() << "\n";
    for (const json& step : shrunk) std::cout << step.dump() << "\n";
    return 1;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The printed seeds cover every run started, from seed to seed plus runs minus one.
  std::cout << "runs " << run << ", steps " << total_steps << ", findings 0, seeds " << seed << ".."
            << seed + run - 1 << ", " << elapsed << " s\n"
            << "reached: " << coverage.found << " updates found, " << coverage.progress
            << " progress replies, " << coverage.ready << " ready to install, " << coverage.armed
            << " armed, " << coverage.commits << " commits, " << coverage.held_quits
            << " held quits, " << coverage.displaced << " displaced requests, "
            << coverage.late_callbacks << " callbacks after a cancellation\n";
  return 0;
}

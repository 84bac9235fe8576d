// The Linux build's process-wide bridge, over the stand-in platform.
#include <mutex>

#include "nimbet/updater/bridge.h"
#include "nimbet/updater/standin.h"

namespace nimbet::updater {
namespace standin {
namespace {

std::mutex log_mutex;
EventLog process_log;

}  // namespace

void set_process_log(EventLog log) {
  const std::lock_guard lock(log_mutex);
  process_log = std::move(log);
}

Platform& process_platform() {
  // Never destroyed: tasks queued on the main loop may outlive static destruction.
  static Platform* const platform = new Platform([](const std::string& line) {
    const std::lock_guard lock(log_mutex);
    if (process_log) process_log(line);
  });
  return *platform;
}

}  // namespace standin

Bridge& process_bridge() {
  static Bridge* const bridge = new Bridge(standin::process_platform());
  return *bridge;
}

}  // namespace nimbet::updater

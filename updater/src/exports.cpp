// The four exports of libNimbetSparkle; the only symbols the library makes visible.
#include "nimbet/updater/bridge.h"
#include "nimbet/updater/nimbet_sparkle.h"

extern "C" {

void nimbet_sparkle_request(const char* operation, const char* data, void* context,
                            nimbet_sparkle_reply reply) {
  nimbet::updater::process_bridge().request(operation, data, context, reply);
}

bool nimbet_sparkle_commit(const char* transaction) {
  return nimbet::updater::process_bridge().commit(transaction);
}

void nimbet_sparkle_disarm(const char* transaction) {
  nimbet::updater::process_bridge().disarm(transaction);
}

bool nimbet_sparkle_take_quit_request(void) {
  return nimbet::updater::process_bridge().take_quit_request();
}
}

/* The public header as a C host includes it, linked against the shared library: an entry error is
 * answered before the call returns. */
#include <stdio.h>
#include <string.h>

#include "nimbet/updater/nimbet_sparkle.h"

static int replies;

static void reply(void* context, bool finished, const char* json) {
  if (context == &replies && finished &&
      strcmp(json, "{\"error\":\"Missing Sparkle request data\"}") == 0)
    ++replies;
}

int main(void) {
  nimbet_sparkle_request("status", NULL, &replies, reply);
  nimbet_sparkle_disarm("t");
  if (replies != 1 || nimbet_sparkle_take_quit_request() || nimbet_sparkle_commit("t")) {
    puts("the C interface did not answer as declared");
    return 1;
  }
  puts("C interface ok");
  return 0;
}

/* The C interface of libNimbetSparkle, the library through which the Nimbet application updates
 * itself. The host sends named requests with a JSON object as text and receives JSON replies
 * through the function it passes with each request; three more functions carry the restart
 * hand-shake and the held-quit flag.
 *
 * Replies are one-member JSON objects in compact UTF-8: {"ok":true} or {"error":"message"} as the
 * final reply (finished true), {"bytes":N} as download progress (finished false, N cumulative).
 * The text handed to a reply function belongs to the library and is valid only during the call.
 * Replies arrive on the main thread, except two entry errors that arrive on the calling thread
 * before nimbet_sparkle_request returns: {"error":"Missing Sparkle request data"} (operation or
 * data null) and {"error":"Invalid Sparkle request JSON"} (either text not UTF-8, data not a JSON
 * object). One request is active at a time; a request that arrives while one is active gets
 * {"error":"A Sparkle operation is already active"}, except "cancel", which ends the active one
 * with {"error":"Update canceled"} and then runs. */
#ifndef NIMBET_UPDATER_NIMBET_SPARKLE_H
#define NIMBET_UPDATER_NIMBET_SPARKLE_H

#include <stdbool.h>

#if defined(__GNUC__) || defined(__clang__)
#define NIMBET_SPARKLE_EXPORT __attribute__((visibility("default")))
#else
#define NIMBET_SPARKLE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* context: the pointer passed with the request, unchanged; finished: true for the final reply;
 * json: NUL-terminated UTF-8 text of one JSON object, valid only until the function returns. */
typedef void (*nimbet_sparkle_reply)(void* context, bool finished, const char* json);

/* Any thread. operation is one of "check", "download", "prepare", "status", "validate",
 * "cancel"; data is the request document. Both texts are copied before the call returns. A null
 * reply makes the call do nothing. */
NIMBET_SPARKLE_EXPORT void nimbet_sparkle_request(const char* operation, const char* data,
                                                  void* context, nimbet_sparkle_reply reply);

/* Main thread only (elsewhere it returns false and changes nothing). Commits the restart
 * checkpoint armed by "prepare": when an update is ready to install and transaction is the armed
 * identifier, the update is told to install and relaunch, and the call returns true. A null or
 * non-UTF-8 transaction never commits. */
NIMBET_SPARKLE_EXPORT bool nimbet_sparkle_commit(const char* transaction);

/* Any thread; acts later on the main thread. Withdraws the armed identifier when it equals
 * transaction and nothing has been committed; otherwise does nothing. Sends no reply. */
NIMBET_SPARKLE_EXPORT void nimbet_sparkle_disarm(const char* transaction);

/* Main thread only (elsewhere it returns false and leaves the flag). Whether a quit was held
 * because an update session was running without a commit, since the last call; clears the flag. */
NIMBET_SPARKLE_EXPORT bool nimbet_sparkle_take_quit_request(void);

#ifdef __cplusplus
}
#endif

#endif

// The two calls of the main dispatch queue that the update bridge uses. Only for the Linux type
// check: GNUstep comes without the dispatch library.
#pragma once

typedef struct nimbet_dispatch_queue* dispatch_queue_t;
typedef void (^dispatch_block_t)(void);

#ifdef __cplusplus
extern "C" {
#endif
dispatch_queue_t dispatch_get_main_queue(void);
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
#ifdef __cplusplus
}
#endif

#import "NimbetUpdateQuitDelegate.h"

#import "ApplePlatform.h"

using nimbet::updater::process_bridge;
using nimbet::updater::apple::wrap_delegate;

@implementation NimbetUpdateQuitDelegate

- (BOOL)respondsToSelector:(SEL)selector {
  if ([[self class] instancesRespondToSelector:selector]) return YES;
  id original = self.original;
  return original != nil && [original respondsToSelector:selector];
}

- (id)forwardingTargetForSelector:(SEL)selector {
  (void)selector;
  return self.original;
}

- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  return static_cast<NSApplicationTerminateReply>(
      process_bridge().should_terminate(wrap_delegate(self.original)));
}

@end

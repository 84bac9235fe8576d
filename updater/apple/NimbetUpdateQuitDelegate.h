// Stands in front of the application's delegate: holds quits while an update session runs without
// a commit, and passes every other message on to the delegate it stands in front of.
#pragma once

#import <AppKit/AppKit.h>

@interface NimbetUpdateQuitDelegate : NSObject <NSApplicationDelegate>
@property(atomic, strong, nullable) id<NSApplicationDelegate> original;
@end

// The update framework's user driver and updater delegate. It shows nothing: each method converts
// its arguments and hands them to the core driver.
#pragma once

#import <Foundation/Foundation.h>
#import <Sparkle/Sparkle.h>

@interface NimbetUpdateDriver : NSObject <SPUUserDriver, SPUUpdaterDelegate>
@end

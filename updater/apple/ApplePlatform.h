// The macOS side of the platform seam, shared by the three Objective-C++ files: the application
// delegate handle over an Objective-C object, the conversions at the edge, and the core driver
// that the framework's callbacks reach.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#import <Sparkle/Sparkle.h>

#include <optional>
#include <string>

#include "nimbet/updater/bridge.h"
#include "nimbet/updater/platform.h"

namespace nimbet::updater::apple {

// An application delegate object, held strongly.
class ObjCDelegate : public DelegateObject {
 public:
  explicit ObjCDelegate(id object) : object_(object) {}
  id object() const { return object_; }

 private:
  id object_;
};

DelegateHandle wrap_delegate(id object);
id unwrap_delegate(const DelegateHandle& handle);

std::optional<std::string> text(NSString* string);
std::optional<std::string> description(NSError* error);
AppcastItem appcast_item(SUAppcastItem* item);

// The driver of the process's bridge; the framework calls back only after "check" created the
// updater, and so after the first request created the driver.
Driver& core_driver();

}  // namespace nimbet::updater::apple

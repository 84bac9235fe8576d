// The platform seam over the main dispatch queue, the main bundle, the file manager, the
// application object and the update framework's updater, and the process's bridge over it.
#import "ApplePlatform.h"

#import <dispatch/dispatch.h>

#include <memory>
#include <utility>

#import "NimbetUpdateDriver.h"
#import "NimbetUpdateQuitDelegate.h"

namespace nimbet::updater::apple {
namespace {

class Updater : public nimbet::updater::Updater {
 public:
  Updater(SPUUpdater* updater, NimbetUpdateDriver* driver) : updater_(updater), driver_(driver) {}

  void set_automatically_checks_for_updates(bool value) override {
    updater_.automaticallyChecksForUpdates = value;
  }
  void set_automatically_downloads_updates(bool value) override {
    updater_.automaticallyDownloadsUpdates = value;
  }
  StartResult start() override {
    NSError* error = nil;
    const BOOL started = [updater_ startUpdater:&error];
    return {static_cast<bool>(started), started ? std::nullopt : description(error)};
  }
  bool can_check_for_updates() override { return updater_.canCheckForUpdates; }
  void check_for_updates() override { [updater_ checkForUpdates]; }
  bool session_in_progress() override { return updater_.sessionInProgress; }

 private:
  SPUUpdater* updater_;
  // The framework keeps its delegate weakly: the driver object lives as long as the updater.
  [[maybe_unused]] NimbetUpdateDriver* driver_;
};

class Platform : public nimbet::updater::Platform {
 public:
  void post_to_main(std::function<void()> task) override {
    auto shared = std::make_shared<std::function<void()>>(std::move(task));
    dispatch_async(dispatch_get_main_queue(), ^{
      (*shared)();
    });
  }
  bool is_main_thread() const override { return NSThread.isMainThread; }

  std::optional<std::string> bundle_identifier() override {
    return text(NSBundle.mainBundle.bundleIdentifier);
  }
  std::string bundle_path() override {
    return text(NSBundle.mainBundle.bundleURL.path).value_or(std::string());
  }
  std::optional<bool> volume_is_read_only() override {
    NSNumber* value = nil;
    if (![NSBundle.mainBundle.bundleURL getResourceValue:&value
                                                  forKey:NSURLVolumeIsReadOnlyKey
                                                   error:NULL] ||
        value == nil)
      return std::nullopt;
    return static_cast<bool>(value.boolValue);
  }
  std::optional<std::uint64_t> free_bytes(const std::string& path) override {
    NSDictionary* attributes = [NSFileManager.defaultManager
        attributesOfFileSystemForPath:[NSString stringWithUTF8String:path.c_str()]
                                error:NULL];
    NSNumber* free = attributes[NSFileSystemFreeSize];
    if (free == nil) return std::nullopt;
    return static_cast<std::uint64_t>(free.unsignedLongLongValue);
  }

  DelegateHandle application_delegate() override {
    return wrap_delegate(NSApplication.sharedApplication.delegate);
  }
  void set_application_delegate(const DelegateHandle& delegate) override {
    NSApplication.sharedApplication.delegate = unwrap_delegate(delegate);
  }
  DelegateHandle make_quit_delegate(Bridge&, const DelegateHandle& original) override {
    // The quit delegate reaches the bridge of the process, which is this platform's.
    NimbetUpdateQuitDelegate* proxy = [[NimbetUpdateQuitDelegate alloc] init];
    proxy.original = unwrap_delegate(original);
    return wrap_delegate(proxy);
  }
  std::optional<TerminateReply> ask_should_terminate(const DelegateHandle& delegate) override {
    id target = unwrap_delegate(delegate);
    if (![target respondsToSelector:@selector(applicationShouldTerminate:)]) return std::nullopt;
    const NSApplicationTerminateReply reply =
        [target applicationShouldTerminate:NSApplication.sharedApplication];
    return static_cast<TerminateReply>(reply);
  }

  std::shared_ptr<nimbet::updater::Updater> make_updater(Driver&) override {
    NimbetUpdateDriver* driver = [[NimbetUpdateDriver alloc] init];
    SPUUpdater* updater = [[SPUUpdater alloc] initWithHostBundle:NSBundle.mainBundle
                                               applicationBundle:NSBundle.mainBundle
                                                      userDriver:driver
                                                        delegate:driver];
    return std::make_shared<Updater>(updater, driver);
  }
};

}  // namespace

DelegateHandle wrap_delegate(id object) {
  return object == nil ? nullptr : std::make_shared<ObjCDelegate>(object);
}

id unwrap_delegate(const DelegateHandle& handle) {
  const auto* delegate = dynamic_cast<const ObjCDelegate*>(handle.get());
  return delegate == nullptr ? nil : delegate->object();
}

std::optional<std::string> text(NSString* string) {
  if (string == nil) return std::nullopt;
  const char* bytes = string.UTF8String;
  if (bytes == nullptr) return std::nullopt;
  return std::string(bytes);
}

std::optional<std::string> description(NSError* error) {
  return error == nil ? std::nullopt : text(error.localizedDescription);
}

AppcastItem appcast_item(SUAppcastItem* item) {
  AppcastItem facts;
  facts.information_only = item.informationOnlyUpdate;
  facts.delta = item.deltaUpdate;
  facts.display_version = text(item.displayVersionString);
  facts.version = text(item.versionString);
  facts.file_url = text(item.fileURL.absoluteString);
  // Only texts and numbers can equal a manifest value; anything else stays absent.
  for (NSString* name in @[ @"nimbet:sha256", @"nimbet:target", @"nimbet:distribution" ]) {
    id value = item.propertiesDictionary[name];
    const std::string key = name.UTF8String;
    if ([value isKindOfClass:[NSString class]]) {
      if (const auto string = text(value)) facts.properties[key] = *string;
    } else if ([value isKindOfClass:[NSNumber class]]) {
      NSNumber* number = value;
      const char* type = number.objCType;
      if (type[0] == 'd' || type[0] == 'f') {
        facts.properties[key] = number.doubleValue;
      } else if (number.longLongValue < 0) {
        facts.properties[key] = number.longLongValue;
      } else {
        facts.properties[key] = number.unsignedLongLongValue;
      }
    }
  }
  facts.content_length = item.contentLength;
  return facts;
}

Driver& core_driver() {
  return *process_bridge().driver();
}

}  // namespace nimbet::updater::apple

namespace nimbet::updater {

Bridge& process_bridge() {
  static apple::Platform* const platform = new apple::Platform();
  static Bridge* const bridge = new Bridge(*platform);
  return *bridge;
}

}  // namespace nimbet::updater

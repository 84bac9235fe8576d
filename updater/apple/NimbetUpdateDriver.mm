#import "NimbetUpdateDriver.h"

#import "ApplePlatform.h"

using nimbet::updater::Choice;
using nimbet::updater::ChoiceHandler;
using nimbet::updater::Handler;
using nimbet::updater::apple::appcast_item;
using nimbet::updater::apple::core_driver;
using nimbet::updater::apple::description;

namespace {

ChoiceHandler choice_handler(void (^reply)(SPUUserUpdateChoice)) {
  void (^held)(SPUUserUpdateChoice) = [reply copy];
  return [held](Choice choice) { held(static_cast<SPUUserUpdateChoice>(choice)); };
}

Handler handler(void (^block)(void)) {
  void (^held)(void) = [block copy];
  return [held] { held(); };
}

}  // namespace

@implementation NimbetUpdateDriver

// User driver.

- (void)showUpdatePermissionRequest:(SPUUpdatePermissionRequest*)request
                              reply:(void (^)(SUUpdatePermissionResponse*))reply {
  (void)request;
  const auto answer = core_driver().update_permission_response();
  reply([[SUUpdatePermissionResponse alloc]
      initWithAutomaticUpdateChecks:answer.automatic_update_checks
         automaticUpdateDownloading:@(answer.automatic_update_downloading)
                  sendSystemProfile:answer.send_system_profile]);
}

- (void)showUserInitiatedUpdateCheckWithCancellation:(void (^)(void))cancellation {
  core_driver().show_user_initiated_update_check(handler(cancellation));
}

- (void)showUpdateFoundWithAppcastItem:(SUAppcastItem*)appcastItem
                                 state:(SPUUserUpdateState*)state
                                 reply:(void (^)(SPUUserUpdateChoice))reply {
  core_driver().show_update_found(appcast_item(appcastItem), static_cast<std::int64_t>(state.stage),
                                  choice_handler(reply));
}

- (void)showUpdateReleaseNotesWithDownloadData:(SPUDownloadData*)downloadData {
  (void)downloadData;
  core_driver().show_update_release_notes();
}

- (void)showUpdateReleaseNotesFailedToDownloadWithError:(NSError*)error {
  (void)error;
  core_driver().show_update_release_notes_failed();
}

- (void)showUpdateNotFoundWithError:(NSError*)error
                    acknowledgement:(void (^)(void))acknowledgement {
  core_driver().show_update_not_found(description(error), handler(acknowledgement));
}

- (void)showUpdaterError:(NSError*)error acknowledgement:(void (^)(void))acknowledgement {
  core_driver().show_updater_error(description(error), handler(acknowledgement));
}

- (void)showDownloadInitiatedWithCancellation:(void (^)(void))cancellation {
  core_driver().show_download_initiated(handler(cancellation));
}

- (void)showDownloadDidReceiveExpectedContentLength:(uint64_t)expectedContentLength {
  core_driver().show_download_expected_content_length(expectedContentLength);
}

- (void)showDownloadDidReceiveDataOfLength:(uint64_t)length {
  core_driver().show_download_received_data(length);
}

- (void)showDownloadDidStartExtractingUpdate {
  core_driver().show_download_started_extracting();
}

- (void)showExtractionReceivedProgress:(double)progress {
  core_driver().show_extraction_progress(progress);
}

- (void)showReadyToInstallAndRelaunch:(void (^)(SPUUserUpdateChoice))reply {
  core_driver().show_ready_to_install_and_relaunch(choice_handler(reply));
}

- (void)showInstallingUpdateWithApplicationTerminated:(BOOL)applicationTerminated
                          retryTerminatingApplication:(void (^)(void))retryTerminatingApplication {
  (void)retryTerminatingApplication;
  core_driver().show_installing_update(applicationTerminated);
}

- (void)showUpdateInstalledAndRelaunched:(BOOL)relaunched
                         acknowledgement:(void (^)(void))acknowledgement {
  core_driver().show_update_installed_and_relaunched(relaunched, handler(acknowledgement));
}

- (void)dismissUpdateInstallation {
  core_driver().dismiss_update_installation();
}

// Updater delegate.

- (BOOL)updaterShouldPromptForPermissionToCheckForUpdates:(SPUUpdater*)updater {
  (void)updater;
  return core_driver().should_prompt_for_permission();
}

- (nullable NSString*)feedURLStringForUpdater:(SPUUpdater*)updater {
  (void)updater;
  const auto feed = core_driver().feed_url_string();
  return feed ? [NSString stringWithUTF8String:feed->c_str()] : nil;
}

- (BOOL)updater:(SPUUpdater*)updater
    shouldProceedWithUpdate:(SUAppcastItem*)updateItem
                updateCheck:(SPUUpdateCheck)updateCheck
                      error:(NSError* __autoreleasing*)error {
  (void)updater;
  (void)updateCheck;
  if (core_driver().should_proceed_with_update(appcast_item(updateItem))) return YES;
  if (error != nullptr) {
    *error = [NSError
        errorWithDomain:@(nimbet::updater::kRefusalDomain)
                   code:nimbet::updater::kRefusalCode
               userInfo:@{NSLocalizedDescriptionKey : @(nimbet::updater::kRefusalDescription)}];
  }
  return NO;
}

- (BOOL)updater:(SPUUpdater*)updater
    shouldDownloadReleaseNotesForUpdate:(SUAppcastItem*)updateItem {
  (void)updater;
  (void)updateItem;
  return core_driver().should_download_release_notes();
}

- (BOOL)updaterShouldRelaunchApplication:(SPUUpdater*)updater {
  (void)updater;
  return core_driver().should_relaunch_application();
}

- (BOOL)updater:(SPUUpdater*)updater
    shouldPostponeRelaunchForUpdate:(SUAppcastItem*)item
                 untilInvokingBlock:(void (^)(void))installHandler {
  (void)updater;
  (void)item;
  (void)installHandler;  // never kept: the relaunch waits for the host's commit instead
  return core_driver().should_postpone_relaunch();
}

- (void)updater:(SPUUpdater*)updater
    didFinishUpdateCycleForUpdateCheck:(SPUUpdateCheck)updateCheck
                                 error:(nullable NSError*)error {
  (void)updater;
  (void)updateCheck;
  core_driver().did_finish_update_cycle(description(error));
}

@end

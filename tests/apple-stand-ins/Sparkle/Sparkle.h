// Declarations of the update framework's names that the update bridge uses, written from what the
// bridge relies on: the updater, the user-driver and delegate protocols with the methods the
// driver implements, the appcast item accessors it reads, the update state's stage and the
// permission response. Only for the Linux type check; the Mac build uses the framework's headers.
#pragma once
#import <Foundation/Foundation.h>

NS_ASSUME_NONNULL_BEGIN

typedef NS_ENUM(NSInteger, SPUUserUpdateChoice) {
  SPUUserUpdateChoiceSkip = 0,
  SPUUserUpdateChoiceInstall = 1,
  SPUUserUpdateChoiceDismiss = 2,
};

typedef NS_ENUM(NSInteger, SPUUserUpdateStage) {
  SPUUserUpdateStageNotDownloaded = 0,
  SPUUserUpdateStageDownloaded = 1,
  SPUUserUpdateStageInstalling = 2,
};

typedef NS_ENUM(NSInteger, SPUUpdateCheck) {
  SPUUpdateCheckUpdates = 0,
  SPUUpdateCheckUpdatesInBackground = 1,
  SPUUpdateCheckUpdateInformation = 2,
};

@interface SUAppcastItem : NSObject
@property(nonatomic, readonly, getter=isInformationOnlyUpdate) BOOL informationOnlyUpdate;
@property(nonatomic, readonly, getter=isDeltaUpdate) BOOL deltaUpdate;
@property(nonatomic, readonly, copy) NSString* displayVersionString;
@property(nonatomic, readonly, copy) NSString* versionString;
@property(nonatomic, readonly, nullable) NSURL* fileURL;
@property(nonatomic, readonly, copy) NSDictionary* propertiesDictionary;
@property(nonatomic, readonly) uint64_t contentLength;
@end

@interface SPUUserUpdateState : NSObject
@property(nonatomic, readonly) SPUUserUpdateStage stage;
@end

@interface SPUUpdatePermissionRequest : NSObject
@end

@interface SPUDownloadData : NSObject
@end

@interface SUUpdatePermissionResponse : NSObject
- (instancetype)initWithAutomaticUpdateChecks:(BOOL)automaticUpdateChecks
                   automaticUpdateDownloading:(nullable NSNumber*)automaticUpdateDownloading
                            sendSystemProfile:(BOOL)sendSystemProfile;
@end

@protocol SPUUserDriver <NSObject>
- (void)showUpdatePermissionRequest:(SPUUpdatePermissionRequest*)request
                              reply:(void (^)(SUUpdatePermissionResponse*))reply;
- (void)showUserInitiatedUpdateCheckWithCancellation:(void (^)(void))cancellation;
- (void)showUpdateFoundWithAppcastItem:(SUAppcastItem*)appcastItem
                                 state:(SPUUserUpdateState*)state
                                 reply:(void (^)(SPUUserUpdateChoice))reply;
- (void)showUpdateReleaseNotesWithDownloadData:(SPUDownloadData*)downloadData;
- (void)showUpdateReleaseNotesFailedToDownloadWithError:(NSError*)error;
- (void)showUpdateNotFoundWithError:(NSError*)error acknowledgement:(void (^)(void))acknowledgement;
- (void)showUpdaterError:(NSError*)error acknowledgement:(void (^)(void))acknowledgement;
- (void)showDownloadInitiatedWithCancellation:(void (^)(void))cancellation;
- (void)showDownloadDidReceiveExpectedContentLength:(uint64_t)expectedContentLength;
- (void)showDownloadDidReceiveDataOfLength:(uint64_t)length;
- (void)showDownloadDidStartExtractingUpdate;
- (void)showExtractionReceivedProgress:(double)progress;
- (void)showReadyToInstallAndRelaunch:(void (^)(SPUUserUpdateChoice))reply;
- (void)showInstallingUpdateWithApplicationTerminated:(BOOL)applicationTerminated
                          retryTerminatingApplication:(void (^)(void))retryTerminatingApplication;
- (void)showUpdateInstalledAndRelaunched:(BOOL)relaunched
                         acknowledgement:(void (^)(void))acknowledgement;
- (void)dismissUpdateInstallation;
@end

@class SPUUpdater;

@protocol SPUUpdaterDelegate <NSObject>
@optional
- (BOOL)updaterShouldPromptForPermissionToCheckForUpdates:(SPUUpdater*)updater;
- (nullable NSString*)feedURLStringForUpdater:(SPUUpdater*)updater;
- (BOOL)updater:(SPUUpdater*)updater
    shouldProceedWithUpdate:(SUAppcastItem*)updateItem
                updateCheck:(SPUUpdateCheck)updateCheck
                      error:(NSError* __autoreleasing*)error;
- (BOOL)updater:(SPUUpdater*)updater shouldDownloadReleaseNotesForUpdate:(SUAppcastItem*)updateItem;
- (BOOL)updaterShouldRelaunchApplication:(SPUUpdater*)updater;
- (BOOL)updater:(SPUUpdater*)updater
    shouldPostponeRelaunchForUpdate:(SUAppcastItem*)item
                 untilInvokingBlock:(void (^)(void))installHandler;
- (void)updater:(SPUUpdater*)updater
    didFinishUpdateCycleForUpdateCheck:(SPUUpdateCheck)updateCheck
                                 error:(nullable NSError*)error;
@end

@interface SPUUpdater : NSObject
- (instancetype)initWithHostBundle:(NSBundle*)hostBundle
                 applicationBundle:(NSBundle*)applicationBundle
                        userDriver:(id<SPUUserDriver>)userDriver
                          delegate:(nullable id<SPUUpdaterDelegate>)delegate;
- (BOOL)startUpdater:(NSError* __autoreleasing*)error;
- (void)checkForUpdates;
@property(nonatomic) BOOL automaticallyChecksForUpdates;
@property(nonatomic) BOOL automaticallyDownloadsUpdates;
@property(nonatomic, readonly) BOOL canCheckForUpdates;
@property(nonatomic, readonly) BOOL sessionInProgress;
@end

NS_ASSUME_NONNULL_END

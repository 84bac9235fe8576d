// Stand-in for the Quick Look preview API on macOS: only what the preview provider uses.
#pragma once
#import <Foundation/Foundation.h>
#import "../CoreGraphics/CoreGraphics.h"
#import "../UniformTypeIdentifiers/UniformTypeIdentifiers.h"
#import "../NSURL+SecurityScope.h"

NS_ASSUME_NONNULL_BEGIN

@class QLPreviewReply;

@interface QLFilePreviewRequest : NSObject
@property(readonly) NSURL* fileURL;
@end

@protocol QLPreviewingController <NSObject>
@optional
- (void)providePreviewForFileRequest:(QLFilePreviewRequest*)request
                   completionHandler:(void (^)(QLPreviewReply* _Nullable reply,
                                               NSError* _Nullable error))handler;
@end

@interface QLPreviewProvider : NSObject
@end

@interface QLPreviewReply : NSObject
- (instancetype)initWithDataOfContentType:(UTType*)contentType
                              contentSize:(CGSize)contentSize
                        dataCreationBlock:
                            (NSData* _Nullable (^)(QLPreviewReply* replyToUpdate,
                                                   NSError* __autoreleasing _Nullable* _Nullable error))
                                dataCreationBlock;
@end

NS_ASSUME_NONNULL_END

// The Quick Look preview provider: answers at once with a reply that promises HTML, and renders
// the page only when Quick Look asks for the data. Everything but type conversion happens in the
// portable core (nimbet/extension/preview_request.h).
#import <Foundation/Foundation.h>
#import <QuickLookUI/QuickLookUI.h>
#import <UniformTypeIdentifiers/UniformTypeIdentifiers.h>

#include "nimbet/extension/preview_request.h"

namespace {

// The output sink handed to the renderer: a plain function whose context is the data buffer.
void appendHTML(void* context, const uint8_t* bytes, size_t length) {
  [(__bridge NSMutableData*)context appendBytes:bytes length:length];
}

// The request's file URL as the core sees it. The URL outlives this adapter: the block that
// creates it holds a strong reference.
class NimbetFileUrl final : public nimbet::extension::FileUrl {
 public:
  explicit NimbetFileUrl(NSURL* url) : url_(url) {}
  bool start_accessing_security_scope() override {
    return [url_ startAccessingSecurityScopedResource];
  }
  void stop_accessing_security_scope() override { [url_ stopAccessingSecurityScopedResource]; }
  const char* file_system_representation() override { return url_.fileSystemRepresentation; }

 private:
  NSURL* url_;
};

}  // namespace

@interface NimbetPreviewProvider : QLPreviewProvider <QLPreviewingController>
@end

@implementation NimbetPreviewProvider

- (void)providePreviewForFileRequest:(QLFilePreviewRequest*)request
                   completionHandler:(void (^)(QLPreviewReply* _Nullable reply,
                                               NSError* _Nullable error))handler {
  NSURL* url = request.fileURL;
  const CGSize size = CGSizeMake(nimbet::extension::kContentWidth, nimbet::extension::kContentHeight);
  QLPreviewReply* reply = [[QLPreviewReply alloc]
      initWithDataOfContentType:UTTypeHTML
                    contentSize:size
              dataCreationBlock:^NSData* _Nullable(QLPreviewReply* _Nonnull replyToUpdate,
                                                   NSError* _Nullable* _Nullable error) {
                (void)replyToUpdate;
                NSMutableData* data = [NSMutableData data];
                NimbetFileUrl file(url);
                nimbet::extension::PlatformError failure{};
                if (!nimbet::extension::create_preview_data(file, (__bridge void*)data, appendHTML,
                                                            error != nullptr ? &failure : nullptr)) {
                  if (error != nullptr) {
                    *error = [NSError errorWithDomain:NSCocoaErrorDomain
                                                 code:failure.code
                                             userInfo:nil];
                  }
                  return nil;
                }
                return data;
              }];
  handler(reply, nil);
}

@end

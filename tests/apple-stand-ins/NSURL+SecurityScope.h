// Stand-in for the sandbox's security-scoped access and the path form of file URLs.
#pragma once
#import <Foundation/Foundation.h>

@interface NSURL (NimbetStandInSecurityScope)
- (BOOL)startAccessingSecurityScopedResource;
- (void)stopAccessingSecurityScopedResource;
@property(readonly) const char* fileSystemRepresentation;
@end

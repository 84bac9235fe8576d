// Stand-in for the uniform type identifiers the shells use.
#pragma once
#import <Foundation/Foundation.h>

@interface UTType : NSObject
@property(readonly) NSString* identifier;
@end

extern UTType* const UTTypeHTML;

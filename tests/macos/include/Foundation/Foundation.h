/*
 * Declares the Foundation classes for text, data, collections, bundles and web requests, with
 * interfaces only. A request is built from an NSURL and given to the shared session, which returns
 * a task and later calls the handler with data, response and error.
 */
#pragma once

/* Marks a method as an action for Interface Builder; to the compiler it is a plain void. */
#define IBAction void

using NSInteger = long;
using NSUInteger = unsigned long;

struct NSFastEnumerationState;
/* NSObject's description needs the name before NSString, itself an NSObject, can be declared. */
@class NSString;

/* For-in loops run on this method. NSArray and NSDictionary adopt the protocol here, NSSet does
   not. */
@protocol NSFastEnumeration
- (NSUInteger)countByEnumeratingWithState:(NSFastEnumerationState*)state
                                  objects:(id __unsafe_unretained[])buffer
                                    count:(NSUInteger)count;
@end

__attribute__((objc_root_class))
@interface NSObject
+ (instancetype)alloc;
- (instancetype)init;
@property(readonly, copy) NSString* description;
@end

@interface NSString : NSObject
+ (instancetype)stringWithUTF8String:(const char*)text;
/* The pointer belongs to the string and must not be used after it is gone. */
@property(readonly) const char* UTF8String;
@end

@interface NSData : NSObject
@property(readonly) const void* bytes;
/* The bytes have no terminator, so they are only usable together with this length. */
@property(readonly) NSUInteger length;
@end

@interface NSArray<Element> : NSObject <NSFastEnumeration>
@end

@interface NSSet<Element> : NSObject
+ (instancetype)setWithObject:(Element)object;
@end

@interface NSDictionary<Key, Value> : NSObject <NSFastEnumeration>
+ (NSDictionary<Key, Value>*)dictionaryWithContentsOfFile:(NSString*)path;
- (Value)objectForKey:(Key)key;
@end

@interface NSError : NSObject
@end

@interface NSBundle : NSObject
@property(class, readonly, strong) NSBundle* mainBundle;
@property(readonly, copy) NSString* bundlePath;
@end

@interface NSURL : NSObject
+ (instancetype)URLWithString:(NSString*)text;
+ (NSURL*)fileURLWithPath:(NSString*)path;
@property(readonly, copy) NSString* path;
@property(readonly, copy) NSString* absoluteString;
@property(readonly, copy) NSURL* filePathURL;
@end

enum NSURLRequestCachePolicy : NSUInteger { NSURLRequestReloadIgnoringLocalCacheData };

@interface NSURLRequest : NSObject
+ (instancetype)requestWithURL:(NSURL*)url;
@end

@interface NSMutableURLRequest : NSURLRequest
@property NSURLRequestCachePolicy cachePolicy;
@end

@interface NSURLResponse : NSObject
@end

@interface NSURLSessionDataTask : NSObject
- (void)resume;
@end

@interface NSURLSession : NSObject
@property(class, readonly, strong) NSURLSession* sharedSession;
- (NSURLSessionDataTask*)dataTaskWithRequest:(NSURLRequest*)request
                           completionHandler:(void (^)(NSData*, NSURLResponse*, NSError*))handler;
@end

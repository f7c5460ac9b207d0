/*
 * Declares both sides of a Finder extension: the controller that takes folders and badges, and the
 * protocol through which Finder calls back.
 */
#pragma once

#import <AppKit/AppKit.h>

// Without enumerators, code can pass a kind along but cannot name one.
enum FIMenuKind : NSUInteger {};

@interface FIFinderSyncController : NSObject
+ (instancetype)defaultController;
// Assigning copies the set, so later changes to the caller's own set have no effect.
@property(copy) NSSet<NSURL*>* directoryURLs;
- (void)setBadgeImage:(NSImage*)image label:(NSString*)label forBadgeIdentifier:(NSString*)identifier;
- (void)setBadgeIdentifier:(NSString*)identifier forURL:(NSURL*)url;
- (NSURL*)targetedURL;
- (NSArray<NSURL*>*)selectedItemURLs;
@end

// Optional on macOS. Required here, so that a misspelt override fails the check.
@protocol FIFinderSync
- (void)beginObservingDirectoryAtURL:(NSURL*)url;
- (void)endObservingDirectoryAtURL:(NSURL*)url;
- (void)requestBadgeIdentifierForURL:(NSURL*)url;
- (NSMenu*)menuForMenuKind:(FIMenuKind)kind;
- (NSString*)toolbarItemName;
- (NSString*)toolbarItemToolTip;
@end

@interface FIFinderSync : NSObject
@end

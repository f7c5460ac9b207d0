/*
 * Declares the part of AppKit that deals with images and menus, as interfaces without
 * implementations, on top of Foundation.
 */
#pragma once

#import <Foundation/Foundation.h>

@interface NSImage : NSObject
+ (NSImage*)imageNamed:(NSString*)name;
@end

@interface NSMenuItem : NSObject
@property(copy) NSString* title;
@property(strong) NSImage* image;
@property NSInteger tag;
@end

@interface NSMenu : NSObject
- (instancetype)initWithTitle:(NSString*)title;
- (NSMenuItem*)addItemWithTitle:(NSString*)title action:(SEL)action keyEquivalent:(NSString*)key;
@end

/*
 * Declares CoreFoundation's types and calls for bundles, URLs and strings. The references point to
 * incomplete structs, so callers can only hand them on.
 */
#pragma once

using Boolean = unsigned char;
using UInt8 = unsigned char;
using CFIndex = long;
using CFOptionFlags = unsigned long;
using CFAllocatorRef = const struct CFAllocator*;
using CFBundleRef = struct CFBundle*;
using CFStringRef = const struct CFString*;
using CFURLRef = const struct CFURL*;

enum CFComparisonResult : CFIndex { kCFCompareEqualTo };
enum : CFOptionFlags { kCFCompareCaseInsensitive, kCFCompareNonliteral };

CFBundleRef CFBundleGetMainBundle();
/* The caller owns what a Copy or Create function returns and ends it with CFRelease. */
CFURLRef CFBundleCopyBundleURL(CFBundleRef);
Boolean CFURLGetFileSystemRepresentation(CFURLRef, Boolean, UInt8*, CFIndex);
CFStringRef CFStringCreateWithFileSystemRepresentation(CFAllocatorRef, const char*);
CFComparisonResult CFStringCompare(CFStringRef, CFStringRef, CFOptionFlags);
void CFRelease(const void*);

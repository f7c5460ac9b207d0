#pragma once

using Boolean = unsigned char;
using UInt8 = unsigned char;
using CFIndex = long;
using CFBundleRef = struct CFBundle*;
using CFURLRef = const struct CFURL*;

CFBundleRef CFBundleGetMainBundle();
CFURLRef CFBundleCopyBundleURL(CFBundleRef);
Boolean CFURLGetFileSystemRepresentation(CFURLRef, Boolean, UInt8*, CFIndex);
void CFRelease(const void*);

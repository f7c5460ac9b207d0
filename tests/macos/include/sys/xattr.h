/*
 * Declares macOS's calls for extended attributes, which take options and, for reading and writing
 * a value, a position.
 */
#pragma once

#include <cstdint>
#include <sys/types.h>

extern const int XATTR_NOFOLLOW, XATTR_CREATE, XATTR_REPLACE;

int setxattr(const char*, const char*, const void*, size_t, std::uint32_t, int);
ssize_t getxattr(const char*, const char*, void*, size_t, std::uint32_t, int);
ssize_t listxattr(const char*, char*, size_t, int);
int removexattr(const char*, const char*, int);

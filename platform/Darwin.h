#pragma once

#include <iterator>

// What the major number of a Darwin kernel stands for. Kept apart from macos/, so that it is tested on every system.

namespace Havena::platform {

constexpr const char* darwinReleaseName(int kernelMajor)
{
    constexpr int kFirstNamed = 13;
    constexpr const char* kNames[] = {"OS X Mavericks", "OS X Yosemite",     "OS X El Capitan",
                                      "macOS Sierra",   "macOS High Sierra", "macOS Mojave",
                                      "macOS Catalina", "macOS Big Sur",     "macOS Monterey"};
    const bool isNamed = kernelMajor >= kFirstNamed && kernelMajor < kFirstNamed + std::ssize(kNames);
    return isNamed ? kNames[kernelMajor - kFirstNamed] : "Darwin";
}

/// A release that could not be read, 0, gets the benefit of the doubt.
constexpr bool isDarwinSupported(int kernelMajor)
{
    constexpr int kOldestSupported = 15;
    return kernelMajor < 1 || kernelMajor >= kOldestSupported;
}

} // namespace Havena::platform

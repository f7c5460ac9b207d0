#include "platform/System.h"

#include "platform/Darwin.h"

#include <CoreFoundation/CoreFoundation.h>

#include <array>
#include <climits>

namespace Havena::platform {

std::string osName(int kernelMajor)
{
    return darwinReleaseName(kernelMajor);
}

bool isOsSupported(int kernelMajor)
{
    return isDarwinSupported(kernelMajor);
}

std::string getBundlePath()
{
    CFBundleRef bundle = CFBundleGetMainBundle(); // not ours to release
    CFURLRef url = bundle != nullptr ? CFBundleCopyBundleURL(bundle) : nullptr;
    if (url == nullptr)
        return {};

    // The file system's own encoding is the one that chdir wants, on every release.
    std::array<char, PATH_MAX> path{};
    const bool converted = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path.data()),
                                                            static_cast<CFIndex>(path.size())) != 0;
    CFRelease(url);
    return converted ? path.data() : "";
}

void limitHeapPools()
{
    // Its allocator keeps a pool for each processor, not for each thread.
}

} // namespace Havena::platform

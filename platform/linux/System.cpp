#include "platform/System.h"

#include <malloc.h>

#include <filesystem>

namespace Havena::platform {

std::string osName(int /*kernelMajor*/)
{
    return "Linux";
}

bool isOsSupported(int /*kernelMajor*/)
{
    return true;
}

std::string getBundlePath()
{
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

void limitHeapPools()
{
    // Enough that the request loop's workers seldom wait for one another's allocations.
    constexpr int kPools = 2;
    ::mallopt(M_ARENA_MAX, kPools);
}

} // namespace Havena::platform

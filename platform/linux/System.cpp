#include "platform/System.h"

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

} // namespace Havena::platform

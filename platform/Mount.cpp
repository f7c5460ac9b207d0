#include "platform/Mount.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>

namespace Havena::platform {
namespace {

/// libfuse splits its options at commas and reads a backslash as an escape. On macOS the options are split a second
/// time, by a mount program that knows no escapes, so there both characters are replaced.
std::string optionValue(FuseFlavour flavour, const std::string& text)
{
    std::string value;
    for (const char character : text) {
        if (character != ',' && character != '\\')
            value += character;
        else if (flavour == FuseFlavour::MacFuse)
            value += '_';
        else
            value += {'\\', character};
    }
    return value;
}

/// Empty for anything but a symbolic link. The library's own function may ask a volume there for its attributes.
std::string linkTarget(const std::string& path)
{
    std::array<char, PATH_MAX> target{};
    const auto length = ::readlink(path.c_str(), target.data(), target.size());
    return length > 0 ? std::string(target.data(), length) : std::string();
}

} // namespace

std::string mountOptions(FuseFlavour flavour, const std::string& volumeName, bool debug)
{
    const std::string name = optionValue(flavour, volumeName);
    const std::string tracing = debug ? ",debug" : "";
    if (flavour == FuseFlavour::MacFuse)
        return "-odefault_permissions,-f,daemon_timeout=300,kill_on_unmount" + tracing + ",fsname=" + name +
               ",volname=" + name;
    // Linux's libfuse refuses the options of macFUSE, and without big_writes it writes 4 KiB at a time.
    return "-odefault_permissions,-f,big_writes" + tracing + ",fsname=" + name;
}

std::string resolveMountPoint(const std::string& mountPoint)
{
    namespace fs = std::filesystem;
    constexpr int kMostLinks = 40;
    std::error_code error;
    auto folder = fs::absolute(mountPoint, error);
    for (int links = 0; links < kMostLinks; ++links) {
        folder = folder.lexically_normal();
        if (!folder.has_filename())
            folder = folder.parent_path();
        folder = fs::weakly_canonical(folder.parent_path(), error) / folder.filename();
        const auto target = linkTarget(folder);
        if (target.empty())
            break;
        folder = folder.parent_path() / target;
    }
    return folder;
}

} // namespace Havena::platform

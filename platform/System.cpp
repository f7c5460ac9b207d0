/*
 * Asks the C library for the kernel's release and the user's name, and turns a failed lookup into
 * an empty string.
 */
#include "platform/System.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace Havena::platform {

std::string kernelRelease()
{
    utsname names{};
    return ::uname(&names) == 0 ? names.release : "";
}

std::string userName()
{
    if (const char* const name = std::getenv("USER"))
        return name;

    passwd entry{};
    passwd* found = nullptr;
    // pw_name points into this buffer, so the return must copy it out.
    std::array<char, 16384> texts{};
    ::getpwuid_r(::getuid(), &entry, texts.data(), texts.size(), &found);
    return found != nullptr ? found->pw_name : "";
}

} // namespace Havena::platform

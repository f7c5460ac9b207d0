#include "platform/Process.h"

#include <libproc.h>
#include <string.h>

namespace Havena::platform {

std::string processName(pid_t pid)
{
    proc_bsdinfo info{};
    constexpr int kInfoSize = sizeof info;
    if (proc_pidinfo(pid, PROC_PIDTBSDINFO, 0, &info, kInfoSize) != kInfoSize)
        return {};
    return {info.pbi_name, strnlen(info.pbi_name, sizeof info.pbi_name - 1)};
}

} // namespace Havena::platform

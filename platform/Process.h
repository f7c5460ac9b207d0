#pragma once

#include <string>
#include <sys/types.h>

namespace Havena::platform {

/// The name of a process's program, empty when it cannot be told. Cheap enough to ask for every file request.
std::string processName(pid_t pid);

} // namespace Havena::platform

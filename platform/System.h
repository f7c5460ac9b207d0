#pragma once

#include <string>

namespace Havena::platform {

/// The release field of uname, such as "21.6.0"; empty when it cannot be read.
[[nodiscard]] std::string kernelRelease();

/// What this system calls its release with that major number of the kernel.
[[nodiscard]] std::string osName(int kernelMajor);

/// False for a macOS that is too old for the daemon.
[[nodiscard]] bool isOsSupported(int kernelMajor);

/// The folder of the daemon's bundle (on Linux, of its executable); empty when it cannot be found.
[[nodiscard]] std::string getBundlePath();

/// The variable USER or, when that is not set, the name in the user database; empty without either.
[[nodiscard]] std::string userName();

/// Has the threads share a few pools of the heap. Each pool keeps what its threads freed for them to use again, and
/// with a pool for each of dozens of threads that comes to megabytes that nothing uses. Called before threads start.
void limitHeapPools();

} // namespace Havena::platform

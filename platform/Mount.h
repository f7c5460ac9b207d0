#pragma once

#include <chrono>
#include <string>

namespace Havena::platform {

/// The two FUSE implementations do not take the same mount options.
enum class FuseFlavour { MacFuse, Linux };

FuseFlavour fuseFlavour();

/// The one "-o" argument for libfuse. Nothing in the volume name can add an option. `debug` makes libfuse trace every
/// request on standard error.
std::string mountOptions(FuseFlavour flavour, const std::string& volumeName, bool debug);

/// The folder as the system's mount table spells it. Does not touch a volume that is mounted there.
std::string resolveMountPoint(const std::string& mountPoint);

/// Whether a FUSE volume, alive or dead, shows at this folder.
bool isVolumeMounted(const std::string& mountPoint);

/// Takes the volume off this folder, busy or dead, for an ordinary user as for root; does nothing when there is none.
/// An attempt that is not over after `patience` is given up for good, so it cannot hit a later mount.
///
/// On Linux a volume on which files are still open leaves the folder at once, but libfuse may go on serving them.
void forceUnmount(const std::string& mountPoint, std::chrono::milliseconds patience);

} // namespace Havena::platform

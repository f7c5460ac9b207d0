#pragma once

#include "core/HVEvent.h"

#include <atomic>
#include <string>

namespace Havena {

/// Set by an exit or a logout that is forced while uploads run; cleared when the volume's services start again.
inline std::atomic<bool> abortUploadsFlag{false};

/// Set whenever the background services stop; cleared when the download workers start again.
inline HVEvent abortDownloadsFlag;

/// What the exit handler unmounts; empty while nothing was mounted. Written by the mount flow only.
inline std::string activeMountPoint;

} // namespace Havena

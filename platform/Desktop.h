#pragma once

#include <string>
#include <system_error>

namespace Havena::platform {

// Both hand the folder to the desktop's file manager and never wait for its window to close. The result is the reason
// why the program for that could not be started, for the caller to log.

/// Opens a window on the folder.
[[nodiscard]] std::error_code showFolder(const std::string& path);

/// Shows the folder selected in its parent, where the desktop can; otherwise opens it.
[[nodiscard]] std::error_code revealFolder(const std::string& path);

} // namespace Havena::platform

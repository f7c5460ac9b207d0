#pragma once

#include "extension/Host.h"

namespace Havena::sidemark {

/// What the property list in the user's home folder tells the extension.
struct Settings {
    std::string drivefolderlocation;
    /// The port of the user-interface application on the loopback address.
    std::string uiipcport;
    std::string productName;
};

/// The home folder in the password database; the environment only knows the sandbox's container. Empty for a user
/// without an entry.
std::optional<std::string> RealHomeDirectory();

/// Empty, with the reason in the log, when there is no list or it lacks the folder or the port.
std::optional<Settings> readSettings(Host& host, const std::optional<std::string>& home);

} // namespace Havena::sidemark

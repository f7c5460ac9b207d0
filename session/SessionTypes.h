#pragma once

#include <cstdint>
#include <string>

namespace Havena {

/// What the user-interface application wants the volume's four top-level folders to be called.
struct HVTopFolderNames {
    std::string myFiles{};
    std::string teamFolders{};
    std::string sharedWithMe{};
    std::string networkShares{};
};

/// The setting "loginmode". It may hold any other number too, which selects no login.
enum class HVLoginMode : std::int32_t { Password = 0, DeviceCode = 1, SingleSignOn = 2 };

enum class HVLockMode { Write = 0, Read = 1 };

enum class HVLockResult {
    Locked = 0,
    Ignored = 1, ///< not locked, for a reason that need not stop the user
    Refused = 2, ///< the file is to be treated as read-only
};

/// The caller's number for one content of a file; no two contents in a process share one.
using ContentVersion = std::uint64_t;

/// One entry of a folder, as the log shows it.
struct ListedItem {
    std::string path;
    bool isDir = false;
    std::int64_t size = 0;
};

} // namespace Havena

#pragma once

#include "core/Record.h"
#include "session/SessionTypes.h"

#include <string>
#include <string_view>

namespace Havena {

/// The volume's four top-level folders: what they are called, and where they lie on the server. A prefix matches whole
/// names only. Paths may come with either separator and leave with "/".
class HVPathPrefixTable {
public:
    /// Translates nothing.
    HVPathPrefixTable() = default;
    /// `earlier` supplies the team folders' account when the server's status does not describe them.
    HVPathPrefixTable(const HVRecord& status, const std::string& profile, const HVTopFolderNames& wanted,
                      const HVPathPrefixTable& earlier);

    [[nodiscard]] std::string toServer(std::string_view volumePath) const;
    [[nodiscard]] std::string toLocal(std::string_view serverPath) const;
    [[nodiscard]] const HVTopFolderNames& names() const { return shownNames; }

    void log(std::string_view tag) const;

private:
    /// Both are empty for a folder that the volume lacks.
    struct Prefixes {
        std::string local;
        std::string server;
    };

    HVTopFolderNames shownNames{.myFiles = "My Files", .sharedWithMe = "Shared with Me"};
    std::string teamFolderAccount;
    Prefixes myFiles;
    Prefixes team;
    Prefixes shared;
    Prefixes network;
};

} // namespace Havena

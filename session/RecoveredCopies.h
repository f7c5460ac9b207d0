#pragma once

#include "session/RecoveredTree.h"
#include "session/SessionTypes.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace Havena {

/// The files in the recovered folder, and which content each of them is. A copy may be the only one of a user's work,
/// so it is replaced in one step, and removed only when it is known to be what the server has. What this process did
/// not put there, or someone has changed since, is of no known version: it is never removed, and is moved aside rather
/// than replaced. Work on a copy holds that copy's path guard, taken before any mutex here.
class RecoveredCopies {
public:
    bool copy(const RecoveredPath& target, const std::string& cacheFile, ContentVersion version);
    bool link(const RecoveredPath& target, const std::string& cacheFile, ContentVersion version);
    bool move(const RecoveredPath& from, const RecoveredPath& to, ContentVersion version);

    /// Makes the copy at a path, or all of them, one of no known version.
    void forget(const std::string& path);
    void forgetAll();

    void listForRemoval(const std::string& volumePath, ContentVersion version);
    /// Empties the list, also of the copies that stay.
    void removeListed(const std::string& recoveredFolder);

private:
    /// Enough to notice that a file was deleted, replaced or edited.
    struct Fingerprint {
        std::uint64_t inode;
        std::int64_t size;
        std::int64_t modified;

        static std::optional<Fingerprint> of(const std::string& path);
        bool operator==(const Fingerprint&) const = default;
    };

    struct KnownCopy {
        ContentVersion version;
        Fingerprint file;
        bool isLink; ///< it changes along with the cached copy
    };

    using Listing = std::set<std::pair<std::string, ContentVersion>>;

    bool tryCopy(const RecoveredPath& target, const std::string& cacheFile);
    bool renewLink(const std::string& path, const std::string& cacheFile, ContentVersion version);
    bool remove(const RecoveredPath& target, ContentVersion version);
    Listing takeListed();

    std::optional<KnownCopy> recognize(const std::string& path);
    bool isVersion(const std::string& path, ContentVersion version);
    void remember(const std::string& path, ContentVersion version, bool isLink);
    void spareStranger(const RecoveredPath& target);

    RecoveredTree tree;
    std::mutex mutex;
    std::unordered_map<std::string, KnownCopy> known; // guarded by mutex; by the copy's path
    Listing listed;                                   // guarded by mutex; by volume path
};

} // namespace Havena

#pragma once

#include "session/ChangedRanges.h"
#include "session/RecoveredTree.h"
#include "session/SessionTypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

namespace Havena {

/// The files in the recovered folder, and which content each of them is. A copy may be the only one of a user's work,
/// so it is replaced in one step, and removed only when it is known to be what the server has. What this process did
/// not put there, or someone has changed since, is of no known version: it is never removed, and is moved aside rather
/// than replaced. Work on a copy holds that copy's path guard, taken before any mutex here.
///
/// A copy that is brought up to date again and again, as a file that is being written is, has a spare: a copy of
/// earlier content, in the folder kSpareFolder at the top. The spare is patched to the new content and then trades
/// places with the copy in one step, or takes the place of a link, so that a crash leaves the one or the other content
/// whole, never a mixture. An older copy that newer content replaces can become the spare, which then costs nothing,
/// but only once nothing hangs on it any more: once that content has taken its place, or while a link holds that
/// content whole and the room for the patch is set aside. Until then the older copy may be the last whole one of its
/// kind.
/// A spare is never the only copy of anything: the folder goes once it is empty, and a new run clears it.
class RecoveredCopies {
public:
    static constexpr auto kSpareFolder = ".hvspare";

    bool copy(const RecoveredPath& target, const std::string& cacheFile, ContentVersion version);
    bool link(const RecoveredPath& target, const std::string& cacheFile, ContentVersion version);
    bool move(const RecoveredPath& from, const RecoveredPath& to, ContentVersion version);
    /// Brings the copy to the content of the file open at `source`, at a cost that follows the changes, which each
    /// entry of `changes` lists since its own base. A copy of `changes.front().base` is patched by way of its spare; a
    /// link, or a place where nothing is, gets the spare, when the changes since that spare's version are known. False,
    /// and the copy is as it was, otherwise, or on a disk that can't trade two names: then the caller copies.
    bool update(const RecoveredPath& target, int source, std::int64_t size, ContentVersion version,
                std::span<const ContentChanges> changes);
    /// Makes the copy at `older`, provided that it is that version, the spare of the copy at `target`, in place of any
    /// that it had. It leaves the recovered folder's view at once. False when it is not that version.
    bool makeSpare(const RecoveredPath& older, ContentVersion version, const RecoveredPath& target);
    /// Sees to it that the copy at `target` has a spare that `changes` can bring up to date to `size` bytes. Where it
    /// has none, the copy at `older`, provided that it is that version, becomes the spare if the one at `target` is a
    /// link to the file whose inode is `sourceInode`, and so holds the new content whole, and if the room for the patch
    /// can be set aside first. Otherwise the spare is a copy of it, and it stays as it is until newer content has taken
    /// the target's place. False when there is no such spare.
    bool prepareSpare(const RecoveredPath& older, ContentVersion version, const RecoveredPath& target,
                      std::uint64_t sourceInode, std::int64_t size, std::span<const ContentChanges> changes);
    /// Gives the copy a free name, provided that it is that version, and still knows it there. Answers the new path.
    std::optional<std::string> setAside(const RecoveredPath& target, ContentVersion version);

    /// Makes the copy at a path, or all of them, one of no known version.
    void forget(const std::string& path);
    /// The same, provided that the copy is that version: a copy that has taken its place since stays known.
    void forget(const RecoveredPath& target, ContentVersion version);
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
        bool isLink;          ///< it changes along with the cached copy
        bool isAside = false; ///< by setAside(): its name may be another file's, which moves it aside once more
    };

    struct Spare {
        std::string path;
        ContentVersion version;
        std::optional<Fingerprint> file;
    };

    using Listing = std::set<std::pair<std::string, ContentVersion>>;

    bool tryCopy(const RecoveredPath& target, const std::string& cacheFile);
    bool renewLink(const std::string& path, const std::string& cacheFile, ContentVersion version);
    bool remove(const RecoveredPath& target, ContentVersion version);
    Listing takeListed();

    std::optional<KnownCopy> recognize(const std::string& path);
    bool isVersion(const std::string& path, ContentVersion version);
    void remember(const std::string& path, ContentVersion version, bool isLink, bool isAside = false);
    void spareStranger(const RecoveredPath& target);
    bool patchSpare(const RecoveredPath& target, const KnownCopy* base, int source, std::int64_t size,
                    std::span<const ContentChanges> changes);
    void moveToSpare(const RecoveredPath& older, ContentVersion version, const RecoveredPath& target);
    bool isLinkTo(const std::string& path, std::uint64_t inode);
    std::optional<Spare> takeSpare(const std::string& path);
    bool hasSpareFor(const std::string& path, std::span<const ContentChanges> changes);
    void keepSpare(const std::string& path, Spare spare);
    void dropSpare(const std::string& path);
    std::string newSparePath(const RecoveredPath& target);
    /// Once a spare has left its name, by a removal or a rename; the folder goes when it was the last one there.
    void endSpare(const std::string& sparePath);

    RecoveredTree tree;
    std::mutex mutex;
    std::unordered_map<std::string, KnownCopy> known;  // guarded by mutex; by the copy's path
    Listing listed;                                    // guarded by mutex; by volume path
    std::unordered_map<std::string, Spare> spares;     // guarded by mutex; by the copy's path
    std::unordered_map<std::string, int> spareFolders; // guarded by mutex; how many spares each has, or will have
    std::uint64_t spareSerial = 0;                     // guarded by mutex
    std::atomic<bool> cannotTrade{false};              ///< the recovered folder's disk can't trade two names
};

} // namespace Havena

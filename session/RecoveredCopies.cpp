#include "session/RecoveredCopies.h"

#include "core/HVPathGuard.h"
#include "core/Log.h"
#include "platform/Files.h"
#include "settings/DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

namespace Havena {
namespace {

namespace fs = std::filesystem;

/// The guards of two copies' paths, taken in the order of the paths, or two opposite moves would wait for each other.
class GuardsOfTwo {
public:
    GuardsOfTwo(const RecoveredPath& one, const RecoveredPath& other)
        : first(lower(one, other).path, lower(one, other).rootSize),
          second(one.path == other.path ? std::string() : higher(one, other).path, higher(one, other).rootSize)
    {}

private:
    static const RecoveredPath& lower(const RecoveredPath& one, const RecoveredPath& other)
    {
        return one.path < other.path ? one : other;
    }
    static const RecoveredPath& higher(const RecoveredPath& one, const RecoveredPath& other)
    {
        return one.path < other.path ? other : one;
    }

    HVPathGuard first;
    HVPathGuard second;
};

constexpr int kCopyAttempts = 3;

bool isFile(const std::string& path)
{
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

std::string describe(const fs::filesystem_error& failure)
{
    return concat(failure.code().message(), ": \"", failure.what(), "\"");
}

std::string diagnose(const RecoveredPath& target, const std::string& cacheFile)
{
    std::error_code ignored;
    const bool exists = fs::exists(target.path, ignored);
    return concat(" fileExists=", exists, " fileIsDir=", fs::is_directory(target.path, ignored),
                  " parentStillExists=", fs::is_directory(target.parent(), ignored),
                  " canOpenIn=", ::access(cacheFile.c_str(), R_OK) == 0,
                  " canOpenOut=", ::access((exists ? target.path : target.parent()).c_str(), W_OK) == 0);
}

bool copyFile(const RecoveredPath& target, const std::string& cacheFile)
try {
    logInfo("copyToRecoveredLocationImpl", "Copying to ", target.path);
    platform::copyFileFast(cacheFile, target.path);
    return true;
} catch (const fs::filesystem_error& failure) {
    logError("copyToRecoveredLocationImpl", "Exception when copying to recovered ", describe(failure),
             diagnose(target, cacheFile));
    return false;
}

[[noreturn]] void failWith(const char* what, const std::string& path)
{
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

/// Copies the bytes of the range from the source to the same place in the target.
void copyRange(int source, int target, std::int64_t start, std::int64_t end, std::span<char> buffer,
               const std::string& targetPath)
{
    while (start < end) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(end - start, std::ssize(buffer)));
        const auto got = ::pread(source, buffer.data(), wanted, start);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            failWith("cannot read for a spare copy", targetPath);
        for (ssize_t written = 0; written < got;) {
            const auto put = ::pwrite(target, buffer.data() + written, got - written, start + written);
            if (put < 0 && errno != EINTR)
                failWith("cannot patch a spare copy", targetPath);
            written += std::max<ssize_t>(put, 0);
        }
        start += got;
    }
}

/// Makes the file at `path` equal to the source, of which it differs at most by `changes`.
void patch(int source, const std::string& path, const ChangedRanges& changes, std::int64_t size)
{
    const int target = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (target < 0)
        failWith("cannot open a spare copy", path);
    const std::shared_ptr<void> closer(nullptr, [target](void*) { ::close(target); });
    // Cut first: whatever lay past the shortest end is to read as zeros or be written anew.
    if (changes.shortest() != ChangedRanges::kNoCut && ::ftruncate(target, changes.shortest()) != 0)
        failWith("cannot cut a spare copy", path);
    // On the heap of the thread that patches: a buffer of every thread's own would cost each new thread its size.
    constexpr std::size_t kBufferSize = 256 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (const auto& [start, end] : changes.ranges()) {
        if (start < size)
            copyRange(source, target, start, std::min(end, size), {buffer.get(), kBufferSize}, path);
    }
    if (::ftruncate(target, size) != 0)
        failWith("cannot cut a spare copy", path);
}

const ContentChanges* changesSince(std::span<const ContentChanges> changes, ContentVersion base)
{
    const auto found =
        std::find_if(changes.begin(), changes.end(), [&](const auto& entry) { return entry.base == base; });
    return found == changes.end() ? nullptr : &*found;
}

/// Sets aside in the file at `path` the room that a patch by `changes` to `size` bytes takes, so that the patch can't
/// fail for want of it. A cut would give up the room that it frees, and whoever writes meanwhile could take it.
bool reservePatch(const std::string& path, const ChangedRanges& changes, std::int64_t size)
{
    if (changes.shortest() != ChangedRanges::kNoCut)
        return false;
    const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const std::shared_ptr<void> closer(nullptr, [file](void*) { ::close(file); });
    return std::all_of(changes.ranges().begin(), changes.ranges().end(), [&](const auto& range) {
        return range.first >= size || platform::reserveRoom(file, range.first, std::min(range.second, size));
    });
}

bool isRefusedTrade(const std::error_code& error)
{
    return error == std::errc::invalid_argument || error == std::errc::operation_not_supported ||
           error == std::errc::function_not_supported || error == std::errc::cross_device_link;
}

} // namespace

bool RecoveredCopies::copy(const RecoveredPath& target, const std::string& cacheFile, ContentVersion version)
{
    const HVPathGuard guard(target.path, target.rootSize);
    dropSpare(target.path); // a copy that is closed, or made whole, is not patched again
    if (isVersion(target.path, version))
        return true;
    for (int attempt = 0; attempt < kCopyAttempts && isFile(cacheFile); ++attempt) {
        if (tryCopy(target, cacheFile)) {
            remember(target.path, version, false);
            return true;
        }
    }
    tree.pruneAbove(target);
    return false;
}

bool RecoveredCopies::tryCopy(const RecoveredPath& target, const std::string& cacheFile)
try {
    const RecoveredTree::Room room(tree, target);
    spareStranger(target);
    return copyFile(target, cacheFile);
} catch (const fs::filesystem_error& failure) {
    logError("copyToRecoveredLocation", "Exception when copying remotePath=\"", target.path.substr(target.rootSize),
             "\" cachePath=\"", cacheFile, "\" to recovered ", describe(failure));
    return false;
}

bool RecoveredCopies::link(const RecoveredPath& target, const std::string& cacheFile, ContentVersion version)
try {
    const HVPathGuard guard(target.path, target.rootSize);
    if (renewLink(target.path, cacheFile, version))
        return true;
    if (!isFile(cacheFile))
        return false;
    const RecoveredTree::Room room(tree, target);
    spareStranger(target);
    platform::linkFile(cacheFile, target.path);
    remember(target.path, version, true); // a spare stays: the close patches it to take the link's place
    return true;
} catch (const fs::filesystem_error& failure) {
    logDebug("linkToRecoveredLocation", failure.what()); // the usual thing when the two folders are on different disks
    return false;
}

/// A link that is in place already, as at the close of a new file, needs only its new version.
bool RecoveredCopies::renewLink(const std::string& path, const std::string& cacheFile, ContentVersion version)
{
    const auto copy = recognize(path);
    const auto source = copy && copy->isLink ? Fingerprint::of(cacheFile) : std::nullopt;
    if (!source || source->inode != copy->file.inode)
        return false;
    const std::lock_guard lock(mutex);
    known.insert_or_assign(path, KnownCopy{version, *source, true, false});
    return true;
}

bool RecoveredCopies::move(const RecoveredPath& from, const RecoveredPath& to, ContentVersion version)
try {
    const GuardsOfTwo guards(from, to);
    const auto moved = recognize(from.path);
    if (!moved || moved->version != version)
        return false;
    const RecoveredTree::Room room(tree, to);
    // On a disk that ignores case, the two names may be one file.
    if (std::error_code absent; !fs::equivalent(from.path, to.path, absent))
        spareStranger(to);
    fs::rename(from.path, to.path);
    forget(from.path);
    remember(to.path, version, moved->isLink);
    tree.pruneAbove(from);
    return true;
} catch (const fs::filesystem_error& failure) {
    logError("moveRecoveredCopy", failure.what());
    return false;
}

bool RecoveredCopies::update(const RecoveredPath& target, int source, std::int64_t size, ContentVersion version,
                             std::span<const ContentChanges> changes)
{
    const HVPathGuard guard(target.path, target.rootSize);
    const auto current = recognize(target.path);
    const bool isKnownBase = !changes.empty() && changes.front().base != ContentVersion{};
    const bool isBase = current && !current->isLink && isKnownBase && changes.front().base == current->version;
    // A link, or no file at all, can only be replaced by a spare.
    std::error_code unknown;
    const auto found = fs::symlink_status(target.path, unknown).type();
    const bool isStandIn = current ? current->isLink : found == fs::file_type::not_found;
    if ((!isBase || cannotTrade) && !isStandIn)
        return false;
    if (!patchSpare(target, isBase ? &*current : nullptr, source, size, changes))
        return false;
    remember(target.path, version, false);
    return true;
}

/// Patches the spare and puts it in place: it trades places with a copy of `base`, which becomes the next spare, or
/// takes the place of a link or of nothing. Only with a base is a spare made when there is none of use.
bool RecoveredCopies::patchSpare(const RecoveredPath& target, const KnownCopy* base, int source, std::int64_t size,
                                 std::span<const ContentChanges> changes)
{
    auto spare = takeSpare(target.path);
    const bool isIntact = spare && spare->file == Fingerprint::of(spare->path);
    const auto* sinceSpare = isIntact ? changesSince(changes, spare->version) : nullptr;
    if (spare && sinceSpare == nullptr) {
        ::unlink(spare->path.c_str());
        endSpare(spare->path);
        spare.reset();
    }
    if (!spare && base == nullptr)
        return false;
    try {
        if (!spare) {
            // From the copy, on its own disk, which may share blocks with it.
            spare = Spare{newSparePath(target), base->version, std::nullopt};
            platform::copyFileFast(target.path, spare->path);
            sinceSpare = &changes.front();
        }
        patch(source, spare->path, sinceSpare->since, size);
        if (base != nullptr) {
            platform::tradePlaces(spare->path, target.path);
        } else {
            const RecoveredTree::Room room(tree, target);
            fs::rename(spare->path, target.path);
            endSpare(std::exchange(spare->path, {}));
        }
    } catch (const fs::filesystem_error& failure) {
        if (spare) {
            ::unlink(spare->path.c_str());
            endSpare(spare->path);
        }
        cannotTrade = cannotTrade || (base != nullptr && isRefusedTrade(failure.code()));
        logError("updateRecoveredCopy", "Could not bring ", target.path, " up to date: ", describe(failure));
        return false;
    }
    if (base != nullptr)
        keepSpare(target.path, Spare{spare->path, base->version, Fingerprint::of(spare->path)});
    return true;
}

bool RecoveredCopies::makeSpare(const RecoveredPath& older, ContentVersion version, const RecoveredPath& target)
try {
    const GuardsOfTwo guards(older, target);
    if (older.path == target.path || !isVersion(older.path, version))
        return false;
    moveToSpare(older, version, target);
    return true;
} catch (const fs::filesystem_error& failure) {
    logError("makeRecoveredSpare", describe(failure));
    return false;
}

bool RecoveredCopies::prepareSpare(const RecoveredPath& older, ContentVersion version, const RecoveredPath& target,
                                   std::uint64_t sourceInode, std::int64_t size,
                                   std::span<const ContentChanges> changes)
try {
    const GuardsOfTwo guards(older, target);
    if (hasSpareFor(target.path, changes))
        return true;
    dropSpare(target.path); // of no use, and it would take room from the new one
    const auto* since = changesSince(changes, version);
    if (older.path == target.path || since == nullptr || !isVersion(older.path, version))
        return false;
    if (isLinkTo(target.path, sourceInode) && reservePatch(older.path, since->since, size)) {
        moveToSpare(older, version, target);
        return true;
    }
    const auto path = newSparePath(target);
    try {
        platform::copyFileFast(older.path, path);
    } catch (const fs::filesystem_error&) {
        endSpare(path);
        throw;
    }
    keepSpare(target.path, Spare{path, version, Fingerprint::of(path)});
    return true;
} catch (const fs::filesystem_error& failure) {
    logError("prepareRecoveredSpare", describe(failure));
    return false;
}

/// The copy at `older` leaves the recovered folder's view and becomes the spare of the one at `target`.
void RecoveredCopies::moveToSpare(const RecoveredPath& older, ContentVersion version, const RecoveredPath& target)
{
    const auto path = newSparePath(target);
    std::error_code error;
    fs::rename(older.path, path, error);
    if (error) {
        endSpare(path);
        throw fs::filesystem_error("cannot make a spare copy", older.path, path, error);
    }
    forget(older.path);
    keepSpare(target.path, Spare{path, version, Fingerprint::of(path)});
    if (older.parent() != target.parent())
        tree.pruneAbove(older);
}

/// Whether the copy is a link to the file whose inode that is, and so holds that file's content whole.
bool RecoveredCopies::isLinkTo(const std::string& path, std::uint64_t inode)
{
    const auto copy = recognize(path);
    return copy && copy->isLink && copy->file.inode == inode;
}

std::optional<std::string> RecoveredCopies::setAside(const RecoveredPath& target, ContentVersion version)
try {
    const HVPathGuard guard(target.path, target.rootSize);
    if (!isVersion(target.path, version))
        return std::nullopt;
    auto aside = tree.moveAside(target);
    {
        const std::lock_guard lock(mutex);
        known.erase(target.path); // its spare stays: the content that comes next is patched from it
    }
    remember(aside, version, false, true);
    return aside;
} catch (const fs::filesystem_error& failure) {
    logError("setRecoveredCopyAside", describe(failure));
    return std::nullopt;
}

std::optional<RecoveredCopies::Spare> RecoveredCopies::takeSpare(const std::string& path)
{
    const std::lock_guard lock(mutex);
    const auto found = spares.find(path);
    if (found == spares.end())
        return std::nullopt;
    auto spare = std::move(found->second);
    spares.erase(found);
    return spare;
}

/// Whether the copy has a spare that is as it was made, and whose version the changes start from.
bool RecoveredCopies::hasSpareFor(const std::string& path, std::span<const ContentChanges> changes)
{
    std::unique_lock lock(mutex);
    const auto found = spares.find(path);
    if (found == spares.end())
        return false;
    const auto spare = found->second;
    lock.unlock();
    return changesSince(changes, spare.version) != nullptr && spare.file == Fingerprint::of(spare.path);
}

void RecoveredCopies::keepSpare(const std::string& path, Spare spare)
{
    std::unique_lock lock(mutex);
    const auto [place, isNew] = spares.try_emplace(path, spare);
    if (isNew)
        return;
    const auto replaced = std::exchange(place->second, std::move(spare));
    lock.unlock();
    ::unlink(replaced.path.c_str());
    endSpare(replaced.path);
}

void RecoveredCopies::dropSpare(const std::string& path)
{
    if (const auto spare = takeSpare(path)) {
        ::unlink(spare->path.c_str());
        endSpare(spare->path);
    }
}

std::string RecoveredCopies::newSparePath(const RecoveredPath& target)
{
    const auto folder = target.path.substr(0, target.rootSize) + '/' + kSpareFolder;
    const std::lock_guard lock(mutex);
    createPrivateFolder(folder);
    ++spareFolders[folder];
    return concat(folder, '/', ++spareSerial);
}

void RecoveredCopies::endSpare(const std::string& sparePath)
{
    const auto folder = sparePath.substr(0, sparePath.rfind('/'));
    const std::lock_guard lock(mutex);
    const auto found = spareFolders.find(folder);
    if (found == spareFolders.end() || --found->second > 0)
        return;
    spareFolders.erase(found);
    ::rmdir(folder.c_str()); // only an empty one goes: a stranger's file in it stays
}

void RecoveredCopies::listForRemoval(const std::string& volumePath, ContentVersion version)
{
    const std::lock_guard lock(mutex);
    listed.emplace(volumePath, version);
}

void RecoveredCopies::removeListed(const std::string& recoveredFolder)
{
    // Each folder is pruned once, at the end: finding a large one not yet empty can cost a scan of it.
    std::map<std::string, RecoveredPath> removedByFolder;
    for (const auto& [volumePath, version] : takeListed()) {
        const RecoveredPath target(recoveredFolder, volumePath);
        if (remove(target, version))
            removedByFolder.try_emplace(target.parent(), target);
    }
    for (const auto& [folder, removed] : removedByFolder)
        tree.pruneAbove(removed);
}

RecoveredCopies::Listing RecoveredCopies::takeListed()
{
    const std::lock_guard lock(mutex);
    return std::exchange(listed, {});
}

bool RecoveredCopies::remove(const RecoveredPath& target, ContentVersion version)
{
    const HVPathGuard guard(target.path, target.rootSize);
    if (!isVersion(target.path, version))
        return false;
    logDebug("removeFromRecoveredLocation", "Change committed - Removing from ", target.path);
    forget(target.path);
    return ::unlink(target.path.c_str()) == 0;
}

std::optional<RecoveredCopies::Fingerprint> RecoveredCopies::Fingerprint::of(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return Fingerprint{status.st_ino, status.st_size, status.st_mtime};
}

std::optional<RecoveredCopies::KnownCopy> RecoveredCopies::recognize(const std::string& path)
{
    std::unique_lock lock(mutex);
    const auto found = known.find(path);
    if (found == known.end())
        return std::nullopt;
    const auto expected = found->second;
    lock.unlock();
    const auto file = Fingerprint::of(path);
    const bool isSame = expected.isLink ? file && file->inode == expected.file.inode : file == expected.file;
    return isSame ? std::optional(expected) : std::nullopt;
}

bool RecoveredCopies::isVersion(const std::string& path, ContentVersion version)
{
    const auto copy = recognize(path);
    return copy && copy->version == version;
}

void RecoveredCopies::spareStranger(const RecoveredPath& target)
{
    const auto copy = recognize(target.path);
    if ((!copy || copy->isAside) && isFile(target.path))
        tree.moveAside(target);
}

void RecoveredCopies::remember(const std::string& path, ContentVersion version, bool isLink, bool isAside)
{
    const auto file = Fingerprint::of(path);
    const std::lock_guard lock(mutex);
    if (file)
        known.insert_or_assign(path, KnownCopy{version, *file, isLink, isAside});
    else
        known.erase(path);
}

void RecoveredCopies::forget(const std::string& path)
{
    dropSpare(path);
    const std::lock_guard lock(mutex);
    known.erase(path);
}

void RecoveredCopies::forget(const RecoveredPath& target, ContentVersion version)
{
    const HVPathGuard guard(target.path, target.rootSize);
    if (isVersion(target.path, version))
        forget(target.path);
}

void RecoveredCopies::forgetAll()
{
    std::unique_lock lock(mutex);
    known.clear();
    const auto dropped = std::exchange(spares, {});
    lock.unlock();
    for (const auto& [path, spare] : dropped) {
        ::unlink(spare.path.c_str());
        endSpare(spare.path);
    }
}

} // namespace Havena

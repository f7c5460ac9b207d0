#include "session/RecoveredCopies.h"

#include "core/HVPathGuard.h"
#include "core/Log.h"
#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace Havena {
namespace {

namespace fs = std::filesystem;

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

} // namespace

bool RecoveredCopies::copy(const RecoveredPath& target, const std::string& cacheFile, ContentVersion version)
{
    const HVPathGuard guard(target.path, target.rootSize);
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
    remember(target.path, version, true);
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
    known.insert_or_assign(path, KnownCopy{version, *source, true});
    return true;
}

bool RecoveredCopies::move(const RecoveredPath& from, const RecoveredPath& to, ContentVersion version)
try {
    // In the order of the paths, or two opposite moves would wait for each other.
    const bool isFromFirst = from.path < to.path;
    const auto& lower = isFromFirst ? from : to;
    const auto& higher = isFromFirst ? to : from;
    const HVPathGuard first(lower.path, lower.rootSize);
    const HVPathGuard second(from.path == to.path ? std::string() : higher.path, higher.rootSize);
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
    if (!recognize(target.path) && isFile(target.path))
        tree.moveAside(target);
}

void RecoveredCopies::remember(const std::string& path, ContentVersion version, bool isLink)
{
    const auto file = Fingerprint::of(path);
    const std::lock_guard lock(mutex);
    if (file)
        known.insert_or_assign(path, KnownCopy{version, *file, isLink});
    else
        known.erase(path);
}

void RecoveredCopies::forget(const std::string& path)
{
    const std::lock_guard lock(mutex);
    known.erase(path);
}

void RecoveredCopies::forgetAll()
{
    const std::lock_guard lock(mutex);
    known.clear();
}

} // namespace Havena

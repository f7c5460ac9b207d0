#include "filestore/HVLocalFS.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "filestore/DiskFile.h"
#include "filestore/HVRemoteFS.h"
#include "platform/Files.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace Havena {
namespace {

/// What it takes to save a file, read at one moment.
struct FileState {
    std::string path;
    std::int64_t size;
    CachedFileData cache;
};

/// Nothing for a file that gets no recovered copy.
std::optional<FileState> stateOf(const HVFSEntry& file)
{
    const ModelLock lock;
    if (file.parent == nullptr || !file.cache.complete)
        return std::nullopt;
    auto path = file.getFullPath();
    if (isTemporaryName(path))
        return std::nullopt;
    return FileState{std::move(path), file.size, file.cache};
}

bool isKnownSince(const RecoveryData& recovery, ContentVersion version)
{
    const auto& changes = recovery.changesSinceCopied;
    return std::any_of(changes.begin(), changes.end(), [&](const auto& entry) { return entry.base == version; });
}

/// Notes where the copy is. When the server has that content already, the copy goes at once; so does the older copy
/// of closed content that newer closed content replaces, unless it can be the spare from which the next flush or close
/// brings a copy up to date.
void noteRecoveredCopy(HVFSEntry& file, const std::string& path, ContentVersion version, bool isClosed)
{
    ModelLock lock;
    auto& recovery = file.cache.recovery.change();
    recovery.recoveredPath = path;
    recovery.recoveredVersion = version;
    recovery.recoveredIsClosed = isClosed;
    if (auto& changes = recovery.changesSinceCopied; version == file.cache.version && changes[0].base != version)
        changes = {ContentChanges{version, {}}, std::move(changes[0])};
    const bool isReplaced = isClosed && !recovery.asidePath.empty() && version > recovery.asideVersion;
    const auto aside = isReplaced ? std::exchange(recovery.asidePath, {}) : std::string();
    const auto asideVersion = recovery.asideVersion;
    const bool mayBeSpare = isReplaced && isKnownSince(recovery, asideVersion);
    const bool isReleased = releaseRecoveredCopy(file, lock);
    auto& util = HVUtil::instance();
    const bool isListed = !aside.empty() && !(mayBeSpare && util.makeRecoveredSpare(aside, asideVersion, path));
    if (isListed)
        util.addToListRemoveFromRecovered(aside, asideVersion);
    if (isReleased || isListed)
        util.removeFromRecoveredLocation();
}

/// Brings along the copy that was made under an earlier name. That of a failed upload stays where the user was told.
void moveEarlierCopy(HVFSEntry& file, const FileState& state)
{
    const auto& recovery = state.cache.recovery.get();
    if (recovery.recoveredPath.empty() || recovery.recoveredPath == state.path || state.cache.uploadFailed)
        return;
    if (HVUtil::instance().moveRecoveredCopy(recovery.recoveredPath, state.path, recovery.recoveredVersion))
        underModelLock([&] { file.cache.recovery.change().recoveredPath = state.path; });
}

bool saveCopy(HVFSEntry& file, const FileState& state, const std::string& source, ContentVersion version, bool isClosed)
{
    moveEarlierCopy(file, state);
    if (!HVUtil::instance().copyToRecoveredLocation(state.path, source, version))
        return false;
    noteRecoveredCopy(file, state.path, version, isClosed);
    return true;
}

/// False when the copy has lost its name in the cache, as it does to a namesake on a disk that ignores case.
bool isAt(const std::string& cacheFile, const CachedFileData& cache)
{
    struct stat found = {};
    return ::stat(cacheFile.c_str(), &found) == 0 && found.st_ino == cache.inode;
}

/// Saves a copy that has lost its name, which is possible for as long as it is open.
void saveNamelessCopy(HVFSEntry& file, const FileState& state, bool isClosed)
try {
    if (!state.cache.descriptor)
        return;
    const ScratchPath scratch(HVLocalFS::instance().scratchPrefix("recovertmp"));
    platform::copyFileFast(state.cache.descriptor->descriptor(), scratch.path);
    saveCopy(file, state, scratch.path, state.cache.version, isClosed);
} catch (const std::exception& error) {
    logError(__func__, "Exception when copying to recovered ", state.path, ": ", error.what());
}

/// The content as it is now.
void saveContent(HVFSEntry& file, const FileState& state, const std::string& source, bool isClosed)
{
    if (isAt(source, state.cache))
        saveCopy(file, state, source, state.cache.version, isClosed);
    else
        saveNamelessCopy(file, state, isClosed);
}

/// Whether the recovered copy is content that was closed and that the server lacks.
bool holdsUnsentClosedContent(const CachedFileData& cache)
{
    const auto& recovery = cache.recovery.get();
    return !recovery.recoveredPath.empty() && recovery.recoveredIsClosed &&
           recovery.recoveredVersion != cache.serverVersion;
}

/// Whether the recovered copy is an unsent, closed version of a file that may be half written now.
bool wouldLoseClosedContent(const CachedFileData& cache)
{
    return cache.writeHandles > 0 && holdsUnsentClosedContent(cache) &&
           cache.recovery.get().recoveredVersion != cache.version;
}

/// Makes room for the content that is being written: the closed content becomes an older copy. False when it stays.
bool setClosedContentAside(HVFSEntry& file, const FileState& state)
{
    const auto& closed = state.cache.recovery.get();
    const auto aside = HVUtil::instance().setRecoveredCopyAside(closed.recoveredPath, closed.recoveredVersion);
    if (!aside)
        return false;
    const ModelLock lock;
    auto& recovery = file.cache.recovery.change();
    recovery.asidePath = *aside;
    recovery.asideVersion = closed.recoveredVersion;
    recovery.recoveredPath.clear();
    return true;
}

/// Where the copy is a real copy of content that was flushed, it is patched rather than copied anew. Where there is
/// none, since closed content has just been set aside, a spare may take its place.
bool updateCopy(HVFSEntry& file, const FileState& state)
{
    const auto& cache = state.cache;
    const auto& recovery = cache.recovery.get();
    const bool isPatchable = recovery.recoveredPath == state.path && !recovery.recoveredIsClosed;
    if ((!isPatchable && !recovery.recoveredPath.empty()) || !cache.descriptor)
        return false;
    if (!HVUtil::instance().updateRecoveredCopy(state.path, cache.descriptor->descriptor(), state.size, cache.version,
                                                recovery.changesSinceCopied))
        return false;
    noteRecoveredCopy(file, state.path, cache.version, false);
    return true;
}

/// Whether the copy is a link, or one of a half-written file, that closed content is about to replace, and whether the
/// older copy that it replaces can be brought up to date by what has changed since.
bool mayPatchOlderCopy(const CachedFileData& cache, const std::string& path)
{
    const auto& recovery = cache.recovery.get();
    return recovery.recoveredPath == path && recovery.recoveredVersion != cache.version &&
           !recovery.asidePath.empty() && recovery.asideVersion < cache.version &&
           isKnownSince(recovery, recovery.asideVersion);
}

/// Closed content replaces the older copy, which would go. Instead a spare is brought up to date, at a cost that
/// follows what was written since, and takes the place of the link or of the copy of half-written content. The older
/// copy stays in view until then, and becomes the next spare, unless a link holds the content that is being closed
/// whole and the disk has set aside the room for the patch: then it is the spare at once, at no cost. Otherwise the
/// spare is a copy of it: the content may not reach the recovered folder at all, on a full disk, and the copy of
/// half-written content in its place holds only a part of it.
bool closeByPatching(HVFSEntry& file, const FileState& state, const std::string& source)
try {
    auto& util = HVUtil::instance();
    const auto& cache = state.cache;
    const auto& recovery = cache.recovery.get();
    if (!mayPatchOlderCopy(cache, state.path))
        return false;
    const DiskFile copy(source, DiskFile::Mode::OpenExisting);
    if (copy.inode() != cache.inode ||
        !util.prepareRecoveredSpare(recovery.asidePath, recovery.asideVersion, state.path, cache.inode, state.size,
                                    recovery.changesSinceCopied))
        return false;
    if (!util.updateRecoveredCopy(state.path, copy.descriptor(), state.size, cache.version,
                                  recovery.changesSinceCopied))
        return false;
    noteRecoveredCopy(file, state.path, cache.version, true);
    return true;
} catch (const std::system_error& error) {
    logError(__func__, "Cannot read ", source, ": ", error.what());
    return false;
}

} // namespace

bool releaseRecoveredCopy(HVFSEntry& file, ModelLock& lock)
{
    auto* recovery = file.cache.recovery.made();
    if (recovery == nullptr)
        return false; // never written, so never copied
    const auto& cache = file.cache;
    const auto serverVersion = cache.serverVersion;
    const auto version = recovery->recoveredVersion;
    // Once the server has the content as it stands, and nothing more is coming, any copy of the file holds what the
    // server has or older content: a link that no close could replace with a copy, as on a full disk, or an older copy.
    const bool isAllSent =
        file.queuedRecords == 0 && cache.writeHandles == 0 && !cache.awaitsQueueing && cache.version == serverVersion;
    const bool isNeeded = (file.queuedRecords > 0 || version != serverVersion) && !isAllSent;
    const auto path = isNeeded ? "" : std::exchange(recovery->recoveredPath, {});
    // An older copy of closed content goes once the server has that content, whatever comes after it.
    const bool isAsideSent = !recovery->asidePath.empty() && (recovery->asideVersion == serverVersion || isAllSent);
    const auto aside = isAsideSent ? std::exchange(recovery->asidePath, {}) : std::string();
    const auto asideVersion = recovery->asideVersion;
    lock.unlock();
    if (!path.empty())
        HVUtil::instance().addToListRemoveFromRecovered(path, version);
    if (!aside.empty())
        HVUtil::instance().addToListRemoveFromRecovered(aside, asideVersion);
    return !path.empty() || !aside.empty();
}

void HVLocalFS::linkToRecovered(HVFSEntry& file)
{
    auto& util = HVUtil::instance();
    const auto before = stateOf(file);
    if (!before || util.isRecoveringDisabled())
        return;
    if (wouldLoseClosedContent(before->cache) && !setClosedContentAside(file, *before))
        return; // it never takes the place of closed content that the server lacks
    if (const auto current = stateOf(file))
        moveEarlierCopy(file, *current);
    const auto state = stateOf(file);
    if (!state)
        return;
    const auto& recovery = state->cache.recovery.get();
    if (recovery.recoveredPath == state->path && recovery.recoveredVersion == state->cache.version)
        return; // nothing has changed since
    // A link changes along with the cached copy, so it gets a version that no upload can ever match.
    const auto version = newContentVersion();
    const auto source = cachePathOf(state->path);
    if (isAt(source, state->cache) && util.linkToRecoveredLocation(state->path, source, version))
        noteRecoveredCopy(file, state->path, version, false);
    else if ((!recovery.recoveredPath.empty() || state->size > 0) && !updateCopy(file, *state))
        saveContent(file, *state, source, false); // not while it is new and empty
}

void HVLocalFS::saveToRecovered(HVFSEntry& file)
{
    const auto state = stateOf(file);
    if (!state || HVUtil::instance().isRecoveringDisabled())
        return;
    const auto source = cachePathOf(state->path);
    if (!isAt(source, state->cache) || !closeByPatching(file, *state, source))
        saveContent(file, *state, source, true);
}

void HVLocalFS::followRename(HVFSEntry& file)
{
    const auto state = stateOf(file);
    if (!state)
        return;
    if (state->cache.writeHandles == 0 || !state->cache.awaitsQueueing)
        saveToRecovered(file);
    else if (state->cache.recovery.get().recoveredPath.empty())
        linkToRecovered(file);
    else // in the middle of being written: what counts is its last closed content
        moveEarlierCopy(file, *state);
}

void HVLocalFS::keepCopiesOfDeleted(HVFSEntry& item)
{
    std::vector<std::pair<std::string, ContentVersion>> copies;
    {
        const ModelLock lock;
        item.forEachNode([&](HVFSEntry& file) {
            if (const auto* recovery = file.cache.recovery.made(); recovery && !recovery->recoveredPath.empty())
                copies.emplace_back(recovery->recoveredPath, recovery->recoveredVersion);
        });
    }
    for (const auto& [path, version] : copies)
        HVUtil::instance().preserveRecoveredCopy(path, version);
}

void HVLocalFS::saveFailedUpload(HVFSEntry& file)
{
    const auto state = stateOf(file);
    if (!state)
        return;
    const auto& cache = state->cache;
    const bool isBeingWritten = cache.awaitsQueueing && !HVUtil::instance().isRecoveringDisabled();
    if (isBeingWritten)
        return;
    try {
        // The file may be renamed at any moment, so its cache path is of no use here.
        const auto snapshot = takeSnapshot(file);
        const std::lock_guard content(file.contentMutex);
        if (const auto now = stateOf(file); now && now->cache.recovery.get().recoveredVersion <= snapshot->version)
            saveCopy(file, *now, snapshot->scratch.path, snapshot->version, true);
    } catch (const std::exception& error) {
        logError(__func__, "Exception when copying to recovered ", state->path, ": ", error.what());
    }
}

void HVLocalFS::rescueUnsentChanges()
{
    // A write that is under way belongs to a file with a handle, and ends before that file's mutex is had.
    std::vector<EntryPtr> files;
    {
        const std::lock_guard names(namesMutex);
        const ModelLock lock;
        HVRemoteFS::instance().forEachNode(lock, [&](HVFSEntry& node) {
            if (node.cache.hasUnsentContent() || node.cache.writeHandles > 0)
                files.push_back(node.shared_from_this());
        });
    }
    auto& util = HVUtil::instance();
    for (const auto& file : files) {
        const std::lock_guard content(file->contentMutex);
        const auto state = stateOf(*file);
        if (!state || !state->cache.hasUnsentContent())
            continue;
        if (wouldLoseClosedContent(state->cache))
            util.preserveRecoveredCopy(state->cache.recovery.get().recoveredPath);
        // A full disk still has room for a link, which outlives the cache.
        const auto source = cachePathOf(state->path);
        const bool isClosed = state->cache.writeHandles == 0;
        if (!isAt(source, state->cache))
            saveNamelessCopy(*file, *state, isClosed);
        else if (!saveCopy(*file, *state, source, state->cache.version, isClosed) &&
                 !util.linkToRecoveredLocation(state->path, source, newContentVersion()))
            util.linkBesideCache(state->path, source);
    }
    util.removeFromRecoveredLocation();
}

} // namespace Havena

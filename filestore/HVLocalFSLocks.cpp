/*
 * Decides whether an open or a rename may go ahead in view of the server's file locks. lockForOpen
 * and lockForRename pin a node's server path and hand it to acquireServerLock or, for writing
 * without taking a lock, to isLockedByOtherOnServer. These two share lockFailures, so a refusal
 * that one of them remembers also answers the other without asking the server. Temporary names
 * pass without a lock.
 */
#include "filestore/HVLocalFS.h"

#include "core/Activities.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "filestore/ServerPlaces.h"

namespace Havena {
namespace {

/// Who has the file locked, as far as the server says.
std::optional<std::string> lockOwnerOf(const std::string& serverPath)
{
    // An unanswered question and an unlocked file both give nullopt, so isLockedByOtherOnServer
    // lets a write go on in either case.
    HVRecord record;
    if (!HVUtil::instance().getFileLockInfo(serverPath, record) || fieldOf(record, "locked") != "1")
        return std::nullopt;
    return fieldOf(record, "lockedby");
}

void reportLockedFile(const std::string& path, const std::optional<std::string>& owner)
{
    HVNotifier::instance().storeAndPost(owner ? formatActivity("Act47", {path, *owner})
                                              : formatActivity("Act49", {path}));
}

} // namespace

bool HVLocalFS::hasLockFailureInCache(const std::string& serverPath) const
{
    if (!lockFailures.contains(serverPath))
        return false;
    logInfo(__func__, "Lock failure of ", serverPath, " via cache");
    return true;
}

LockAttempt HVLocalFS::acquireServerLock(const std::string& path, const std::string& serverPath, bool reportRefusal)
{
    // A refusal from memory is not remembered anew, or a program that keeps trying would never get the file.
    if (hasLockFailureInCache(serverPath))
        return {HVLockResult::Refused, {}};
    auto attempt = HVLocker::instance().acquire(path, serverPath);
    if (attempt.result == HVLockResult::Refused) {
        lockFailures.add(serverPath);
        if (reportRefusal)
            reportLockedFile(path, lockOwnerOf(serverPath));
    }
    return attempt;
}

// Neither a lock held through HVLocker nor one owned by the own profile counts as another's. A
// remembered refusal answers yes without telling the user again.
bool HVLocalFS::isLockedByOtherOnServer(const std::string& path, const std::string& serverPath)
{
    if (HVLocker::instance().isLocked(serverPath))
        return false;
    if (hasLockFailureInCache(serverPath))
        return true;
    const auto owner = lockOwnerOf(serverPath);
    if (!owner || *owner == HVUtil::instance().getProfile())
        return false;
    reportLockedFile(path, owner);
    lockFailures.add(serverPath);
    return true;
}

// A plain read asks the server nothing. With Take, a refusal ends an open for writing, while one
// for reading goes on without the lock and without a report. ShareIfHeld joins a lock already
// held; otherwise a writer is stopped only when somebody else has the file locked.
OutPayload<LockReference> HVLocalFS::lockForOpen(const EntryPtr& file, const std::string& path,
                                                 const OpenOptions& options)
{
    if (isTemporaryName(path))
        return LockReference{};
    const auto isHeld = [&](const ModelLock& lock) { return HVLocker::instance().isLocked(serverPathOf(*file, lock)); };
    const bool wantsLock =
        options.lockMode == LockMode::Take || (options.lockMode == LockMode::ShareIfHeld && underModelLock(isHeld));
    if (!wantsLock && !options.forWriting)
        return LockReference{};

    const PinnedPath pinned(file);
    if (!pinned.isHeld()) {
        // The lock question would have gone unanswered.
        if (!wantsLock || !options.forWriting)
            return LockReference{};
        reportLockedFile(path, std::nullopt);
        return std::errc::no_lock_available;
    }
    if (!wantsLock) {
        if (!isLockedByOtherOnServer(path, pinned.path()))
            return LockReference{};
        logInfo("openFile", path, " is locked on server while requesting write access. Will deny access.");
        return std::errc::no_lock_available;
    }
    auto attempt = acquireServerLock(path, pinned.path(), options.forWriting);
    if (attempt.result != HVLockResult::Refused || !options.forWriting)
        return std::move(attempt.reference);
    logInfo("openFile", path, " Failed locking while wanting write access. Will deny access.");
    return std::errc::no_lock_available;
}

// Gives nullopt as soon as either name is refused. The source comes first, so its refusal leaves
// the destination unasked.
std::optional<RenameLocks> HVLocalFS::lockForRename(const EntryPtr& node, const std::string& from, const Place& target,
                                                    const std::string& to)
{
    // An existing file is pinned itself, a new name through its folder: a.txt in a folder at /docs
    // is locked as /docs/a.txt. A temporary name yields Ignored, which is no refusal, so moving a
    // temporary file over a document takes only the document's lock.
    const auto lockName = [this](const std::string& path, const EntryPtr& base, const std::string& below) {
        if (isTemporaryName(path))
            return LockAttempt{HVLockResult::Ignored, {}};
        const PinnedPath pinned(base);
        if (!pinned.isHeld()) { // as if the server had not answered
            reportLockedFile(path, std::nullopt);
            return LockAttempt{HVLockResult::Refused, {}};
        }
        return acquireServerLock(path, pinned.path() + below, true);
    };

    auto source = lockName(from, node, "");
    if (source.result == HVLockResult::Refused)
        return std::nullopt;
    // Looked up under the model lock, since it decides which node lockName pins for the
    // destination.
    const auto replaced = underModelLock([&] { return target.folder->findChild(target.name); });
    // A file that was hidden in vain gets its name back whatever the server says, or it would be deleted.
    if (!replaced && isHiddenName(splitPath(from).name))
        return RenameLocks{};
    auto destination = replaced ? lockName(to, replaced, "") : lockName(to, target.folder, '/' + target.name);
    if (destination.result == HVLockResult::Refused)
        return std::nullopt;
    return RenameLocks{std::move(source.reference), std::move(destination.reference)};
}

} // namespace Havena

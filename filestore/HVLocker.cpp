/*
 * Keeps a table of the locks held on the server, shares each among its users, and refreshes or
 * releases it in time. acquire hands out counted references, and derefLock, reached through
 * LockReference, sets the time of release when the last one goes. The process loop does the timed
 * work: a periodic scan of the table, and at once the paths in dueNow. lockMutex guards the table
 * and the records but is let go during server calls and notices; the state of a record tells
 * others that a call is under way, and recordSettled wakes those who wait for its end.
 */
#include "filestore/HVLocker.h"

#include "core/AbandonedAnswer.h"
#include "core/Activities.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "shared/connector/HVConnector.h"

#include <algorithm>

namespace Havena {

// Owned jointly by the table and the references, so a record that has left the table stays valid
// for those that still point to it.
struct LockRecord {
    /// In every state but Locked a server call about the lock is under way, with `lockMutex` released.
    enum class State { Creating, Locked, Unlocking, Refreshing };

    std::string path{};
    std::string displayName{};
    State state = State::Creating;
    int refCount = 1;
    int unlockRetries = 0;
    Clock::time_point created{};                 ///< or last refreshed
    Clock::time_point expires{};                 ///< when to refresh it or, if unused, release it
    std::optional<Clock::time_point> notifyAt{}; ///< empty once the user has been told
    std::shared_ptr<LockRecord> mergedInto{};    ///< the record that has taken over the references
};

namespace {

using namespace std::chrono_literals;
using State = LockRecord::State;

constexpr auto kRefreshLead = 30s;
constexpr int kUnlockRetries = 10;

/// Runs `work` with the lock released. An exception counts as the answer `onFailure`.
template <typename Result, typename Work>
Result unlocked(std::unique_lock<std::mutex>& lock, Result onFailure, Work work)
{
    // The mutex is held again on return, but the table may have changed meanwhile, so iterators
    // found before the call must not be used after it.
    auto result = onFailure;
    lock.unlock();
    try {
        result = work();
    } catch (const std::exception& error) {
        logError("prolongLock", "Caught Exception [", error.what(), "]");
    }
    lock.lock();
    return result;
}

HVLockResult askForLock(std::unique_lock<std::mutex>& lock, const std::string& path, bool notify)
{
    return unlocked(lock, HVLockResult::Refused,
                    [&] { return HVUtil::instance().lockFileByRemotePath(path, path, HVLockMode::Write, notify); });
}

bool isToBeAnnounced(const LockRecord& record, Clock::time_point now)
{
    return record.refCount > 0 && record.notifyAt && *record.notifyAt < now;
}

void tellUser(std::unique_lock<std::mutex>& lock, const char* code, const std::vector<std::string>& arguments)
{
    lock.unlock();
    HVNotifier::instance().storeAndPost(formatActivity(code, arguments));
    lock.lock();
}

} // namespace

LockReference& LockReference::operator=(LockReference&& other) noexcept
{
    release(kGrace);
    record = std::move(other.record);
    return *this;
}

void LockReference::release(Clock::duration delay)
{
    // The move empties the reference, so releasing it twice lowers the count only once.
    if (record)
        HVLocker::instance().derefLock(std::move(record), delay);
}

LockAttempt HVLocker::acquire(const std::string& displayName, const std::string& path)
{
    Lock lock(lockMutex);
    auto found = locks.end();
    // A lock that is being refreshed is still held and can be shared at once. One that is being
    // created or released may be gone in a moment, so its outcome is awaited.
    const auto isSettled = [&] {
        found = locks.find(path);
        return found == locks.end() || found->second->state == State::Locked ||
               found->second->state == State::Refreshing;
    };
    // A request does not wait long for another call about the lock, such as a release to a server that is silent.
    if (!isAnsweringTheKernel()) {
        recordSettled.wait(lock, isSettled);
    } else if (!recordSettled.wait_for(lock, kLongestServerWait, isSettled)) {
        logError("startCreateLock", "The server has not yet answered about the lock on ", path);
        // The server is as silent to that call as it would be to this request's own: the next questions, such as
        // who holds the lock, do not wait for it again.
        HVConnector::noteServerSilent();
        return {HVLockResult::Refused, {}};
    }
    if (found != locks.end()) {
        auto& held = *found->second;
        // An unused lock is taken up again without asking the server. Its time of release becomes
        // a time of refresh, counted from when the server last dealt with it, not from now.
        if (++held.refCount == 1)
            held.expires = held.created + adjustedExpiration();
        logDebug("startCreateLock", "Incr ref lock ", path, " to ", held.refCount);
        return {HVLockResult::Locked, LockReference(found->second)};
    }

    const auto now = Clock::now();
    const auto record = std::make_shared<LockRecord>(LockRecord{.path = path,
                                                                .displayName = displayName,
                                                                .created = now,
                                                                .expires = now + adjustedExpiration(),
                                                                .notifyAt = now + timing.announceAfter});
    // Entered before the server is asked, so that a second request for the path waits for this
    // answer instead of asking too.
    locks.emplace(path, record);
    const auto result = askForLock(lock, path, false);
    record->state = State::Locked;
    // The waiters cannot run before the mutex is free. After a refusal the record is gone by then,
    // and each of them starts afresh.
    recordSettled.notify_all();
    if (result == HVLockResult::Locked)
        return {result, LockReference(record)};
    logDebug("removeLockFromList", "Remove lock ", path, " refs 0");
    locks.erase(path);
    return {result, {}};
}

// Also true while the server is still being asked, and for an unused lock that awaits its release.
bool HVLocker::isLocked(const std::string& path) const
{
    const std::lock_guard lock(lockMutex);
    return locks.contains(path);
}

void HVLocker::derefLock(RecordPtr record, Clock::duration delay)
{
    const std::lock_guard lock(lockMutex);
    // A rename may have merged the record into another, and that one into a third; the count is
    // kept at the end of the chain.
    while (record->mergedInto)
        record = record->mergedInto;
    --record->refCount;
    logDebug(__func__, "Deref lock ", record->path, " to ", record->refCount);
    if (record->refCount > 0)
        return;
    record->expires = Clock::now() + delay;
    // Without a delay the loop is woken to release the lock now. Otherwise the first scan after
    // the delay finds it.
    if (delay == Clock::duration::zero()) {
        dueNow.insert(record->path);
        wakeCond.notify_one();
    }
}

std::vector<HVLocker::RecordPtr> HVLocker::recordsAtOrUnder(const std::string& path) const
{
    std::vector<RecordPtr> records;
    if (const auto own = locks.find(path); own != locks.end())
        records.push_back(own->second);
    const auto prefix = path + '/';
    // The path itself is looked up apart because other names can sort between it and its children:
    // "/a-b" comes after "/a" but before "/a/". The slash in the prefix keeps "/a-b" out.
    for (auto next = locks.lower_bound(prefix); next != locks.end() && next->first.starts_with(prefix); ++next)
        records.push_back(next->second);
    return records;
}

void HVLocker::renameLock(const std::string& from, const std::string& to, const std::string& displayName)
{
    Lock lock(lockMutex);
    const auto isSettled = [this](const std::string& path) {
        const auto records = recordsAtOrUnder(path);
        return std::all_of(records.begin(), records.end(), [](const auto& one) { return one->state == State::Locked; });
    };
    // Refreshing is not enough here, unlike in acquire: a call under way works with the old path
    // and may erase the entry under that name when it ends.
    recordSettled.wait(lock, [&] { return isSettled(from) && isSettled(to); });

    for (const auto& record : recordsAtOrUnder(from)) {
        // Moving "/a" to "/b" turns "/a/c" into "/b/c": the part below is "/c", and is empty for
        // the item itself.
        const auto below = record->path.substr(from.size());
        locks.erase(record->path);
        record->path = to + below;
        // When the target already has a record, that one stays and takes over the users: 2
        // references and 1 make 3. Holders of the old record reach it through mergedInto.
        const auto& kept = locks.try_emplace(record->path, record).first->second;
        kept->displayName = displayName + below;
        if (kept == record)
            continue;
        if (kept->refCount == 0)
            kept->expires = record->expires;
        kept->refCount += record->refCount;
        record->mergedInto = kept;
    }
}

// Only the table is changed; the server is not called. Locks in use or in the middle of a call
// stay.
void HVLocker::eraseUnusedLock(const std::string& path)
{
    const std::lock_guard lock(lockMutex);
    for (const auto& record : recordsAtOrUnder(path)) {
        if (record->refCount == 0 && record->state == State::Locked)
            locks.erase(record->path);
    }
}

Clock::duration HVLocker::adjustedExpiration() const
{
    const auto period = getLockExpiration();
    // A period of 300 seconds gives 270, which leaves 30 to refresh in. One of 60 or less is used
    // whole, as the lead would take up half of it or more.
    return period > 2 * kRefreshLead ? period - kRefreshLead : period;
}

void HVLocker::process()
{
    if (HVUtil::instance().isLockExpirationDisabled())
        return;
    Lock lock(lockMutex);
    // A run of renames frees its locks one by one. A scan of the whole table for each would hold up the volume.
    for (auto nextScan = Clock::now() + timing.scanPeriod; !isStopRequested();) {
        wakeCond.wait_until(lock, nextScan, [this] { return !dueNow.empty() || isStopRequested(); });
        // The scan goes first when both are due, so a long run of entries in dueNow cannot put it
        // off.
        if (Clock::now() >= nextScan) {
            scanLocks(lock);
            nextScan = Clock::now() + timing.scanPeriod;
        } else if (!dueNow.empty()) {
            attend(dueNow.extract(dueNow.begin()).value(), lock);
        }
    }
}

void HVLocker::onStop()
{
    // Holding the mutex keeps the wake-up from falling between the loop's check of its condition
    // and the start of its wait.
    const std::lock_guard lock(lockMutex);
    wakeCond.notify_all();
}

void HVLocker::scanLocks(Lock& lock)
{
    // The table changes whenever the mutex is released, so the locks that are due are picked out first.
    const auto now = Clock::now();
    std::vector<std::string> due;
    for (const auto& [path, record] : locks) {
        if (isToBeAnnounced(*record, now) || record->expires <= now)
            due.push_back(path);
    }
    for (auto path = due.begin(); path != due.end() && !isStopRequested(); ++path)
        attend(*path, lock);
}

/// Does what is due for one lock.
void HVLocker::attend(const std::string& path, Lock& lock)
{
    // Looked up anew, since the lock may have been erased, renamed or put to use since its path
    // was noted. One with a call under way is left for a later scan.
    const auto found = locks.find(path);
    if (found == locks.end() || found->second->state != State::Locked)
        return;
    // This copy of the pointer keeps the record alive when releaseLock erases it from the table
    // and then still reads it.
    const auto record = found->second;
    const auto now = Clock::now();
    if (isToBeAnnounced(*record, now)) {
        record->notifyAt.reset();
        tellUser(lock, "Act63", {record->displayName});
    } else if (record->expires <= now) {
        record->refCount > 0 ? refreshLock(*record, lock) : releaseLock(*record, lock);
    }
}

void HVLocker::refreshLock(LockRecord& record, Lock& lock)
{
    const auto path = record.path;
    logInfo("prolongLock", "Refreshing lock on ", path);
    record.state = State::Refreshing;
    const bool refused = askForLock(lock, path, true) == HVLockResult::Refused;
    record.state = State::Locked;
    recordSettled.notify_all();

    record.created = Clock::now();
    if (record.refCount > 0) // else the last use has ended meanwhile, and has set the time of the release
        record.expires = record.created + (refused ? timing.refreshRetry : adjustedExpiration());
    if (refused)
        tellUser(lock, "Act60", {path, std::to_string(timing.refreshRetry.count())});
}

void HVLocker::releaseLock(LockRecord& record, Lock& lock)
{
    const auto path = record.path;
    logInfo("prolongLock", "Unlocking ", path);
    record.state = State::Unlocking;
    const bool released = unlocked(lock, false, [&] {
        const auto connector = HVUtil::instance().getConnector();
        return connector && connector->unlockFile(path);
    });
    record.state = State::Locked;
    recordSettled.notify_all();

    // The first try and 10 repeats make 11 calls; when the last fails too, the record is dropped
    // and the user is told.
    if (!released && record.unlockRetries++ < kUnlockRetries) {
        record.expires = Clock::now() + timing.unlockRetry;
        return;
    }
    locks.erase(path);
    // The user hears of a successful release only if the lock had been announced, which is what an
    // empty notifyAt means.
    if (!released)
        tellUser(lock, "Act62", {path});
    else if (!record.notifyAt)
        tellUser(lock, "Act61", {path});
}

} // namespace Havena

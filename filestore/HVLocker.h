#pragma once

#include "core/HVService.h"
#include "filestore/Model.h"
#include "session/HVUtil.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Havena {

struct LockRecord;

/// One use of a server lock, by a handle or a journal record. It follows the lock through renames.
class LockReference {
public:
    LockReference() = default;
    LockReference(LockReference&& other) noexcept = default;
    LockReference& operator=(LockReference&& other) noexcept;
    ~LockReference() { release(kGrace); }

    /// The last use lets the lock go after `delay`, unless it is wanted again by then.
    void release(Clock::duration delay);

    explicit operator bool() const { return record != nullptr; }

private:
    friend class HVLocker;

    /// Programs close a document and open it again at once; that must not cost the lock.
    static constexpr std::chrono::seconds kGrace{10};

    explicit LockReference(std::shared_ptr<LockRecord> lock) : record(std::move(lock)) {}

    std::shared_ptr<LockRecord> record;
};

struct LockAttempt {
    HVLockResult result;
    LockReference reference; ///< held when the result is Locked
};

/// The locker's pace.
struct LockerTiming {
    std::chrono::milliseconds scanPeriod{1000};
    std::chrono::milliseconds announceAfter{1000};
    std::chrono::milliseconds unlockRetry{1000};
    std::chrono::seconds refreshRetry{60};
};

/// The write locks that this client holds on the server, by server path. Its worker announces a lock that is in use,
/// refreshes it before it lapses and releases it when nobody needs it any more.
class HVLocker : public HVService<HVLocker> {
public:
    void setLockExpiration(std::chrono::milliseconds period) { expiration = period; }
    [[nodiscard]] std::chrono::milliseconds getLockExpiration() const { return expiration; }
    /// Only while stopped.
    void setTiming(const LockerTiming& newTiming) { timing = newTiming; }

    /// Shares the lock that this client has on the path, or asks the server for one.
    LockAttempt acquire(const std::string& displayName, const std::string& path);
    [[nodiscard]] bool isLocked(const std::string& path) const;

    /// The server has moved an item, and with it the locks at or below it.
    void renameLock(const std::string& from, const std::string& to, const std::string& displayName);
    /// The item is about to be deleted: unused locks at or below it need no release.
    void eraseUnusedLock(const std::string& path);

private:
    friend class LockReference;
    using RecordPtr = std::shared_ptr<LockRecord>;
    using Lock = std::unique_lock<std::mutex>;

    void process() override;
    void onStop() override;

    void derefLock(RecordPtr record, Clock::duration delay);
    [[nodiscard]] std::vector<RecordPtr> recordsAtOrUnder(const std::string& path) const;
    [[nodiscard]] Clock::duration adjustedExpiration() const;

    void scanLocks(Lock& lock);
    void attend(const std::string& path, Lock& lock);
    void refreshLock(LockRecord& record, Lock& lock);
    void releaseLock(LockRecord& record, Lock& lock);

    std::atomic<std::chrono::milliseconds> expiration{std::chrono::minutes(10)};
    LockerTiming timing;

    mutable std::mutex lockMutex;
    std::map<std::string, RecordPtr> locks; // guarded by lockMutex, as are the records
    std::set<std::string> dueNow;           // guarded by lockMutex; paths that are not to wait for the next scan
    std::condition_variable wakeCond;
    std::condition_variable recordSettled;
};

} // namespace Havena

#pragma once

#include "tests/support/Fault.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <vector>

namespace Havena::test {

using FaultId = std::size_t;

/// The faults that a FakeServer has been given, and the place where the calls that they hold wait.
class FaultTable {
public:
    /// The fault that one call suffers. The default one does no harm.
    struct Drawn {
        FaultId id = 0;
        Fault fault{};
    };

    FaultId add(Call call, const Fault& fault);
    void remove(FaultId id);
    void removeHolding();
    void clear();
    /// Soak faults of every kind, on the calls about files.
    void setRandom(double probability, std::uint64_t seed);
    /// Only the calls given, each with the faults given for it, which are all as likely.
    void setRandom(double probability, std::uint64_t seed, std::map<Call, std::vector<Fault>> choices);

    /// Uses up one turn of the oldest fault that matches.
    Drawn draw(Call call, const std::string& path, const std::string& spelling = {});

    /// Waits until that fault is removed. Like sleepUntil(), throws ConnectionLost when the server stops.
    void hold(FaultId id);
    void sleepUntil(std::chrono::steady_clock::time_point end);
    [[nodiscard]] std::size_t heldCalls() const;
    void setStopping(bool isStopping);

private:
    struct Entry {
        Call call;
        Fault fault;
    };

    template <typename Predicate>
    void removeIf(Predicate predicate);

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<FaultId, Entry> entries;                 // guarded by mutex
    FaultId lastId = 0;                               // guarded by mutex
    std::multiset<FaultId> holding;                   // guarded by mutex
    double randomShare = 0;                           // guarded by mutex
    std::map<Call, std::vector<Fault>> randomChoices; // guarded by mutex; empty for the soak's mix
    std::mt19937_64 random;                           // guarded by mutex
    bool stopping = false;                            // guarded by mutex
};

} // namespace Havena::test

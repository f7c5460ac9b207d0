/*
 * Decides which fault, if any, a call suffers, and parks the calls that a fault holds. draw()
 * tries the injected faults from the oldest on, then the random ones. A held call waits in hold()
 * until its entry leaves the table, so removing a fault is also what releases its calls. One mutex
 * guards all state, and the condition variable announces removals and stopping.
 */
#include "tests/support/FaultTable.h"

#include "tests/support/HttpConnection.h"
#include "tests/support/ServerPath.h"

#include <algorithm>
#include <array>

namespace Havena::test {
namespace {

/// Logins and polls are spared random faults: a soak run that never mounts shows nothing.
bool isAboutFiles(Call call)
{
    // Relies on the order of the enumerators: a call placed between List and SharedLink becomes a
    // target of the soak faults.
    return call >= Call::List && call <= Call::SharedLink;
}

Fault randomFault(std::mt19937_64& random)
{
    constexpr std::uint64_t kLongestStallMs = 500;
    constexpr std::uint64_t kLargestCutOffBits = 22;
    // Spread over the orders of magnitude, so that short replies are hit as well as long transfers.
    const auto magnitude = std::uint64_t{1} << (random() % kLargestCutOffBits);
    // The shift is 0 to 21. With 12, for example, the magnitude is 4096 and the cut-off point lies
    // between 0 and 4095.
    const auto cutOffPoint = random() % magnitude;
    const std::array choices{
        Fault().fail(500, "BROKEN"),
        Fault().fail(503),
        Fault().delay(std::chrono::milliseconds(random() % kLongestStallMs)),
        Fault().cutOffAfter(cutOffPoint),
        Fault().cutOffAfter(cutOffPoint).unknownLength(),
        Fault().drop(),
        Fault().loseReply(),
    };
    return choices.at(random() % choices.size());
}

/// Counts a matching call against the fault. True when the call is to suffer it.
bool takeTurn(Fault& fault)
{
    // With after(1).times(2), the first matching call passes, the second and third suffer, and
    // later ones pass.
    if (fault.callsToSpare > 0) {
        --fault.callsToSpare;
        return false;
    }
    // An unset count differs from 0 and means no limit. A used-up fault stays in the table, since
    // a call that it holds waits for its entry to go.
    if (fault.timesLeft == 0U)
        return false;
    if (fault.timesLeft)
        --*fault.timesLeft;
    return true;
}

} // namespace

template <typename Predicate>
void FaultTable::removeIf(Predicate predicate)
{
    const std::lock_guard lock(mutex);
    std::erase_if(entries, [&](const auto& item) { return predicate(item.first, item.second.fault); });
    changed.notify_all();
}

FaultId FaultTable::add(Call call, const Fault& fault)
{
    const std::lock_guard lock(mutex);
    // Ids start at 1 and rise, so the map's order is that of age, and 0 is left for faults that
    // are not in the table.
    entries.emplace(++lastId, Entry{call, fault});
    return lastId;
}

void FaultTable::remove(FaultId id)
{
    removeIf([id](FaultId candidate, const Fault&) { return candidate == id; });
}

void FaultTable::removeHolding()
{
    // Judged by what the fault can do, so it also goes when no call waits on it yet.
    removeIf([](FaultId, const Fault& fault) { return fault.hangs || fault.pausePoint; });
}

void FaultTable::clear()
{
    setRandom(0, 0);
    removeIf([](FaultId, const Fault&) { return true; });
}

void FaultTable::setRandom(double probability, std::uint64_t seed)
{
    setRandom(probability, seed, {});
}

void FaultTable::setRandom(double probability, std::uint64_t seed, std::map<Call, std::vector<Fault>> choices)
{
    const std::lock_guard lock(mutex);
    randomShare = probability;
    random.seed(seed);
    randomChoices = std::move(choices);
}

FaultTable::Drawn FaultTable::draw(Call call, const std::string& path, const std::string& spelling)
{
    const std::lock_guard lock(mutex);
    for (auto& [id, entry] : entries) {
        const auto& fault = entry.fault;
        // A condition that is not set compares the call with itself and so matches. The root has
        // no parent folder and never matches one.
        const bool matches = (entry.call == Call::Any || entry.call == call) && fault.path.value_or(path) == path &&
                             (!fault.folder || (path != "/" && serverPath::parentOf(path) == *fault.folder)) &&
                             fault.spelling.value_or(spelling) == spelling;
        // A fault that spares this call does not end the search: a younger one may still strike.
        // The copy returned is unaffected by later removal.
        if (matches && takeTurn(entry.fault))
            return {id, entry.fault};
    }
    const auto chosen = randomChoices.find(call);
    const bool isTarget = randomChoices.empty() ? isAboutFiles(call) : chosen != randomChoices.end();
    // A call that is no target draws no number and leaves the seeded sequence where it was.
    if (!isTarget || !std::bernoulli_distribution(randomShare)(random))
        return {};
    if (randomChoices.empty())
        return {.fault = randomFault(random)};
    return {.fault = chosen->second.at(random() % chosen->second.size())};
}

void FaultTable::hold(FaultId id)
{
    std::unique_lock lock(mutex);
    // Several calls may hang on one fault, so each adds its own element and later erases just that
    // one.
    const auto held = holding.insert(id);
    changed.wait(lock, [&] { return stopping || !entries.contains(id); });
    holding.erase(held);
    if (stopping)
        throw ConnectionLost();
}

void FaultTable::sleepUntil(std::chrono::steady_clock::time_point end)
{
    std::unique_lock lock(mutex);
    // Removals wake this wait too, but only stopping ends it before its time.
    if (changed.wait_until(lock, end, [this] { return stopping; }))
        throw ConnectionLost();
}

std::size_t FaultTable::heldCalls() const
{
    // A released call no longer counts, even before its thread has woken.
    const std::lock_guard lock(mutex);
    return static_cast<std::size_t>(
        std::count_if(holding.begin(), holding.end(), [this](FaultId id) { return entries.contains(id); }));
}

void FaultTable::setStopping(bool isStopping)
{
    const std::lock_guard lock(mutex);
    stopping = isStopping;
    changed.notify_all();
}

} // namespace Havena::test

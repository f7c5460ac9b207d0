#include "session/ChangedRanges.h"

#include <algorithm>

namespace Havena {

void ChangedRanges::add(std::int64_t offset, std::int64_t length)
{
    if (length <= 0)
        return;
    auto start = offset;
    auto end = offset + length;
    // The first range that ends at or after the start may touch this one, and so may all that begin up to its end.
    auto next = byStart.upper_bound(start);
    if (next != byStart.begin() && std::prev(next)->second >= start)
        --next;
    while (next != byStart.end() && next->first <= end) {
        start = std::min(start, next->first);
        end = std::max(end, next->second);
        next = byStart.erase(next);
    }
    byStart.emplace(start, end);
}

void ChangedRanges::cut(std::int64_t size)
{
    cutAt = std::min(cutAt, size);
    byStart.erase(byStart.lower_bound(size), byStart.end());
    if (!byStart.empty()) {
        auto& last = std::prev(byStart.end())->second;
        last = std::min(last, size);
    }
}

void ChangedRanges::add(const ChangedRanges& other)
{
    for (const auto& [start, end] : other.byStart)
        add(start, end - start);
    cutAt = std::min(cutAt, other.cutAt);
}

} // namespace Havena

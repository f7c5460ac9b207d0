#pragma once

#include "session/SessionTypes.h"

#include <cstdint>
#include <limits>
#include <map>

namespace Havena {

/// Where a file's bytes may have changed since some content of it: the ranges written to, and the shortest size that
/// it was cut to. Bytes that are in neither are as they were.
class ChangedRanges {
public:
    static constexpr std::int64_t kNoCut = std::numeric_limits<std::int64_t>::max();

    void add(std::int64_t offset, std::int64_t length);
    /// What lay past the new end is gone, and reads as zeros should the file grow again.
    void cut(std::int64_t size);
    void add(const ChangedRanges& other);

    /// Disjoint and apart, by their start; each maps to its end.
    [[nodiscard]] const std::map<std::int64_t, std::int64_t>& ranges() const { return byStart; }
    [[nodiscard]] std::int64_t shortest() const { return cutAt; }

    bool operator==(const ChangedRanges&) const = default;

private:
    std::map<std::int64_t, std::int64_t> byStart;
    std::int64_t cutAt = kNoCut;
};

/// What has changed since the content of one version.
struct ContentChanges {
    ContentVersion base = 0; ///< 0 for none: then nothing is known
    ChangedRanges since;
};

} // namespace Havena

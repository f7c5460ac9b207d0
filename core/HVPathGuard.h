#pragma once

#include <cstddef>
#include <string>

namespace Havena {

/// Makes work on one file exclusive across all threads. Paths are compared byte for byte; an empty path and a
/// temporary name are not guarded. Not re-entrant: a second guard for a path waits, on the same thread too.
class HVPathGuard {
public:
    /// The file is the one that `guardedPath` names on the volume from its byte `volumePathStart` on: only that part
    /// can make it a temporary name, whatever the folder before it is called.
    HVPathGuard(std::string guardedPath, std::size_t volumePathStart);
    HVPathGuard(const HVPathGuard&) = delete;
    HVPathGuard& operator=(const HVPathGuard&) = delete;
    ~HVPathGuard() { release(); }

    /// Waits, without a time limit, until no other guard holds the path. Does nothing while this guard holds it.
    void acquire();
    void release();

private:
    std::string path;
    bool held = false;
};

} // namespace Havena

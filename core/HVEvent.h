#pragma once

#include <atomic>

/// A request to cancel, set by one thread and polled by the thread that does the work.
class HVEvent {
public:
    void set() { flag = true; }
    void clear() { flag = false; }
    [[nodiscard]] bool isSet() const { return flag; }

private:
    std::atomic<bool> flag{false};
};

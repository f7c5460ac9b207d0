#pragma once

namespace Havena {

/// Holds the report of a failed listing back for about a minute after the last one, counted in the notifier's ticks.
class ListingReports {
public:
    /// Call once for each tick. False while a report is held back.
    [[nodiscard]] bool mayReportOnThisTick()
    {
        if (!listingSuppressed)
            return true;
        if (ticks >= kSuppressedTicks) {
            listingSuppressed = false;
            ticks = 0;
        }
        ++ticks;
        return false;
    }

    void noteReport() { listingSuppressed = true; }

private:
    static constexpr int kSuppressedTicks = 12;

    bool listingSuppressed = false;
    int ticks = 0;
};

} // namespace Havena

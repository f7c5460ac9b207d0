#pragma once

#include "core/HVService.h"

#include <atomic>
#include <string>
#include <vector>

namespace Havena {

/// Lists the server's folders breadth-first, once after each start, so that the volume can answer from memory. It gives
/// way to the user and slows down the deeper it gets.
class HVPreCacher : public HVService<HVPreCacher> {
public:
    /// Keeps the walk from its next folder for three seconds.
    void noteUserActivity() { userActivity = true; }

private:
    void process() override;
    void onStop() override {}

    bool awaitConnector();
    void preCache();
    /// False when the walk is to end.
    bool awaitTurn();

    std::atomic<bool> userActivity{false};
};

} // namespace Havena

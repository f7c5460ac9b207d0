#pragma once

#include "core/PeriodicTask.h"
#include "shared/connector/HVConnector.h"

namespace Havena {

/// Keeps a hung server from holding up a scope: after a grace of a few seconds, and for as long as the object lives,
/// whatever server call is in flight is broken off.
class ServerDeadline {
public:
    static constexpr std::chrono::milliseconds kGrace{3000};

    explicit ServerDeadline(std::chrono::milliseconds grace = kGrace) : task{grace, kRepeat, HVConnector::abortCalls} {}

private:
    static constexpr std::chrono::milliseconds kRepeat{200};

    PeriodicTask task;
};

} // namespace Havena

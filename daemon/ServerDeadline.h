#pragma once

#include "core/PeriodicTask.h"
#include "shared/connector/HVConnector.h"

namespace Havena {

/// Keeps a hung server from holding up a scope: after a few seconds, and for as long as the object lives, whatever
/// server call is in flight is broken off.
class ServerDeadline {
    static constexpr std::chrono::seconds kGrace{3};
    static constexpr std::chrono::milliseconds kRepeat{200};

    PeriodicTask task{kGrace, kRepeat, HVConnector::abortCalls};
};

} // namespace Havena

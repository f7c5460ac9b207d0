#pragma once

#include "tests/support/DaemonRig.h"

#include <future>

namespace Havena::bench {

/// While it lives, one of the two programs that the daemon talks to answers nothing, and the daemon is waiting for it.
class Hang {
public:
    enum Of { Nobody, Server, Ui };

    /// Puts what it needs on the server, so make it before the volume is first listed.
    Hang(test::DaemonRig& daemonRig, Of program);
    ~Hang();

    void begin();

private:
    void hangServer();
    void hangUi();

    test::DaemonRig& rig;
    Of hung;
    std::vector<std::future<void>> blockedCallers;
};

} // namespace Havena::bench

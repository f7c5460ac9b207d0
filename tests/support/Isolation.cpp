#include "tests/support/Isolation.h"

#include "tests/support/Namespaces.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

namespace Havena::test {
namespace {

/// Tells a child process that it already shares its parent's isolation.
constexpr const char* kIsolatedMark = "HV_TEST_ISOLATED";
constexpr const char* kTurnFile = "/tmp/hvfs-tests.lock";

/// The descriptor stays open: the turn lasts until the process ends.
void waitForTurn()
{
    // In a sticky folder, O_CREAT is refused for another user's file even though it exists.
    int file = ::open(kTurnFile, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        file = ::open(kTurnFile, O_RDONLY | O_CLOEXEC | O_CREAT, 0644);
    if (file < 0 || ::flock(file, LOCK_EX) != 0)
        throw std::system_error(errno, std::generic_category(), kTurnFile);
}

} // namespace

void isolateProcess()
{
    std::signal(SIGPIPE, SIG_IGN);
    if (std::getenv(kIsolatedMark) != nullptr)
        return;
    if (!enterPrivateNamespaces())
        waitForTurn();
    ::setenv(kIsolatedMark, "1", 1);
}

} // namespace Havena::test

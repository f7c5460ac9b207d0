/*
 * Makes the daemon wait for a server or a UI that has stopped answering, then lets both answer
 * again. The constructor places two folders, and begin() needs them to be visible on the mounted
 * volume. The destructor releases the held calls first; only then do the futures, as members, wait
 * for their threads.
 */
#include "tests/bench/Hang.h"

#include "tests/bench/Rows.h"
#include "tests/bench/Work.h"
#include "tests/support/Files.h"

namespace Havena::bench {
namespace {

constexpr auto kUnlisted = "unlisted";
constexpr auto kUncached = "uncached";

/// Their status lines, each waited for in vain, outlast any row.
const FileSet& otherFiles()
{
    static const FileSet files(20, kSmallFile);
    return files;
}

} // namespace

Hang::Hang(test::DaemonRig& daemonRig, Of program) : rig(daemonRig), hung(program)
{
    place(otherFiles(), serverFiles(rig) / kUnlisted);
    place(otherFiles(), serverFiles(rig) / kUncached);
}

Hang::~Hang()
{
    rig.server.clearFaults();
    rig.ui.release();
}

void Hang::begin()
{
    if (hung == Server)
        hangServer();
    else if (hung == Ui)
        hangUi();
}

/// Leaves an upload, a listing and a download stuck.
void Hang::hangServer()
{
    // Listed while the server still answers, so that the later reading of these files sticks at
    // their content.
    timeListing(otherFiles(), rig.myFiles() / kUncached);
    test::writeFile(rig.myFiles() / "unsent.dat", "content");
    rig.server.inject(test::Call::Any, test::Fault().hang());
    rig.beginCommit();
    blockedCallers.push_back(
        std::async(std::launch::async, [this] { timeListing(otherFiles(), rig.myFiles() / kUnlisted); }));
    blockedCallers.push_back(
        std::async(std::launch::async, [this] { verify(otherFiles(), rig.myFiles() / kUncached); }));
    // Two blocked callers and the upload make three held calls.
    require(rig.server.waitUntilHeld(blockedCallers.size() + 1), "The daemon's calls have not reached the server");
}

void Hang::hangUi()
{
    rig.ui.hang();
    // Drops what came earlier, so that an event seen below was posted during the hang.
    rig.ui.clear();
    verify(otherFiles(), rig.myFiles() / kUncached);
    require(test::waitUntil([this] { return !rig.ui.events().empty(); }), "The daemon has posted nothing");
}

} // namespace Havena::bench

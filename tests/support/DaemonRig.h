#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/ControlClient.h"
#include "tests/support/Descriptor.h"
#include "tests/support/FakeServer.h"
#include "tests/support/FakeUi.h"
#include "tests/support/Sandbox.h"

namespace Havena::test {

/// The daemon of this build.
std::filesystem::path builtDaemon();

struct RigOptions {
    /// For "config.xml". Unless given here, precaching and showing the volume after a mount are switched off there.
    TextMap config{};
    FakeServerOptions server{};
    std::filesystem::path executable = builtDaemon();
};

/// The real daemon between the two stand-ins, with a home folder and a bundle of its own.
///
///     DaemonRig rig;
///     rig.server.putFile("/user1/a.txt", "old");
///     rig.mount();
///     writeFile(rig.myFiles() / "a.txt", "new");
///     rig.commit();
///     rig.stop();
///
/// An operation that fails throws, with the end of the daemon's log in the message. Start the daemon from the main
/// thread: it is killed when the thread that started it ends.
class DaemonRig {
public:
    /// Starts the stand-ins, but not yet the daemon.
    explicit DaemonRig(RigOptions options = {});
    /// Kills a daemon that still runs and removes its mount. Only stop() notices that it crashed.
    ~DaemonRig();

private:
    /// The daemon's control port, held from before the stand-ins start until the rig ends: a listener that asks for
    /// any port could otherwise be given it, and the daemon would then refuse to start.
    Descriptor controlPort;

public:
    Sandbox sandbox;
    FakeServer server;
    FakeUi ui;
    ControlClient control;

    // ---- The process

    /// Starts the daemon without waiting for it.
    void launch();
    /// Starts the daemon, also after it has ended, and waits until it reports that it is ready.
    void start();
    [[nodiscard]] bool isRunning();
    [[nodiscard]] pid_t pid() const { return process.value().pid(); }
    /// Waits until the daemon ends. Returns what ChildProcess::wait() does.
    int waitForExit();
    /// Has a running daemon exit, dropping what is pending. Throws unless it ends with status 0 and leaves no mount,
    /// which is how a crash or a sanitizer's report fails a test. Does nothing after kill() or waitForExit().
    void stop();
    /// Ends the daemon with SIGKILL. Its mount stays behind, dead.
    void kill();

    // ---- The volume

    /// Saves the stand-in server's login, the mount point and `more` through the control server.
    void saveSettings(const TextMap& more = {}) const;
    /// Starts the daemon if need be, saves the settings, logs in and mounts.
    void mount(const TextMap& moreSettings = {});
    /// By the system's mount table, so a dead mount counts.
    [[nodiscard]] bool isMounted() const;
    /// Waits until the daemon has answered every request of the kernel. The release of a file arrives after close()
    /// has returned, so only then is a written file sure to be queued. No other thread may be blocked on the volume.
    void settle();
    /// Settles, then tells the journal to send what it has. Does not wait for that.
    void beginCommit();
    /// Settles, has the journal send what it has, and waits until it is idle.
    void commit();
    /// Whether the daemon says that changes are queued or on their way.
    [[nodiscard]] bool isUploading() const;

    // ---- Places. The cache and the recovered folder are the default ones of the stand-in server's user.

    [[nodiscard]] std::filesystem::path executable() const { return sandbox.bundle() / "hvdrive2"; }
    [[nodiscard]] std::filesystem::path mountPoint() const { return sandbox.root() / "volume"; }
    [[nodiscard]] std::filesystem::path myFiles() const { return mountPoint() / "My Files"; }
    [[nodiscard]] std::filesystem::path cacheFolder() const { return accountFolder() / "Cache"; }
    [[nodiscard]] std::filesystem::path recoveredFolder() const { return accountFolder() / "Recovered"; }
    [[nodiscard]] std::filesystem::path logFile() const { return sandbox.dataFolder() / "HavenaDrive.log"; }

    // ---- What the daemon has told

    /// The stored activities by row number, each in its JSON form. The daemon keeps the last hundred.
    [[nodiscard]] std::map<int, std::string> activities() const;
    /// Whether a stored activity contains the text, such as "|Act39|1|a.txt".
    [[nodiscard]] bool hasActivity(const std::string& text) const;
    /// The current log file; empty when there is none.
    [[nodiscard]] std::string log() const;
    /// Standard output and standard error of the latest launch.
    [[nodiscard]] std::string output() const;
    /// The ends of the log and of the output, to show beside a failure.
    [[nodiscard]] std::string diagnostics() const;

private:
    [[nodiscard]] std::filesystem::path accountFolder() const;
    [[nodiscard]] std::filesystem::path outputFile() const { return sandbox.root() / "output.txt"; }
    [[noreturn]] void fail(const std::string& problem) const;
    void require(const ControlReply& reply, const std::string& action) const;
    void await(const std::function<bool()>& condition, const std::string& what,
               std::chrono::milliseconds timeout = kPatience);

    std::optional<ChildProcess> process;
};

} // namespace Havena::test

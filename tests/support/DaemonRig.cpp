/*
 * Runs a daemon in a sandbox against a test server and steers it through its control interface, so
 * that tests can mount, commit, stop or kill it. The usual path is start, saveSettings, mount,
 * file work, commit and stop; mount does the first two itself where needed. Waits go through
 * await, which also watches the process, and problems go through fail, which adds the ends of the
 * daemon's log and output. The destructor kills a daemon that still runs and then clears its
 * mount.
 */
#include "tests/support/DaemonRig.h"

#include "tests/support/Files.h"
#include "tests/support/Host.h"
#include "tests/support/HttpListener.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>

#include <algorithm>
#include <cstdlib>

namespace Havena::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReadyEvent = "/driveserviceready";
constexpr std::chrono::minutes kCommitPatience{2};
constexpr std::chrono::milliseconds kCommitReminder{500};
constexpr std::size_t kShownBytes = 8000;

/// HV_DAEMON_LOGLEVEL=debug gives every daemon of a test run that log level, to look into a failure.
TextMap withQuietDefaults(TextMap config)
{
    // insert leaves existing keys alone, so a test's own configuration wins over these defaults
    // and over the environment's log level.
    config.insert({{"disableprecaching", "1"}, {"openexploreronstartup", "0"}});
    if (const char* const level = std::getenv("HV_DAEMON_LOGLEVEL"))
        config.insert({"loglevel", level});
    return config;
}

/// The daemon takes the folder that really holds it for its bundle, so a symbolic link would not do.
void install(const fs::path& program, const fs::path& place)
{
    std::error_code notLinked;
    // A hard link saves copying the program, but it cannot cross file systems; then the copy is
    // made.
    fs::create_hard_link(program, place, notLinked);
    if (notLinked)
        fs::copy_file(program, place);
}

// The daemon may not have written the file yet, and a report on a failure should not fail for that
// reason.
std::string contentOrNothing(const fs::path& file)
{
    return fs::exists(file) ? readFile(file) : std::string();
}

std::string endOf(const std::string& text)
{
    // Keeps the end, where the trouble usually shows: of 10000 bytes the last 8000 remain, after
    // three dots.
    return text.size() <= kShownBytes ? text : "..." + text.substr(text.size() - kShownBytes);
}

/// Waits while the port is taken, as by the daemon of an earlier test that is still ending.
Descriptor holdControlPort()
{
    Descriptor held;
    const auto isHeld = [&] {
        // Each try replaces the descriptor of the last one; the one that opened is handed to the
        // caller, who then holds the port.
        held = holdPort(ControlClient::kDefaultPort);
        return held.isOpen();
    };
    if (!waitUntil(isHeld))
        throw std::runtime_error("Something else keeps the control server's port " +
                                 std::to_string(ControlClient::kDefaultPort));
    return held;
}

} // namespace

fs::path builtDaemon()
{
    return HV_DAEMON_PATH;
}

DaemonRig::DaemonRig(RigOptions options)
    : controlPort(holdControlPort()), sandbox(withQuietDefaults(std::move(options.config))),
      server(std::move(options.server))
{
    install(options.executable, executable());
    fs::create_directory(mountPoint());
}

DaemonRig::~DaemonRig()
{
    // The process goes first: a killed daemon cannot unmount, so its mount is removed once it is
    // gone.
    kill();
    removeMount(mountPoint());
}

void DaemonRig::launch()
{
    if (isRunning())
        fail("The daemon runs already");
    // Replaces the object of a daemon that has ended. ChildProcess empties the output file when it
    // opens it, so output() covers the latest launch.
    process.emplace(std::vector<std::string>{executable()}, outputFile());
}

void DaemonRig::start()
{
    // Counted before the launch, so the event of an earlier start is not taken for this one: after
    // one start, the wait is for a second event.
    const auto earlierStarts = ui.count(kReadyEvent);
    launch();
    await([&] { return ui.count(kReadyEvent) > earlierStarts; }, "the daemon to be ready");
}

bool DaemonRig::isRunning()
{
    return process && process->isRunning();
}

int DaemonRig::waitForExit()
{
    // value() throws if no daemon was launched or its status was already collected.
    const auto status = process.value().wait();
    if (!status)
        fail("The daemon does not end");
    // Forgets the process once its status is known, so a later stop() returns at once.
    process.reset();
    return *status;
}

void DaemonRig::stop()
{
    if (!process)
        return;
    // A daemon that has ended by itself is not asked to exit, but its status is still checked
    // below.
    if (isRunning())
        control.control("forceexit");
    if (const int status = waitForExit(); status != 0)
        fail("The daemon ended with status " + std::to_string(status));
    if (!waitUntil([this] { return !isMounted(); }))
        fail("The daemon left its mount behind");
}

void DaemonRig::kill()
{
    // Destroying the ChildProcess sends SIGKILL and waits for the end, so the daemon gets no
    // chance to tidy up.
    process.reset();
}

void DaemonRig::saveSettings(const TextMap& more) const
{
    TextMap settings = more;
    // merge and emplace keep the keys already there, so the caller's settings win over the
    // server's, and both win over the default mount point.
    settings.merge(server.settings());
    settings.emplace("mountpoint", mountPoint());
    require(control.config("set", settings), "Saving the settings");
}

void DaemonRig::mount(const TextMap& moreSettings)
{
    if (!process)
        start();
    saveSettings(moreSettings);
    require(control.control("loginmount"), "Mounting");
}

bool DaemonRig::isMounted() const
{
    return isMountPoint(mountPoint());
}

void DaemonRig::settle()
{
    await([this] { return !hasUnansweredRequests(mountPoint()); }, "the kernel's requests to be answered");
}

void DaemonRig::beginCommit()
{
    // Lets the daemon answer the requests already under way, so that file work done before the
    // call is not still on its way when the commit is forced.
    settle();
    require(control.control("forcejournalcommit"), "Forcing a commit");
}

void DaemonRig::commit()
{
    // A request that comes just as a run ends is taken for done, so it is repeated.
    const auto isIdle = [this] { return !isUploading(); };
    // One try asks for a commit and waits up to half a second for the upload to end. await repeats
    // it for up to two minutes.
    const auto commits = [&] {
        beginCommit();
        return waitUntil(isIdle, kCommitReminder);
    };
    await(commits, "the journal to be idle", kCommitPatience);
}

bool DaemonRig::isUploading() const
{
    const auto reply = control.control("isuploadinprogress");
    // Without this check a daemon that is gone would be reported only as a body that is not XML,
    // without its log.
    if (reply.status == 0)
        fail("The daemon does not answer: " + reply.body);
    return reply.result() == "1";
}

std::map<int, std::string> DaemonRig::activities() const
{
    const auto reply = control.get("/activity");
    if (reply.status == 0)
        fail("The daemon does not answer: " + reply.body);
    const Poco::AutoPtr<Poco::XML::Document> document = Poco::XML::DOMParser().parseString(reply.body);
    std::map<int, std::string> rows;
    for (const auto* row = document->documentElement()->firstChild(); row != nullptr; row = row->nextSibling())
        rows.emplace(std::stoi(row->getNodeByPath("sno")->innerText()), row->getNodeByPath("message")->innerText());
    return rows;
}

bool DaemonRig::hasActivity(const std::string& text) const
{
    const auto rows = activities();
    return std::any_of(rows.begin(), rows.end(),
                       [&](const auto& row) { return row.second.find(text) != std::string::npos; });
}

std::string DaemonRig::log() const
{
    return contentOrNothing(logFile());
}

std::string DaemonRig::output() const
{
    return contentOrNothing(outputFile());
}

std::string DaemonRig::diagnostics() const
{
    return "\n---- The daemon's log\n" + endOf(log()) + "---- The daemon's output\n" + endOf(output());
}

fs::path DaemonRig::accountFolder() const
{
    return sandbox.dataFolder() / ("127.0.0.1_" + std::to_string(server.port()) + "." + server.user());
}

void DaemonRig::fail(const std::string& problem) const
{
    throw std::runtime_error(problem + diagnostics());
}

void DaemonRig::require(const ControlReply& reply, const std::string& action) const
{
    // The status is tested first, because without a reply the body holds a reason in plain text
    // and result() would throw on it.
    if (reply.status == 0 || reply.result() != "1")
        fail(action + " failed: " + reply.body);
}

void DaemonRig::await(const std::function<bool()>& condition, const std::string& what,
                      std::chrono::milliseconds timeout)
{
    // The end of the daemon also ends the wait, so a crash is reported at once and not after the
    // full timeout.
    if (!waitUntil([&] { return !isRunning() || condition(); }, timeout))
        fail("Waited in vain for " + what);
    // The wait does not tell which of the two ended it, so the process is checked again. A daemon
    // that met the condition and then ended counts as failed too.
    if (!isRunning())
        fail("The daemon ended during the wait for " + what);
}

} // namespace Havena::test

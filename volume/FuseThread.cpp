#include "volume/FuseThread.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/PeriodicTask.h"
#include "platform/Launch.h"
#include "platform/Mount.h"
#include "volume/FuseCallbacks.h"
#include "volume/HVFuse.h"
#include "volume/RequestLoop.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <iostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Havena {
namespace {

using namespace std::chrono_literals;

/// Long enough for a user to answer the system's question about the kernel extension.
constexpr auto kMountPatience = 60s;
constexpr auto kUnmountPatience = 10s;
constexpr auto kStopRound = 10s;
constexpr auto kWatchPeriod = 100ms;
constexpr auto kMountPollPeriod = 10ms;

/// How long an unmount waits for the requests that are being answered; those that go on are answered to nobody. Longer
/// than a logout or an exit takes to break off a hung server call, so that those end with every request answered.
constexpr auto kAnswerPatience = 5s;

void dropScheme(std::string& url, std::string_view scheme)
{
    if (url.find(scheme) != std::string::npos)
        url.erase(0, scheme.size());
}

} // namespace

FuseThread::FuseThread(const HVRecordList& records, std::string folder, bool traceRequests)
    : mountPoint(std::move(folder)), volumeName(buildVolumeName(records)), debug(traceRequests)
{}

FuseThread::~FuseThread()
{
    if (!activity.waitUntilDone(0ms))
        stopActivity();
}

std::string FuseThread::buildVolumeName(const HVRecordList& records)
{
    const HVRecord settings = firstRecord(records);
    std::string url = fieldOf(settings, kCfgUrl);
    dropScheme(url, "http://");
    dropScheme(url, "https://");
    return fieldOf(settings, kCfgProfile) + "@" + url;
}

bool FuseThread::mount()
{
    activity.start();
    const auto deadline = std::chrono::steady_clock::now() + kMountPatience;
    std::unique_lock lock(mutex);
    stateChanged.wait_until(lock, deadline, [this] { return state != State::Mounting; });

    // macOS greets the file system from inside the mount call, before the volume shows at its folder.
    while (state == State::Serving && std::chrono::steady_clock::now() < deadline) {
        lock.unlock();
        if (platform::isVolumeMounted(mountPoint))
            return true;
        std::this_thread::sleep_for(kMountPollPeriod);
        lock.lock();
    }
    return false;
}

void FuseThread::stopActivity()
{
    mountLog.info(" Unmounting");
    unmountByForce();
    mountLog.info(" FUSE cleaned up");
    {
        const std::lock_guard lock(mutex);
        stopRequested = true;
    }
    while (!activity.waitUntilDone(kStopRound))
        mountLog.trace(" : Timeout");
    mountLog.info(" Activity Stopped");
}

void FuseThread::run()
{
    mountLog.info("Entering Fuse thread");
    try {
        unmountByForce(); // what a killed daemon left behind
        if (serve() == 0) {
            std::cout << "FUSE Thread Exiting: 0" << std::endl;
            mountLog.info("FUSE Thread Exiting: 0");
        } else {
            mountLog.error("Abnormal termination of fuse thread");
        }
    } catch (const std::exception& error) {
        mountLog.error("Abnormal termination of fuse thread: ", error.what());
    }
    HVFuse::instance().setMounted(false);
    setState(State::Finished);
}

int FuseThread::serve()
{
    fuse_operations operations = makeFuseOperations();
    operations.init = hv_init;

    std::string program = "/";
    std::string folder = platform::asOperand(mountPoint);
    std::string options = platform::mountOptions(platform::fuseFlavour(), volumeName, debug);
    std::array arguments{program.data(), folder.data(), options.data(), static_cast<char*>(nullptr)};
    mountLog.info(" Mount point [", mountPoint, "]");
    if (debug)
        mountLog.info(" DEBUG MODE ENABLED - SINGLE THREADED MODE ");
    mountLog.info(" Mount options =  ", options);
    std::cout << "Mounting. FUSE " << std::endl;
    umask(0);

    char* mounted = nullptr;
    int multithreaded = 0; // set, as the options never ask for a single thread
    fuse* const volume = fuse_setup(static_cast<int>(arguments.size() - 1), arguments.data(), &operations,
                                    sizeof(operations), &mounted, &multithreaded, this);
    if (volume == nullptr)
        return 1;
    const auto loop = std::make_shared<RequestLoop>(volume);
    if (fuse_start_cleanup_thread(volume) != 0) {
        fuse_teardown(volume, mounted);
        return 1;
    }
    {
        const std::lock_guard lock(mutex);
        session = volume;
        requests = loop;
    }
    {
        const PeriodicTask watcher(kWatchPeriod, kWatchPeriod, [this] { endLoopIfDue(); });
        loop->run();
    }
    // The volume answers nothing any more, whether or not requests are still at work.
    HVFuse::instance().setMounted(false);
    const bool answeredAll = loop->finish(kAnswerPatience);
    {
        const std::lock_guard lock(mutex);
        session = nullptr;
        requests.reset();
    }
    fuse_stop_cleanup_thread(volume);
    if (answeredAll)
        fuse_teardown(volume, mounted);
    else
        abandon(*loop, volume, mounted);
    return 0;
}

/// Lets go of a volume whose requests are still being answered, so that a hung server can't hold up the next mount:
/// hangs up on the kernel, whose waiting programs then get an error, and takes the volume off its folder. The requests
/// make no change after that, their answers go nowhere, and the last of them frees libfuse's session.
void FuseThread::abandon(RequestLoop& loop, fuse* volume, char* mounted) const
{
    mountLog.error(" Requests are still being answered; the volume is let go without them");
    loop.abandon(); // before their programs hear of the failure
    fuse_remove_signal_handlers(fuse_get_session(volume));
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(nowhere, loop.device()); // a new device or file can't take the number while answers still go to it
    ::close(nowhere);
    unmountByForce();
    std::free(mounted);
    loop.whenIdle([volume] { fuse_destroy(volume); });
}

/// Ends the serving once libfuse's session has exited: when the kernel hangs up, by a terminate signal on any thread,
/// which only marks the session, or here on an unmount. The kernel does not hang up on a busy volume that Linux has
/// detached.
void FuseThread::endLoopIfDue()
{
    const std::lock_guard lock(mutex);
    if (session == nullptr)
        return;
    if (stopRequested)
        fuse_exit(session);
    requests->wake();
}

void* FuseThread::hv_init(fuse_conn_info* connection)
{
    // The open then carries O_TRUNC and empties the file itself. Without it the kernel opens the file as it is and
    // truncates it afterwards, and an open that may read would fetch the content that it is about to throw away: the
    // server's current one, which the upload would then take for what the user replaced.
    if ((connection->capable & FUSE_CAP_ATOMIC_O_TRUNC) != 0)
        connection->want |= FUSE_CAP_ATOMIC_O_TRUNC;
    const fuse_context* context = fuse_get_context();
    auto* self = static_cast<FuseThread*>(context->private_data);
    HVFuse::instance().setMounted(true);
    self->setState(State::Serving);
    return self;
}

void FuseThread::unmountByForce() const
{
    mountLog.info("umount -f ", mountPoint);
    platform::forceUnmount(mountPoint, kUnmountPatience);
}

void FuseThread::setState(State reached)
{
    const std::lock_guard lock(mutex);
    state = reached;
    stateChanged.notify_all();
}

} // namespace Havena

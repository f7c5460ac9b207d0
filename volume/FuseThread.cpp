#include "volume/FuseThread.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/PeriodicTask.h"
#include "platform/Launch.h"
#include "platform/Mount.h"
#include "volume/FuseCallbacks.h"
#include "volume/HVFuse.h"

#include <array>
#include <csignal>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <iostream>
#include <sys/stat.h>
#include <thread>

namespace Havena {
namespace {

using namespace std::chrono_literals;

/// Long enough for a user to answer the system's question about the kernel extension.
constexpr auto kMountPatience = 60s;
constexpr auto kUnmountPatience = 10s;
constexpr auto kStopRound = 10s;
constexpr auto kWatchPeriod = 100ms;
constexpr auto kMountPollPeriod = 10ms;

/// Ignored by default, so catching it changes nothing for anyone else.
constexpr int kWakeSignal = SIGURG;

/// Makes the wake signal interrupt a wait of the calling thread.
void acceptWakeSignal()
{
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigaction(kWakeSignal, &action, nullptr);

    sigset_t wakeSignal;
    sigemptyset(&wakeSignal);
    sigaddset(&wakeSignal, kWakeSignal);
    pthread_sigmask(SIG_UNBLOCK, &wakeSignal, nullptr);
}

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
    operations.destroy = hv_destroy;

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

    acceptWakeSignal();
    loopThread = pthread_self();
    const PeriodicTask watcher(kWatchPeriod, kWatchPeriod, [this] { endLoopIfDue(); });
    return fuse_main_real(arguments.size() - 1, arguments.data(), &operations, sizeof(operations), this);
}

/// libfuse's loop sleeps until the kernel hangs up or a signal interrupts that very thread. Neither happens when a
/// busy volume is detached on Linux, or when the terminate signal was handled on another thread.
void FuseThread::endLoopIfDue()
{
    const std::lock_guard lock(mutex);
    if (session == nullptr || loopWoken)
        return;
    if (stopRequested)
        fuse_exit(session);
    // Only once: a second signal could interrupt libfuse's own clean-up.
    if (fuse_session_exited(fuse_get_session(session)) != 0)
        loopWoken = pthread_kill(loopThread, kWakeSignal) == 0;
}

void* FuseThread::hv_init(fuse_conn_info* /*connection*/)
{
    const fuse_context* context = fuse_get_context();
    auto* self = static_cast<FuseThread*>(context->private_data);
    {
        const std::lock_guard lock(self->mutex);
        self->session = context->fuse;
    }
    HVFuse::instance().setMounted(true);
    self->setState(State::Serving);
    return self;
}

void FuseThread::hv_destroy(void* self)
{
    auto* thread = static_cast<FuseThread*>(self);
    const std::lock_guard lock(thread->mutex);
    thread->session = nullptr;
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

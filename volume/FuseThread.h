#pragma once

#include "core/Record.h"
#include "shared/connector/HVActivity"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

struct fuse;
struct fuse_conn_info;

namespace Havena {

class RequestLoop;

/// One mount: the thread that mounts the volume and serves the kernel's requests until the volume is unmounted, by
/// stopActivity() or from outside (an eject, a terminate signal). Each mount takes a new object.
class FuseThread {
public:
    /// Record 0 gives the volume its name. `traceRequests` makes libfuse trace every request on standard error.
    FuseThread(const HVRecordList& records, std::string folder, bool traceRequests);

    /// Unmounts what is still mounted, and joins the thread.
    ~FuseThread();

    /// Starts the thread and waits for the outcome: true once the volume is mounted and serving.
    bool mount();

    /// Unmounts by force and waits until libfuse has let go: afterwards no request of this mount is served, not even
    /// on a file that is still open. Requests that are still being answered after a few seconds are answered to
    /// nobody, and their programs get an error.
    void stopActivity();

    /// The profile, "@" and the server's address without its scheme.
    static std::string buildVolumeName(const HVRecordList& records);

private:
    enum class State { Mounting, Serving, Finished };

    static void* hv_init(fuse_conn_info* connection);

    void run();
    int serve();
    void abandon(RequestLoop& loop, fuse* volume, char* mounted) const;
    void unmountByForce() const;
    void endLoopIfDue();
    void setState(State reached);

    const std::string mountPoint;
    const std::string volumeName;
    const bool debug;

    std::mutex mutex;
    std::condition_variable stateChanged;
    State state = State::Mounting;         // guarded by mutex
    fuse* session = nullptr;               // guarded by mutex; set while the requests are served
    std::shared_ptr<RequestLoop> requests; // guarded by mutex; the same
    bool stopRequested = false;            // guarded by mutex

    HVActivity<FuseThread> activity{*this, &FuseThread::run}; // last, so that the thread ends before the rest
};

} // namespace Havena

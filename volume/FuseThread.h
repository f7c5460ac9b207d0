#pragma once

#include "core/Record.h"
#include "shared/connector/HVActivity"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <string>

struct fuse;
struct fuse_conn_info;

namespace Havena {

/// One mount: the thread that mounts the volume and runs libfuse's loop until the volume is unmounted, by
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
    /// on a file that is still open.
    void stopActivity();

    /// The profile, "@" and the server's address without its scheme.
    static std::string buildVolumeName(const HVRecordList& records);

private:
    enum class State { Mounting, Serving, Finished };

    static void* hv_init(fuse_conn_info* connection);
    static void hv_destroy(void* self);

    void run();
    int serve();
    void unmountByForce() const;
    void endLoopIfDue();
    void setState(State reached);

    const std::string mountPoint;
    const std::string volumeName;
    const bool debug;

    std::mutex mutex;
    std::condition_variable stateChanged;
    State state = State::Mounting; // guarded by mutex
    fuse* session = nullptr;       // guarded by mutex; set while libfuse's session exists
    bool stopRequested = false;    // guarded by mutex
    bool loopWoken = false;        // guarded by mutex
    pthread_t loopThread{};        // written before anything that reads it is started

    HVActivity<FuseThread> activity{*this, &FuseThread::run}; // last, so that the thread ends before the rest
};

} // namespace Havena

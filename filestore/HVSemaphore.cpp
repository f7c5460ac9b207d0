#include "filestore/HVSemaphore.h"

namespace Havena {

HVSemaphore::Slot HVSemaphore::acquire()
{
    std::unique_lock lock(mutex);
    cond.wait(lock, [this] { return aborted || count > 0; });
    if (aborted)
        return nullptr;
    --count;
    return Slot(this);
}

HVSemaphore::Slot HVSemaphore::tryAcquire()
{
    const std::lock_guard lock(mutex);
    if (count == 0)
        return nullptr;
    --count;
    return Slot(this);
}

void HVSemaphore::release()
{
    const std::lock_guard lock(mutex);
    ++count;
    cond.notify_one();
}

void HVSemaphore::abort()
{
    const std::lock_guard lock(mutex);
    aborted = true;
    cond.notify_all();
}

void HVSemaphore::resume()
{
    const std::lock_guard lock(mutex);
    aborted = false;
}

} // namespace Havena

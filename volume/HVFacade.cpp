/*
 * Calls that name a path test `aborted` and pass straight on to HVFS, while calls on an open file
 * first have find() turn their number into a handle. open and createFile go the other way:
 * remember() puts the new handle into the table and answers its number. handleMutex covers the
 * table and the counter, and is let go before HVFS is called, so a slow transfer doesn't hold up
 * calls on other files. `aborted` is tested on the way in, so an operation already past the test
 * runs on after abort().
 */
#include "volume/HVFacade.h"

#include "core/AbandonedAnswer.h"
#include "core/Activities.h"
#include "core/HVNotifier.h"
#include "core/Log.h"

#include <utility>

namespace Havena {
namespace {

constexpr auto kRefused = std::errc::permission_denied;
constexpr std::chrono::seconds kHighLatency{5};

template <typename Operation>
auto timed(const char* tag, const std::string& path, Operation operation)
{
    const auto start = Clock::now();
    auto result = operation();
    // The comparison below is strict: 5.0 s gives just the trace line, 5.1 s the warning too. An
    // operation that throws leaves neither.
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    logTrace(tag, path, " Elapsed time = ", elapsed.count(), "s");
    if (elapsed > kHighLatency)
        logWarning(tag, " High latency ", path);
    return result;
}

} // namespace

HVFacade& HVFacade::instance()
{
    static auto& facade = *new HVFacade; // never destroyed: libfuse's threads may outlast a forced exit
    return facade;
}

void HVFacade::initialize()
{
    logInfo(__func__);
    const std::lock_guard lock(handleMutex);
    // nextNumber runs on instead of starting again at 0, so a late call with a number from an
    // earlier mount finds nothing, rather than a file of the new one.
    handles.clear();
    aborted = false;
}

void HVFacade::abort()
{
    logInfo(__func__);
    // The table is left alone, so release() can still take entries out of it.
    aborted = true;
}

OutPayload<HandleNumber> HVFacade::remember(OutPayload<OpenFilePtr> handle)
{
    if (!handle)
        return handle.status;
    // Its program has been told that the open failed, and will never close it.
    if (isAnswerAbandoned()) {
        HVFS::release(*handle.value);
        return std::errc::io_error;
    }
    const std::lock_guard lock(handleMutex);
    handles.emplace(nextNumber, std::move(handle.value));
    // Filed and counted up under one lock, so no two handles share a number. The first is 0, which
    // therefore can't stand for "no handle".
    return nextNumber++;
}

OpenFilePtr HVFacade::find(HandleNumber number)
{
    const std::lock_guard lock(handleMutex);
    const auto found = handles.find(number);
    // The pointer is copied under the lock, so the caller's copy stays when a release() empties
    // the entry meanwhile. Callers can't tell an unknown number from an aborted facade.
    return aborted || found == handles.end() ? nullptr : found->second;
}

OutPayload<std::vector<std::string>> HVFacade::list(const std::string& path, bool refresh)
{
    return aborted ? std::errc::no_such_file_or_directory : HVFS::list(path, refresh);
}

OutPayload<ItemInfo> HVFacade::stat(const std::string& path)
{
    return aborted ? std::errc::no_such_file_or_directory : HVFS::stat(path);
}

OutPayload<ItemInfo> HVFacade::stat(HandleNumber number)
{
    const auto handle = find(number);
    if (!handle)
        return std::errc::io_error;
    return HVFS::stat(*handle);
}

std::optional<int> HVFacade::onCachedCopy(const std::string& path, const CacheAction& action)
{
    // While aborted the answer is the same as for an item without a cached copy, and the action
    // isn't run.
    return aborted ? std::nullopt : HVFS::onCachedCopy(path, action);
}

OutPayload<HandleNumber> HVFacade::open(const std::string& path, const OpenOptions& options)
{
    return aborted ? kRefused : remember(HVFS::open(path, options));
}

OutPayload<std::size_t> HVFacade::read(HandleNumber number, const std::string& path, std::span<char> buffer,
                                       std::int64_t offset)
{
    const auto handle = find(number);
    return handle ? HVFS::read(*handle, path, buffer, offset) : std::errc::io_error;
}

std::errc HVFacade::write(HandleNumber number, const std::string& path, std::span<const char> data, std::int64_t offset)
{
    const auto handle = find(number);
    return handle ? HVFS::write(*handle, path, data, offset) : kRefused;
}

std::errc HVFacade::setSize(const std::string& path, std::int64_t size)
{
    return aborted ? kRefused : HVFS::setSize(path, size);
}

void HVFacade::flush(HandleNumber number)
{
    if (const auto handle = find(number))
        HVFS::flush(*handle);
}

void HVFacade::release(HandleNumber number)
{
    std::unique_lock lock(handleMutex);
    // Taking the entry out makes a second release of the same number do nothing.
    const auto entry = handles.extract(number);
    lock.unlock();
    // While the services are down the file stays counted as open, and is rescued as such.
    if (entry && !aborted)
        HVFS::release(*entry.mapped());
}

void HVFacade::releaseAll()
{
    std::unique_lock lock(handleMutex);
    // The whole table is taken in one step, so a release() that comes late finds no entry and no
    // handle is released twice.
    auto orphans = std::exchange(handles, {});
    lock.unlock();
    logInfo(__func__, orphans.size(), " handles");
    if (!aborted) {
        for (const auto& [number, handle] : orphans)
            HVFS::release(*handle);
    }
}

OutPayload<HandleNumber> HVFacade::createFile(const std::string& path)
{
    return aborted ? kRefused : remember(timed("create", path, [&] { return HVFS::createFile(path); }));
}

std::errc HVFacade::createFolder(const std::string& path)
{
    return aborted ? kRefused : timed("create", path, [&] { return HVFS::createFolder(path); });
}

std::errc HVFacade::rename(const std::string& from, const std::string& to)
{
    // `__func__` has to stand outside the lambda, inside which it would no longer read "rename".
    // The activity is entered before the rename is tried, so it is there even when HVFS refuses.
    return aborted ? kRefused : timed(__func__, from, [&] {
        HVNotifier::instance().addActivity(formatActivity("Act15", {from, to}));
        return HVFS::rename(from, to);
    });
}

std::errc HVFacade::deleteFile(const std::string& path, ItemKind kind)
{
    return aborted ? kRefused : timed(__func__, path, [&] {
        HVNotifier::instance().addActivity(formatActivity("Act28", {path}));
        return HVFS::deleteFile(path, kind);
    });
}

} // namespace Havena

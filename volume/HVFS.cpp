#include "volume/HVFS.h"

#include "core/Log.h"
#include "filestore/HVJournal.h"
#include "filestore/HVPreCacher.h"
#include "filestore/HVRemoteFS.h"

#include <filesystem>

namespace Havena {
namespace {

/// Gives a folder that is being viewed a place for its attributes.
void mirrorInCache(const std::string& path)
{
    auto& cache = HVLocalFS::instance();
    try {
        const std::lock_guard names(namesMutex);
        cache.createFolder(path == "/" ? "" : path);
    } catch (const std::exception& error) {
        logError("hv_readdir", " Failed creating folder ", cache.cachePathOf(path), " with [", error.what(), "]");
    }
}

OutPayload<EntryPtr> findFile(const std::string& path)
{
    auto found = HVRemoteFS::instance().findNode(path);
    if (found && found.value->isDir)
        return std::errc::is_a_directory;
    return found;
}

/// Another handle of a file that is open for writing, whose locks and download have been seen to.
OpenFilePtr joinWriters(const EntryPtr& file)
{
    const ModelLock lock;
    return file->cache.writeHandles > 0 ? HVLocalFS::openUnchecked(file, lock) : nullptr;
}

} // namespace

OutPayload<std::vector<std::string>> HVFS::list(const std::string& path, bool refresh)
{
    HVPreCacher::instance().noteUserActivity();
    const auto folder = HVRemoteFS::instance().getChildren(path, refresh);
    if (!folder)
        return folder.status;
    mirrorInCache(path);

    std::vector<std::string> names;
    const ModelLock lock;
    names.reserve(folder.value->children().size());
    for (const auto& [name, child] : folder.value->children())
        names.push_back(name);
    return names;
}

OutPayload<ItemInfo> HVFS::stat(const std::string& path)
{
    const auto found = HVRemoteFS::instance().findNode(path);
    if (!found)
        return found.status;
    return stat(OpenFile{.file = found.value});
}

ItemInfo HVFS::stat(const OpenFile& handle)
{
    const auto& node = *handle.file;
    ModelLock lock;
    HVLocalFS::waitWhileBusy(node, lock);
    return ItemInfo{node.isDir, node.size, node.modifiedTime};
}

OutPayload<OpenFilePtr> HVFS::open(const std::string& path, const OpenOptions& options)
{
    const auto file = findFile(path);
    if (!file)
        return file.status;
    auto& cache = HVLocalFS::instance();
    auto handle = cache.openFile(file.value, path, options);
    if (!handle || !options.empties)
        return handle;
    HVJournal::instance().noteActivity();
    // The program is told that the open failed, and will never close the handle.
    try {
        const auto status = cache.setSize(*handle.value, path, 0);
        if (status == kSuccess)
            return handle;
        release(*handle.value);
        return status;
    } catch (...) {
        release(*handle.value);
        throw;
    }
}

OutPayload<std::size_t> HVFS::read(const OpenFile& handle, const std::string& path, std::span<char> buffer,
                                   std::int64_t offset)
{
    return HVLocalFS::instance().readFile(handle, path, buffer, offset);
}

std::errc HVFS::write(const OpenFile& handle, const std::string& path, std::span<const char> data, std::int64_t offset)
{
    HVJournal::instance().noteActivity();
    return HVLocalFS::instance().writeFile(handle, path, data, offset);
}

std::errc HVFS::setSize(const std::string& path, std::int64_t size)
{
    HVJournal::instance().noteActivity();
    const auto file = findFile(path);
    if (!file)
        return file.status;

    auto& cache = HVLocalFS::instance();
    OutPayload<OpenFilePtr> handle = joinWriters(file.value);
    if (!handle.value)
        handle = cache.openFile(file.value, path, {.forWriting = true, .empties = size == 0});
    if (!handle)
        return handle.status;
    const std::shared_ptr<OpenFile> closer(handle.value.get(), [](OpenFile* opened) { release(*opened); });
    return cache.setSize(*handle.value, path, size);
}

void HVFS::flush(const OpenFile& handle)
{
    // The kernel flushes at every close of a descriptor, also of a dup or in a child that ends: only the release tells
    // that the content is closed.
    auto& file = *handle.file;
    if (!handle.options.forWriting || !underModelLock([&] { return file.cache.awaitsQueueing; }))
        return;
    const std::lock_guard content(file.contentMutex);
    HVLocalFS::instance().linkToRecovered(file);
}

void HVFS::release(OpenFile& handle)
{
    auto& file = *handle.file;
    const auto& cache = file.cache;
    const auto needsCopy = [&] {
        // A recovered link must become a copy, even if the content is not new.
        const auto& recovery = cache.recovery.get();
        const bool isLinked = !recovery.recoveredPath.empty() && recovery.recoveredVersion != cache.version;
        return cache.awaitsQueueing || isLinked;
    };

    // A reader's close waits for nobody.
    std::unique_lock content(file.contentMutex, std::defer_lock);
    ModelLock lock;
    if (handle.options.forWriting || needsCopy()) {
        lock.unlock();
        content.lock();
        lock.lock();
    }
    if (!HVLocalFS::closeFile(handle, lock) || !needsCopy())
        return;

    // Queued before it is copied, so that the journal is never idle while a closed file is unsent.
    if (cache.awaitsQueueing) {
        HVJournal::instance().addJournalEntry(
            lock, [&](JournalQueue& queue) { queue.addWrite(handle.file, std::move(handle.lock)); });
    }
    lock.unlock();
    HVLocalFS::instance().saveToRecovered(file);
}

std::optional<int> HVFS::onCachedCopy(const std::string& path, const CacheAction& action)
{
    const std::lock_guard names(namesMutex);
    const bool mayHaveCopy = underModelLock([&](const ModelLock& lock) {
        const auto node = HVRemoteFS::instance().lookupNode(path, lock);
        return node && (node->isDir || node->cache.complete);
    });
    const auto copy = HVLocalFS::instance().cachePathOf(path);
    std::error_code ignored;
    if (!mayHaveCopy || !std::filesystem::exists(copy, ignored))
        return std::nullopt;
    return action(copy);
}

} // namespace Havena

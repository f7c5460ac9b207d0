#include "volume/FuseCallbacks.h"

#include "core/Activities.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "filestore/RecentPaths.h"
#include "settings/Config.h"
#include "volume/FuseAttributes.h"
#include "volume/HVFacade.h"
#include "volume/QuickLook.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <thread>

namespace Havena {
namespace {

constexpr mode_t kPermissions = 0755;
/// Not an error number: libfuse turns it into an error that Finder does not show.
constexpr int kRefusedThumbnailer = 1;

int answer(std::errc status)
{
    return -static_cast<int>(status);
}

/// The hidden names that undoHidingOnFailure() has taken back. Until the kernel looks the real name up again it asks by
/// the hidden one; ESTALE makes it do so at once, where ENOENT would tell the user that the file is gone.
RecentPaths& withdrawnHiddenNames()
{
    static auto& names = *new RecentPaths(std::chrono::minutes(1)); // libfuse's workers may outlive the statics
    return names;
}

/// Runs a callback on its path in normal form C. No exception reaches libfuse: one is logged and answered with
/// `onFailure`, unless it says that the cache's disk is full.
template <typename Callback>
int serve(const char* tag, const char* rawPath, Callback callback, int onFailure = -EACCES)
{
    try {
        const auto path = toNfc(rawPath);
        const int result = path ? callback(*path) : -EILSEQ;
        return result == -ENOENT && withdrawnHiddenNames().contains(*path) ? -ESTALE : result;
    } catch (const std::exception& error) {
        logError(tag, " Exception [", error.what(), "] ", rawPath);
        const auto* const systemError = dynamic_cast<const std::system_error*>(&error);
        const int number = systemError != nullptr ? systemError->code().value() : 0;
        return number == ENOSPC || number == EDQUOT || number == ENAMETOOLONG ? -number : onFailure;
    }
}

template <typename... Pieces>
int logIfFailed(const char* tag, std::errc status, const Pieces&... pieces)
{
    if (status != kSuccess)
        logError(tag, pieces...);
    return answer(status == std::errc::no_lock_available ? std::errc::permission_denied : status);
}

/// Runs a creation, and tells the user when it fails, whether by its answer or by an exception.
template <typename Creation>
int reportIfNotCreated(const char* tag, const char* rawPath, const char* activity, const char* logText,
                       Creation creation)
{
    const int result = serve(tag, rawPath, [&](const std::string& /*path*/) { return answer(creation()); });
    if (result != 0) {
        logError(tag, logText, rawPath);
        HVNotifier::instance().postNotification(formatActivity(activity, {rawPath}));
    }
    return result;
}

// Looking things up

void fillAttributes(const ItemInfo& item, struct stat* attributes)
{
    static const auto owner = getuid();
    static const auto group = getgid();
    attributes->st_uid = owner;
    attributes->st_gid = group;
    attributes->st_mode = (item.isDir ? S_IFDIR : S_IFREG) | kPermissions;
    attributes->st_nlink = item.isDir ? 2 : 1;
    attributes->st_size = item.isDir ? 0 : item.size;
    // With no blocks, archivers take a file for one long hole and never read it.
    attributes->st_blocks = (attributes->st_size + S_BLKSIZE - 1) / S_BLKSIZE;
    attributes->st_mtime = item.modifiedTime;
}

int hv_getattr(const char* rawPath, struct stat* attributes)
{
    const auto callback = [&](const std::string& path) {
        if (preventQuickViewAccess(fuse_get_context()))
            return kRefusedThumbnailer;
        if (path == "/") {
            attributes->st_mode = S_IFDIR | kPermissions;
            attributes->st_mtime = std::time(nullptr);
            return 0;
        }
        const auto item = HVFacade::instance().stat(path);
        if (!item) {
            // Applications look for many names that don't exist, so this is only for a log that is to show everything.
            if (NamedLog::isEnabled(LogLevel::Debug))
                HVUtil::printFolderContentData(path, {});
            return answer(item.status);
        }
        fillAttributes(item.value, attributes);
        return 0;
    };
    return serve(__func__, rawPath, callback);
}

/// An open file has the attributes of its item, whatever its name is now. libfuse may still go by a hidden name that
/// has been taken back.
int hv_fgetattr(const char* rawPath, struct stat* attributes, fuse_file_info* info)
{
    if (preventQuickViewAccess(fuse_get_context()))
        return kRefusedThumbnailer;
    const auto item = HVFacade::instance().stat(info->fh);
    if (!item)
        return hv_getattr(rawPath, attributes);
    fillAttributes(item.value, attributes);
    return 0;
}

int hv_readdir(const char* rawPath, void* buffer, fuse_fill_dir_t filler, off_t /*offset*/, fuse_file_info* /*info*/)
{
    return serve(__func__, rawPath, [&](const std::string& path) {
        const auto add = [&](const std::string& name) { return filler(buffer, name.c_str(), nullptr, 0) == 0; };
        const auto names = HVFacade::instance().list(path, true);
        if (!names)
            return answer(names.status);
        return add(".") && add("..") && std::all_of(names.value.begin(), names.value.end(), add) ? 0 : -ENOMEM;
    });
}

int hv_statfs(const char* rawPath, struct statvfs* figures)
{
    return serve(__func__, rawPath, [&](const std::string& /*path*/) {
        return statvfs(HVLocalFS::instance().getCacheRoot().c_str(), figures) == 0 ? 0 : -errno;
    });
}

int doNothing(const char* /*path*/, fuse_file_info* /*info*/)
{
    return 0;
}

// File data

LockMode lockModeFor(const std::string& path, bool forWriting)
{
    if (!isOfficeDocument(path) || !isLockOnUpdateEnabled())
        return LockMode::None;
    logInfo("hv_open",
            forWriting ? "Doing office file locking (write)" : "Continuing office file locking if locked (read)");
    return forWriting ? LockMode::Take : LockMode::ShareIfHeld;
}

int hv_open(const char* rawPath, fuse_file_info* info)
{
    return serve(__func__, rawPath, [&](const std::string& path) {
        if (preventQuickViewAccess(fuse_get_context()))
            return kRefusedThumbnailer;
        const int access = info->flags & O_ACCMODE;
        const bool empties = (info->flags & O_TRUNC) != 0; // the kernel leaves it to the open
        const bool forWriting = access != O_RDONLY || empties;
        const bool appends = (info->flags & O_APPEND) != 0;
        const auto handle = HVFacade::instance().open(path, {.forWriting = forWriting,
                                                             .appends = appends,
                                                             .lockMode = lockModeFor(path, forWriting),
                                                             .needsContent = access != O_WRONLY || appends,
                                                             .empties = empties});
        info->fh = handle.value;
        logTrace("hv_open", "Open Name =", path, " Flags=", info->flags, " - ",
                 forWriting ? (access == O_WRONLY ? "O_WRONLY" : "O_RDWR") : "", " fh=", info->fh);
        const bool isLocked = handle.status == std::errc::no_lock_available;
        return logIfFailed("hv_open", handle.status, "Failed to open file ", isLocked ? "because of lock " : "", path);
    });
}

int hv_create(const char* rawPath, mode_t /*mode*/, fuse_file_info* info)
{
    return serve(__func__, rawPath, [&](const std::string& path) {
        if (!HVUtil::isRenamePathCorrect(path))
            return logIfFailed("hv_create", std::errc::permission_denied, "Error on creating file.");
        return reportIfNotCreated("hv_create", rawPath, "Act114", " Failed creating file :", [&] {
            const auto handle = HVFacade::instance().createFile(path);
            info->fh = handle.value;
            if (handle)
                logTrace("hv_create", "Create Name =", path, " Flag = ", info->flags, " fh=", info->fh);
            return handle.status;
        });
    });
}

int hv_read(const char* rawPath, char* buffer, size_t size, off_t offset, fuse_file_info* info)
{
    const auto callback = [&](const std::string& path) {
        const auto count = HVFacade::instance().read(info->fh, path, {buffer, size}, offset);
        if (!count)
            return logIfFailed("hv_read", count.status, "File ", path, " fh ", info->fh, " read failed!");
        logTrace("hv_read", "Read : ", count.value, " fh: ", info->fh);
        return static_cast<int>(count.value);
    };
    return serve(__func__, rawPath, callback, -EIO);
}

int hv_write(const char* rawPath, const char* data, size_t size, off_t offset, fuse_file_info* info)
{
    return serve(__func__, rawPath, [&](const std::string& path) {
        const auto status = HVFacade::instance().write(info->fh, path, {data, size}, offset);
        if (status == kSuccess)
            return static_cast<int>(size);
        return logIfFailed("hv_write", status, "File ", path, " fh ", info->fh, " write failed!");
    });
}

int hv_ftruncate(const char* rawPath, off_t size, fuse_file_info* /*info*/)
{
    return hv_truncate(rawPath, size);
}

int hv_flush(const char* rawPath, fuse_file_info* info)
{
    return serve(__func__, rawPath, [&](const std::string& /*path*/) {
        HVFacade::instance().flush(info->fh);
        return 0;
    });
}

int hv_fsync(const char* rawPath, int /*dataOnly*/, fuse_file_info* info)
{
    return serve(__func__, rawPath, [&](const std::string& /*path*/) {
        HVFacade::instance().flush(info->fh);
        return 0;
    });
}

int hv_release(const char* rawPath, fuse_file_info* info)
{
    // The handle must go even when libfuse has no path for it.
    return serve(__func__, "", [&](const std::string& /*path*/) {
        logTrace("hv_release", "Releasing ", rawPath != nullptr ? rawPath : "", " fh=", info->fh,
                 " flock_release=", static_cast<int>(info->flock_release));
        HVFacade::instance().release(info->fh);
        return 0;
    });
}

// Names

int hv_mkdir(const char* rawPath, mode_t /*mode*/)
{
    return serve(__func__, rawPath, [&](const std::string& path) {
        if (!HVUtil::isRenamePathCorrect(path))
            return logIfFailed("hv_mkdir", std::errc::permission_denied, "Error on creating directory.");
        return reportIfNotCreated("hv_mkdir", rawPath, "Act113",
                                  " Failed creating folder :", [&] { return HVFacade::instance().createFolder(path); });
    });
}

/// The kernel asks to remove a name as what it took it for when it last looked. When the name has come to stand for an
/// item of the other kind since, ESTALE makes it look again, and then answer for itself with what it finds.
int removal(const char* tag, const std::string& path, ItemKind kind, const char* logText)
{
    const auto status = HVFacade::instance().deleteFile(path, kind);
    const bool isStale = status == std::errc::is_a_directory || status == std::errc::not_a_directory;
    return isStale ? -ESTALE : logIfFailed(tag, status, logText);
}

int hv_unlink(const char* rawPath)
{
    return serve(__func__, rawPath, [](const std::string& path) {
        return removal("hv_unlink", path, ItemKind::File, "Error deleting file");
    });
}

int hv_rmdir(const char* rawPath)
{
    return serve(__func__, rawPath, [](const std::string& path) {
        logInfo("hv_rmdir", path);
        return removal("hv_rmdir", path, ItemKind::Folder, "Error deleting folder");
    });
}

/// To rename onto a file that is open, libfuse first hides that file, on the same thread and just before. If the rename
/// then fails, it leaves the file hidden, which is to say deleted.
///
/// libfuse's own table keeps the hidden name even so, while the kernel goes on taking the real name for that file until
/// its entry lapses, a second after the lookup that came just before the rename. A rename of the name onto itself
/// meanwhile reaches libfuse as one between two names it holds for one node, and libfuse then waits for itself for
/// ever. So the failure is answered only once the kernel will look the name up again.
void undoHidingOnFailure(const std::string& from, const std::string& to, std::errc status, Clock::time_point start)
{
    constexpr std::chrono::seconds kSameRequest{1};
    constexpr auto kKernelEntryLapses = std::chrono::milliseconds(1100); // libfuse's entry_timeout, and a margin
    thread_local struct {
        std::string from;
        std::string to;
        Clock::time_point end;
    } previous;

    const bool followsHiding = previous.from == to && isHiddenName(splitPath(previous.to).name);
    if (status != kSuccess && followsHiding && start - previous.end < kSameRequest) {
        withdrawnHiddenNames().add(previous.to);
        HVFacade::instance().rename(previous.to, to);
        std::this_thread::sleep_until(start + kKernelEntryLapses);
    }
    previous = {status == kSuccess ? from : "", to, Clock::now()};
}

int hv_rename(const char* rawFrom, const char* rawTo)
{
    return serve(__func__, rawFrom, [&](const std::string& from) {
        return serve("hv_rename", rawTo, [&](const std::string& to) {
            const auto start = Clock::now();
            const auto status =
                HVUtil::isRenamePathCorrect(to) ? HVFacade::instance().rename(from, to) : std::errc::permission_denied;
            undoHidingOnFailure(from, to, status, start);
            return logIfFailed("hv_rename", status, "Error renaming file");
        });
    });
}

int hv_symlink(const char* content, const char* rawPath)
{
    logError(__func__, "LINKING IS NOT SUPPORTED IN THIS VOLUME ", content, " --> ", rawPath);
    return -ENOTSUP;
}

int hv_link(const char* existing, const char* rawPath)
{
    logError(__func__, "LINKING IS NOT SUPPORTED IN THIS VOLUME", existing, " --> ", rawPath);
    return -ENOTSUP;
}

int hv_mknod(const char* /*path*/, mode_t /*mode*/, dev_t /*device*/)
{
    return -ENOTSUP;
}

} // namespace

int hv_truncate(const char* rawPath, off_t size)
{
    return serve(__func__, rawPath, [&](const std::string& path) {
        return logIfFailed("hv_truncate", HVFacade::instance().setSize(path, size), "Failed setting size for ", path);
    });
}

int withCachedCopy(const char* rawPath, int whenMissing, const std::function<int(const std::string& cacheFile)>& action)
{
    return serve(__func__, rawPath, [&](const std::string& path) {
        return HVFacade::instance().onCachedCopy(path, action).value_or(whenMissing);
    });
}

bool isOfficeDocument(std::string_view path)
{
    static constexpr std::array kExtensions{"doc", "docx", "xls", "xlsx", "ppt", "pptx"};
    const auto dot = path.rfind('.');
    return dot != std::string_view::npos && std::any_of(kExtensions.begin(), kExtensions.end(), [&](const char* known) {
               return equalsNoCase(path.substr(dot + 1), known);
           });
}

fuse_operations makeFuseOperations()
{
    fuse_operations operations{};
    operations.getattr = hv_getattr;
    operations.fgetattr = hv_fgetattr;
    operations.opendir = doNothing;
    operations.readdir = hv_readdir;
    operations.releasedir = doNothing;
    operations.statfs = hv_statfs;

    operations.open = hv_open;
    operations.create = hv_create;
    operations.read = hv_read;
    operations.write = hv_write;
    operations.truncate = hv_truncate;
    operations.ftruncate = hv_ftruncate;
    operations.flush = hv_flush;
    operations.fsync = hv_fsync;
    operations.release = hv_release;

    operations.mkdir = hv_mkdir;
    operations.unlink = hv_unlink;
    operations.rmdir = hv_rmdir;
    operations.rename = hv_rename;
    operations.symlink = hv_symlink;
    operations.link = hv_link;
    operations.mknod = hv_mknod;

    addAttributeMembers(operations);
    return operations;
}

} // namespace Havena

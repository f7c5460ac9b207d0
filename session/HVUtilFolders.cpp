#include "session/HVUtil.h"

#include "core/Activities.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "platform/Desktop.h"
#include "platform/Files.h"

#include <filesystem>

namespace Havena {
namespace {

namespace fs = std::filesystem;

/// As many as can be read; none of a missing folder.
std::vector<fs::path> entriesOf(const fs::path& folder, std::error_code& error)
{
    std::vector<fs::path> entries;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        entries.push_back(entry->path());
    if (error == std::errc::no_such_file_or_directory)
        error.clear();
    return entries;
}

} // namespace

std::string HVUtil::getCacheFolder(bool reload)
{
    const auto record = settings(reload);
    if (reload)
        folders.fixAccount(record);
    return folders.cacheFolder(record);
}

std::string HVUtil::getRecoveredFolder()
{
    return folders.recoveredFolder(settings(true));
}

std::string HVUtil::getUnsentFolder()
{
    return fs::path(getCacheFolder(false)).replace_filename("Unsent");
}

int HVUtil::getRecoveredItemCount()
{
    std::error_code ignored;
    auto entries = entriesOf(getRecoveredFolder(), ignored);
    std::erase_if(entries, [](const fs::path& entry) { return entry.filename() == RecoveredCopies::kSpareFolder; });
    const auto count = static_cast<int>(entries.size());
    if (count > 0)
        HVNotifier::instance().addActivity(formatActivity("Act67"));
    return count;
}

void HVUtil::tidyRecoveredFolder()
{
    const auto folder = getRecoveredFolder();
    // Spares are never the only copy of anything.
    std::error_code unused;
    if (const auto spares = fs::path(folder) / RecoveredCopies::kSpareFolder; fs::is_directory(spares, unused)) {
        logInfo(__func__, "Removing the spares that a killed daemon left behind");
        fs::remove_all(spares, unused);
    }
    std::error_code error;
    for (fs::recursive_directory_iterator item(folder, error), end; !error && item != end; item.increment(error)) {
        std::error_code ignored;
        if (platform::isScratchCopy(item->path()) && item->is_regular_file(ignored)) {
            logInfo(__func__, "Removing what a copy left behind: ", item->path().string());
            fs::remove(item->path(), ignored);
        }
    }
}

/// The folder itself stays: the user may have chosen one that is a link, or a disk of its own.
void HVUtil::deleteRecoveredFolder()
{
    const auto folder = getRecoveredFolder();
    std::error_code failure;
    for (const auto& entry : entriesOf(folder, failure)) {
        std::error_code error;
        fs::remove_all(entry, error);
        if (error)
            failure = error;
    }
    if (failure)
        logError(__func__, "Folder [", folder, "] remove failed with [", failure.message(), "]");
}

void HVUtil::openRecoveredFolder()
{
    const auto folder = getRecoveredFolder();
    logInfo(__func__, "Opening recovered folder at path: ", folder);
    if (const auto error = platform::revealFolder(folder))
        logError(__func__, "Could not show ", folder, ": ", error.message());
}

} // namespace Havena

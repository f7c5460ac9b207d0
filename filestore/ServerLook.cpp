/*
 * Asks the server what stands at a path and sorts the answer into nothing, known, foreign or
 * unknown by comparing kind and size with what the volume expects. For new files it can answer
 * from one shared listing of their folder instead of a question for each. Those listings live in a
 * map under a mutex of their own, and a second set names the folders being listed, so that threads
 * asking about the same folder wait for one request. Arrivals noted afterwards are added to a
 * listing already held.
 */
#include "filestore/ServerLook.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "session/HVUtil.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace Havena {
namespace {

std::string keyOf(const std::string& path)
{
    return toNfc(path).value_or(path);
}

bool matches(const ServerItem& found, const Sighting& item)
{
    if (found.isDir != item.isDir)
        return false;
    // An expected size of 100 does not match a file of 120 bytes, but -1 matches a file of any
    // size. Folders match by kind alone.
    return found.isDir || item.size < 0 || item.size == found.size;
}

ServerItem askServer(const std::string& serverPath)
{
    HVRecord record;
    ServerItem found{.lookup = HVUtil::instance().getFileInfoWrap(serverPath, record)};
    if (found.lookup != RemoteLookup::Present)
        return found;
    found.isDir = fieldOf(record, kFieldType) == kValueDir;
    // A size that cannot be parsed counts as 0, so it matches only an expected size of 0 or an
    // unknown one.
    found.size = found.isDir ? 0 : parseInteger<std::int64_t>(fieldOf(record, kFieldFullSize)).value_or(0);
    return found;
}

/// A folder with more entries than this is not listed for the sake of a new file: one question costs less.
constexpr std::size_t kSurveyedEntries = 2000;

/// What the last listing of a folder showed, by name in the volume's spelling.
struct Survey {
    Clock::time_point taken; ///< when its request went: it shows nothing older
    std::set<std::string, std::less<>> names{};
};

std::mutex surveysMutex; ///< never held while the model's lock is taken, nor across a request
std::condition_variable surveyTaken;
std::map<std::string, Survey> surveys;        // guarded by surveysMutex; by the folder's server path
std::set<std::string, std::less<>> surveying; // guarded by surveysMutex; the folders being listed now

} // namespace

Look judge(const ServerItem& found, const std::vector<Sighting>& expected)
{
    switch (found.lookup) {
    case RemoteLookup::Unknown:
        return Look::Unknown;
    case RemoteLookup::Absent:
        return Look::Nothing;
    case RemoteLookup::Present:
        break;
    }
    // With nothing expected, whatever is present is foreign.
    const bool isKnown =
        std::any_of(expected.begin(), expected.end(), [&](const auto& item) { return matches(found, item); });
    return isKnown ? Look::Known : Look::Foreign;
}

Sighting sightingOf(const HVFSEntry& node)
{
    if (node.isDir)
        return {.isDir = true};
    return {.size = node.cache.complete ? node.cache.serverSize : node.size};
}

Look lookAt(const std::string& serverPath, const std::vector<Sighting>& expected, ServerItem* seen)
{
    const auto found = askServer(serverPath);
    if (seen != nullptr)
        *seen = found;
    const auto look = judge(found, expected);
    if (look == Look::Foreign)
        logError("lookAt", "CONFLICT: ", serverPath, " is now ", describe(found),
                 " on the server, which the volume never saw there. Leaving it alone");
    return look;
}

bool mayListFor(const HVFSEntry& folder)
{
    // A node without a parent, the root included, is never listed for. The count is of the
    // volume's children, not the server's entries.
    return folder.parent != nullptr && folder.onServer && folder.children().size() <= kSurveyedEntries;
}

std::optional<bool> isFreeByListing(const std::string& serverFolder, const std::string& serverName,
                                    Clock::time_point madeAt)
{
    const auto folderPath = keyOf(serverFolder);
    const auto name = keyOf(serverName);
    std::unique_lock held(surveysMutex);
    surveyTaken.wait(held, [&] { return !surveying.contains(folderPath); });
    // Read after the wait but before the request goes, so the listing is never dated later than
    // what it shows.
    const auto now = Clock::now();
    // For a listing taken at 0 ms, a file made at 500 ms and asked about at 1000 ms gets false
    // even if its name is not listed. From 2000 ms on, the folder is listed afresh.
    if (const auto found = surveys.find(folderPath); found != surveys.end() && now - found->second.taken < kSurveyLife)
        return found->second.taken >= madeAt && !found->second.names.contains(name);
    // Marked under the same lock that found no one listing, so two threads cannot both start. The
    // lock is then dropped, and questions about other folders go on during the request.
    surveying.insert(folderPath);
    held.unlock();

    Survey survey{.taken = now};
    FileList listing;
    try {
        const auto connector = HVUtil::instance().getConnector();
        listing = connector ? connector->getFileList(folderPath) : FileList{};
        for (const auto& record : listing.records)
            survey.names.insert(keyOf(HVFSEntry(record).serverPlace.name));
    } catch (...) {
        // An exception must not leave here: the folder would stay marked, and those waiting for it
        // would never wake.
        listing.succeeded = false;
    }
    held.lock();
    surveying.erase(folderPath);
    // Those woken cannot go on until this function returns and frees the lock, so they find the
    // new listing already stored. After a failure nothing is stored, and the next of them lists
    // the folder itself.
    surveyTaken.notify_all();
    if (!listing)
        return std::nullopt;
    const bool isFree = !survey.names.contains(name);
    surveys.insert_or_assign(folderPath, std::move(survey));
    return isFree;
}

void noteArrival(const std::string& serverPath)
{
    const auto path = keyOf(serverPath);
    // "/a/b.txt" becomes folder "/a" and name "b.txt". Where no listing of the folder is held,
    // nothing is recorded.
    const auto split = path.rfind('/');
    const std::lock_guard held(surveysMutex);
    if (const auto found = surveys.find(path.substr(0, split)); found != surveys.end())
        found->second.names.insert(path.substr(split + 1));
}

void forgetSurveys()
{
    const std::lock_guard held(surveysMutex);
    surveys.clear();
}

std::optional<std::vector<FolderItem>> listAt(const std::string& serverPath)
{
    const auto connector = HVUtil::instance().getConnector();
    const auto listing = connector ? connector->getFileList(serverPath) : FileList{};
    if (!listing)
        return std::nullopt;
    std::vector<FolderItem> items;
    items.reserve(listing.records.size());
    for (const auto& record : listing.records) {
        const HVFSEntry item(record);
        // The separator is stripped first, so that "/a/" and "/a" both give "/a/b.txt". An empty
        // folder gives an empty list, not the empty optional of a failure.
        items.push_back({.name = item.serverPlace.name,
                         .path = concat(removeTrailingSeparator(serverPath), '/', item.serverPlace.name),
                         .found = {.lookup = RemoteLookup::Present, .isDir = item.isDir, .size = item.size}});
    }
    return items;
}

std::string describe(const ServerItem& found)
{
    return found.isDir ? "a folder" : "a file of " + std::to_string(found.size) + " bytes";
}

} // namespace Havena

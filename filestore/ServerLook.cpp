#include "filestore/ServerLook.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "filestore/ServerGate.h"
#include "filestore/ServerPlaces.h"
#include "session/HVUtil.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace Havena {
namespace {

/// The most items that one place remembers: what the last few requests sent there may have left.
constexpr std::size_t kItemsAPlace = 4;

/// What the volume remembers by server path, where no node may stand for it any more. Few: only failed and unanswered
/// requests add to it, one entry a place, and each entry ends once a listing or a later request settles its place, or
/// the folder above it goes. By path, since the folders' nodes may go, and others take their place.
std::map<std::string, std::vector<Sighting>>& remembered() // guarded by modelMutex
{
    static std::map<std::string, std::vector<Sighting>> table;
    return table;
}

std::string keyOf(const std::string& path)
{
    return toNfc(path).value_or(path);
}

void addRemembered(std::vector<Sighting>& items, const std::string& path)
{
    if (const auto found = remembered().find(keyOf(path)); found != remembered().end())
        items.insert(items.end(), found->second.begin(), found->second.end());
}

bool isAtOrBelow(const std::string& path, const std::string& top)
{
    return path == top || (path.starts_with(top) && path[top.size()] == '/');
}

/// Erases the entries at and below the path.
void eraseTree(const std::string& top)
{
    auto& table = remembered();
    for (auto entry = table.lower_bound(top); entry != table.end() && entry->first.starts_with(top);)
        entry = isAtOrBelow(entry->first, top) ? table.erase(entry) : std::next(entry);
}

void addItem(std::vector<Sighting>& items, Sighting item)
{
    std::erase_if(items, [&](const Sighting& known) { return known.isDir == item.isDir && known.size == item.size; });
    if (items.size() == kItemsAPlace)
        items.erase(items.begin());
    items.push_back(item);
}

std::string keyOfPath(const Place& place, const ModelLock& lock)
{
    return keyOf(serverPathOf(place, lock));
}

bool matches(const ServerItem& found, const Sighting& item)
{
    if (found.isDir != item.isDir)
        return false;
    return found.isDir || item.size < 0 || item.size == found.size;
}

ServerItem askServer(const std::string& serverPath)
{
    HVRecord record;
    ServerItem found{.lookup = HVUtil::instance().getFileInfoWrap(serverPath, record)};
    if (found.lookup != RemoteLookup::Present)
        return found;
    found.isDir = fieldOf(record, kFieldType) == kValueDir;
    found.size = found.isDir ? 0 : parseInteger<std::int64_t>(fieldOf(record, kFieldFullSize)).value_or(0);
    return found;
}

/// A listing of a folder loses its word after this: another client's item that came since makes the server refuse.
constexpr std::chrono::seconds kSurveyLife{20};
/// A folder with more entries than this is not listed for the sake of a new file: one question costs less.
constexpr std::size_t kSurveyedEntries = 2000;

/// What the last listing of a folder showed, by name in the volume's spelling.
struct Survey {
    std::chrono::steady_clock::time_point taken;
    std::set<std::string, std::less<>> names{};
};

std::mutex surveysMutex; ///< never held while the model's lock is taken, nor across a request
std::condition_variable surveyTaken;
std::map<std::string, Survey> surveys;        // guarded by surveysMutex; by the folder's server path
std::set<std::string, std::less<>> surveying; // guarded by surveysMutex; the folders being listed now

/// Whether a listing of the folder, taken recently or now, shows nothing under the name. Nothing when the server could
/// not list it. The uploads into a folder that is being listed wait for that listing.
std::optional<bool> isFreeBySurvey(const std::string& folderPath, const std::string& name)
{
    std::unique_lock held(surveysMutex);
    surveyTaken.wait(held, [&] { return !surveying.contains(folderPath); });
    const auto now = std::chrono::steady_clock::now();
    if (const auto found = surveys.find(folderPath); found != surveys.end() && now - found->second.taken < kSurveyLife)
        return !found->second.names.contains(name);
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
        listing.succeeded = false;
    }
    held.lock();
    surveying.erase(folderPath);
    surveyTaken.notify_all();
    if (!listing)
        return std::nullopt;
    const bool isFree = !survey.names.contains(name);
    surveys.insert_or_assign(folderPath, std::move(survey));
    return isFree;
}

std::string describe(const ServerItem& found)
{
    return found.isDir ? "a folder" : "a file of " + std::to_string(found.size) + " bytes";
}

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

std::vector<Sighting> expectedAt(const Place& place, const ModelLock& lock)
{
    std::vector<Sighting> items;
    for (const auto& node : serverIndex().at(place))
        items.push_back(sightingOf(*node));
    addRemembered(items, serverPathOf(place, lock));
    return items;
}

void rememberAt(const Place& place, Sighting item, const ModelLock& lock)
{
    addItem(remembered()[keyOfPath(place, lock)], item);
}

void rememberTree(const HVFSEntry& node, const ModelLock& lock)
{
    if (!node.onServer || !node.serverPlace.folder)
        return;
    rememberAt(node.serverPlace, sightingOf(node), lock);
    if (!node.isDir)
        return;
    // Those that the user deleted inside it are still there: the folder's delete holds them.
    for (const auto& below : serverIndex().inside(node))
        rememberTree(*below, lock);
}

void moveRemembered(const std::string& from, const std::string& to, const ModelLock& /*lock*/)
{
    const auto oldPath = keyOf(from);
    const auto newPath = keyOf(to);
    auto& table = remembered();
    std::map<std::string, std::vector<Sighting>> moved;
    for (auto entry = table.lower_bound(oldPath); entry != table.end() && entry->first.starts_with(oldPath);) {
        if (!isAtOrBelow(entry->first, oldPath)) {
            ++entry;
            continue;
        }
        moved.emplace(newPath + entry->first.substr(oldPath.size()), std::move(entry->second));
        entry = table.erase(entry);
    }
    for (auto& [path, items] : moved)
        for (const auto& item : items)
            addItem(table[path], item);
}

void forgetRemembered(const Place& place, const ModelLock& lock)
{
    remembered().erase(keyOfPath(place, lock));
}

void forgetRememberedTree(const std::string& serverPath, const ModelLock& /*lock*/)
{
    eraseTree(keyOf(serverPath));
}

void settleRemembered(const EntryPtr& folder, const std::map<std::string, ServerItem>& listed, const ModelLock& lock)
{
    const auto top = keyOf(serverPathOf(*folder, lock)) + '/';
    auto& table = remembered();
    for (auto entry = table.lower_bound(top); entry != table.end() && entry->first.starts_with(top);) {
        const auto rest = std::string_view(entry->first).substr(top.size());
        const auto name = std::string(rest.substr(0, rest.find('/')));
        const auto found = listed.find(name);
        // With nothing there, nothing is below it either. What stands there settles the entry only where the volume's
        // nodes have taken it in; what lies in a folder there waits for the folder's own listing.
        bool isSettled = found == listed.end();
        if (!isSettled && name.size() == rest.size()) {
            std::vector<Sighting> nodes;
            for (const auto& node : serverIndex().at({folder, name}))
                nodes.push_back(sightingOf(*node));
            isSettled = judge(found->second, nodes) == Look::Known;
        }
        entry = isSettled ? table.erase(entry) : std::next(entry);
    }
}

std::size_t rememberedPlaces(const ModelLock& /*lock*/)
{
    return remembered().size();
}

void clearRemembered(const ModelLock& /*lock*/)
{
    remembered().clear();
    forgetSurveys();
}

Look lookBeforeDestroying(const Place& place, const std::vector<Sighting>& alsoOurs, ServerItem* seen)
{
    ModelLock lock;
    const auto serverPath = serverPathOf(place, lock);
    auto expected = expectedAt(place, lock);
    lock.unlock();
    expected.insert(expected.end(), alsoOurs.begin(), alsoOurs.end());

    const auto found = askServer(serverPath);
    if (seen != nullptr)
        *seen = found;
    const auto look = judge(found, expected);
    if (look == Look::Foreign)
        logError("lookBeforeDestroying", "CONFLICT: ", serverPath, " is now ", describe(found),
                 " on the server, which the volume never saw there. Leaving it alone");
    return look;
}

Look lookBeforeCreating(const Place& place, bool& hasFolder)
{
    hasFolder = false;
    ModelLock lock;
    const bool mayList = place.folder->parent != nullptr && place.folder->onServer &&
                         place.folder->children().size() <= kSurveyedEntries;
    const bool isExpected = !expectedAt(place, lock).empty();
    const auto folderPath = keyOf(serverPathOf(*place.folder, lock));
    const auto name = keyOf(place.name);
    lock.unlock();
    if (!mayList || isExpected)
        return lookBeforeDestroying(place);

    const auto isFree = isFreeBySurvey(folderPath, name);
    if (!isFree)
        return lookBeforeDestroying(place);
    hasFolder = true;
    return *isFree ? Look::Nothing : lookBeforeDestroying(place);
}

void noteArrival(const std::string& serverPath)
{
    const auto path = keyOf(serverPath);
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

Look lookInside(const std::vector<EntryPtr>& folders, const std::string& serverPath)
{
    const auto connector = HVUtil::instance().getConnector();
    const auto listing = connector ? connector->getFileList(serverPath) : FileList{};
    if (!listing)
        return Look::Unknown;
    for (const auto& record : listing.records) {
        const HVFSEntry item(record);
        const auto path = concat(removeTrailingSeparator(serverPath), '/', item.serverPlace.name);
        std::vector<Sighting> expected;
        std::vector<EntryPtr> below; // the volume's folders there, to look into in turn
        ModelLock lock;
        for (const auto& folder : folders) {
            for (const auto& node : serverIndex().at({folder, item.serverPlace.name})) {
                expected.push_back(sightingOf(*node));
                if (node->isDir)
                    below.push_back(node);
            }
        }
        addRemembered(expected, path);
        lock.unlock();
        const ServerItem found{.lookup = RemoteLookup::Present, .isDir = item.isDir, .size = item.size};
        if (judge(found, expected) == Look::Foreign) {
            logError("lookInside", "CONFLICT: ", path, " is ", describe(found),
                     " on the server, which the volume never saw there. Leaving its folder alone");
            return Look::Foreign;
        }
        if (const auto inside = item.isDir ? lookInside(below, path) : Look::Known; inside != Look::Known)
            return inside;
    }
    return Look::Known;
}

} // namespace Havena

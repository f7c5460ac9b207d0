#include "filestore/ServerLook.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "filestore/ServerGate.h"
#include "filestore/ServerPlaces.h"
#include "session/HVUtil.h"

#include <algorithm>
#include <map>

namespace Havena {
namespace {

/// What the volume remembers by server path, where no node may stand for it any more. Few: only failed and unanswered
/// requests add to it. By path, since the folders' nodes may go, and others take their place.
std::map<std::string, std::vector<Sighting>>& remembered() // guarded by modelMutex
{
    static std::map<std::string, std::vector<Sighting>> table;
    return table;
}

void addRemembered(std::vector<Sighting>& items, const std::string& path)
{
    if (const auto found = remembered().find(toNfc(path).value_or(path)); found != remembered().end())
        items.insert(items.end(), found->second.begin(), found->second.end());
}

std::string keyOfPath(const Place& place, const ModelLock& lock)
{
    const auto path = serverPathOf(place, lock);
    return toNfc(path).value_or(path);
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
    remembered()[keyOfPath(place, lock)].push_back(item);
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
    const auto oldPath = toNfc(from).value_or(from);
    const auto newPath = toNfc(to).value_or(to);
    auto& table = remembered();
    std::map<std::string, std::vector<Sighting>> moved;
    for (auto item = table.lower_bound(oldPath); item != table.end();) {
        const auto& path = item->first;
        if (path != oldPath && !path.starts_with(oldPath + '/')) {
            if (path > oldPath + '/')
                break;
            ++item;
            continue;
        }
        moved.emplace(newPath + path.substr(oldPath.size()), std::move(item->second));
        item = table.erase(item);
    }
    for (auto& [path, items] : moved) {
        auto& target = table[path];
        target.insert(target.end(), items.begin(), items.end());
    }
}

void forgetRemembered(const Place& place, const ModelLock& lock)
{
    remembered().erase(keyOfPath(place, lock));
}

void clearRemembered(const ModelLock& /*lock*/)
{
    remembered().clear();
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

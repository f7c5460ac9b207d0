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

/// What the volume remembers at places where no node stands for it. Few: only failed and unanswered requests add to it.
struct Remembered {
    std::weak_ptr<HVFSEntry> folder; ///< tells the folder from a later one at the same address
    std::vector<Sighting> items;
};

std::map<PlaceKey, Remembered>& remembered() // guarded by modelMutex
{
    static std::map<PlaceKey, Remembered> table;
    return table;
}

PlaceKey normalKeyOf(const Place& place)
{
    return {place.folder.get(), toNfc(place.name).value_or(place.name)};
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

std::vector<Sighting> expectedAt(const Place& place, const ModelLock& /*lock*/)
{
    std::vector<Sighting> items;
    for (const auto& node : serverIndex().at(place))
        items.push_back(sightingOf(*node));
    const auto found = remembered().find(normalKeyOf(place));
    if (found != remembered().end() && found->second.folder.lock() == place.folder)
        items.insert(items.end(), found->second.items.begin(), found->second.items.end());
    return items;
}

void rememberAt(const Place& place, Sighting item, const ModelLock& /*lock*/)
{
    auto& entry = remembered()[normalKeyOf(place)];
    if (entry.folder.lock() != place.folder)
        entry = {place.folder, {}};
    entry.items.push_back(item);
}

void forgetRemembered(const Place& place, const ModelLock& /*lock*/)
{
    remembered().erase(normalKeyOf(place));
}

void clearRemembered(const ModelLock& /*lock*/)
{
    remembered().clear();
}

Look lookBeforeDestroying(const Place& place, const std::vector<Sighting>& alsoOurs)
{
    ModelLock lock;
    const auto serverPath = serverPathOf(place, lock);
    auto expected = expectedAt(place, lock);
    lock.unlock();
    expected.insert(expected.end(), alsoOurs.begin(), alsoOurs.end());

    const auto found = askServer(serverPath);
    const auto look = judge(found, expected);
    if (look == Look::Foreign)
        logError("lookBeforeDestroying", "CONFLICT: ", serverPath, " is now ", describe(found),
                 " on the server, which the volume never saw there. Leaving it alone");
    return look;
}

} // namespace Havena

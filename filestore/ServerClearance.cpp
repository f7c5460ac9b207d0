#include "filestore/ServerClearance.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "filestore/ServerGate.h"
#include "filestore/ServerPlaces.h"
#include "shared/connector/Parameters.h"

namespace Havena {
namespace {

/// The most items that one place remembers: what the last few requests sent there may have left.
constexpr std::size_t kItemsAPlace = 4;

/// What the volume remembers by server path, where no node may stand for it any more. Few: only failed and unanswered
/// requests add to it, one entry a place, and each entry ends once a listing or a later request settles its place, or
/// the folder above it goes.
std::map<std::string, std::vector<Sighting>>& remembered() // guarded by modelMutex
{
    static std::map<std::string, std::vector<Sighting>> table;
    return table;
}

std::string keyOf(const std::string& path)
{
    return toNfc(path).value_or(path);
}

std::string keyOfPath(const Place& place, const ModelLock& lock)
{
    return keyOf(serverPathOf(place, lock));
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

/// What the server's folder at the path, which `folders` stand for, holds at any depth, each item judged as the item at
/// a place is: Foreign when anything there is another client's, which the request would take along.
///
/// A folder there that the volume still shows elsewhere, its move having failed, is the user's with all that it holds,
/// whether the volume has listed it or not: the request takes none of it along, since what the request first gets out
/// of the way moves it out, or else the gate refuses.
Look lookInside(const std::vector<EntryPtr>& folders, const std::string& serverPath)
{
    const auto listing = listAt(serverPath);
    if (!listing)
        return Look::Unknown;
    for (const auto& item : *listing) {
        std::vector<Sighting> expected;
        std::vector<EntryPtr> below; // the volume's folders there, to look into in turn
        bool isShownThere = false;   // a folder that the volume still shows stands for it
        ModelLock lock;
        for (const auto& folder : folders) {
            for (const auto& node : serverIndex().at({folder, item.name})) {
                expected.push_back(sightingOf(*node));
                if (node->isDir) {
                    below.push_back(node);
                    isShownThere = isShownThere || isShown(*node);
                }
            }
        }
        addRemembered(expected, item.path);
        lock.unlock();
        if (judge(item.found, expected) == Look::Foreign) {
            logError("lookInside", "CONFLICT: ", item.path, " is ", describe(item.found),
                     " on the server, which the volume never saw there. Leaving its folder alone");
            return Look::Foreign;
        }
        const bool isToLookInto = item.found.isDir && !isShownThere;
        if (const auto inside = isToLookInto ? lookInside(below, item.path) : Look::Known; inside != Look::Known)
            return inside;
    }
    return Look::Known;
}

bool isCaseOnly(const std::string& from, const std::string& to)
{
    return from != to && equalsNoCase(from, to);
}

/// A rename that changes only case: where the server tells the two names apart and shows an item under each, the one at
/// the new name is judged as at any other place; where it shows one item for both, that is the volume's own.
Look lookAtCaseOnly(const HVFSEntry& node, const Place& target, const std::string& from, const std::string& to,
                    ServerItem& seen)
{
    const auto listing = listAt(splitRemotePath(to).folder);
    if (!listing)
        return Look::Unknown;
    const auto oldName = splitRemotePath(from).name;
    const auto newName = splitRemotePath(to).name;
    bool hasOldName = false;
    bool hasNewName = false;
    for (const auto& item : *listing) {
        hasOldName = hasOldName || item.name == oldName;
        if (item.name == newName) {
            hasNewName = true;
            seen = item.found;
        }
    }
    if (!hasNewName) { // the new name is free, or leads to the item under the old one
        switch (hasOldName ? lookUpOnServer(to) : RemoteLookup::Absent) {
        case RemoteLookup::Absent:
            return Look::Nothing;
        case RemoteLookup::Present:
            return Look::Known;
        case RemoteLookup::Unknown:
            return Look::Unknown;
        }
    }
    ModelLock lock;
    auto expected = expectedAt(target, lock);
    lock.unlock();
    if (!hasOldName) // the item may be there already: a move whose answer was lost
        expected.push_back(sightingOf(node));
    const auto look = judge(seen, expected);
    if (!hasOldName)
        seen.lookup = RemoteLookup::Unknown; // what lies in it is the volume's own, and needs no look
    if (look == Look::Foreign)
        logError("lookAtCaseOnly", "CONFLICT: ", to, " is another item on the server than ", from,
                 ", which the volume never saw there. Leaving it alone");
    return look;
}

/// Another client's item stands at the place. The subject of a delete stood for the place, and goes with it; any other
/// keeps standing for what it stands for: a file whose upload meets theirs takes theirs in with the next listing,
/// while its own content waits in the recovered folder.
ServerResult meetForeign(const Destruction& request, const std::string& serverPath)
{
    forgetSurveys();
    const ModelLock lock;
    noteForeign(request.place, request.kind == Destroys::Delete ? nullptr : request.subject.get(), lock);
    return conflictAt(serverPath);
}

void logUploadConflict(const Destruction& request, const std::string& serverPath, const ServerItem& seen)
{
    const auto cachedSize = underModelLock([&] { return sightingOf(*request.subject).size; });
    logError("isOkToUpload", "CONFLICT: Remote copy of [", serverPath, "] has changed. [", cachedSize, "] != [",
             seen.size, "] DO NOT UPLOAD! ");
}

/// Whether another client's file stands where the folder of the path was. A listing of the folder can't tell: a server
/// lists a file, or nothing, as an empty folder. The next listing of the folder above shows their file.
bool isFolderTaken(const std::string& serverPath)
{
    return lookAt(removeTrailingSeparator(splitRemotePath(serverPath).folder), {{.isDir = true}}) == Look::Foreign;
}

/// What the request is to destroy, as the volume knows it.
struct Target {
    std::string path;
    std::string from;                     ///< the subject's server path
    std::vector<Sighting> expected;       ///< what the volume takes the server to have there
    std::vector<EntryPtr> foldersThere{}; ///< the volume's, which stand for what the request would take along
    std::string listedFolder{};           ///< where a listing of the folder may answer: the folder's server path
};

Target targetOf(const Destruction& request)
{
    const ModelLock lock;
    Target target{.path = serverPathOf(request.place, lock),
                  .from = serverPathOf(*request.subject, lock),
                  .expected = expectedAt(request.place, lock)};
    for (const auto& there : serverIndex().at(request.place))
        if (there->isDir && (request.kind == Destroys::Delete || there != request.subject))
            target.foldersThere.push_back(there);
    // The new files sent into a folder one after another share one listing of it, which also shows the folder there.
    if (request.kind == Destroys::Upload && request.madeAt && !request.subject->onServer && target.expected.empty() &&
        mayListFor(*request.place.folder))
        target.listedFolder = serverPathOf(*request.place.folder, lock);
    return target;
}

/// What stands at the place: the first step of the question.
Look lookAtPlace(const Destruction& request, const Target& target, ServerItem& seen, bool& hasFolder)
{
    const bool isMove = request.kind == Destroys::Move;
    if (isMove && target.from == target.path)
        return Look::Known; // the server has the item there already, and nothing is destroyed
    if (isMove && isCaseOnly(target.from, target.path))
        return lookAtCaseOnly(*request.subject, request.place, target.from, target.path, seen);
    if (!target.listedFolder.empty()) {
        const auto isFree = isFreeByListing(target.listedFolder, request.place.name, *request.madeAt);
        hasFolder = isFree.has_value();
        if (isFree.value_or(false))
            return Look::Nothing;
    }
    return lookAt(target.path, target.expected, &seen);
}

} // namespace

Clearance askBeforeDestroying(const Destruction& request, const std::function<ServerResult()>& clearInside)
{
    const auto target = targetOf(request);
    const auto& path = target.path;
    Clearance clearance;
    ServerItem seen;
    const auto look = lookAtPlace(request, target, seen, clearance.hasFolder);
    clearance.hasItem = look == Look::Known || look == Look::Foreign;
    if (look == Look::Known && seen.lookup == RemoteLookup::Present && seen.isDir) {
        // The folder there is what the volume knew, and stays known; what it holds may not be, and no node stands for
        // that.
        switch (lookInside(target.foldersThere, path)) {
        case Look::Unknown:
            return {.refusal = unreachable(path), .hasItem = true};
        case Look::Foreign:
            forgetSurveys();
            return {.refusal = conflictAt(path), .hasItem = true};
        case Look::Nothing:
        case Look::Known:
            break;
        }
    }
    switch (look) {
    case Look::Unknown:
        return {.refusal = unreachable(path)};
    case Look::Foreign:
        if (request.kind == Destroys::Upload)
            logUploadConflict(request, path, seen);
        return {.refusal = meetForeign(request, path), .hasItem = true};
    case Look::Nothing:
        clearance.isPlaceFree = true;
        underModelLock([&](const ModelLock& lock) { // nothing of the volume's own is there either
            forgetRememberedTree(path, lock);
        });
        if (request.kind == Destroys::Delete)
            return clearance; // nothing to delete
        break;
    case Look::Known:
        if (clearInside) {
            if (auto cleared = clearInside(); !cleared)
                return {.refusal = std::move(cleared), .hasItem = true};
        }
        break;
    }
    const ModelLock lock;
    if (auto gate = askGate(request, lock); !gate) {
        gate.hasItem = clearance.hasItem;
        return gate;
    }
    return clearance;
}

ServerResult askBeforeLastPart(const Destruction& request, std::int64_t sent)
{
    auto target = targetOf(request);
    target.expected.push_back({.size = sent});
    ServerItem seen;
    switch (lookAt(target.path, target.expected, &seen)) {
    case Look::Unknown:
        return unreachable(target.path);
    case Look::Foreign:
        logUploadConflict(request, target.path, seen);
        return meetForeign(request, target.path);
    case Look::Nothing:
    case Look::Known:
        break;
    }
    return {};
}

Clearance askGate(const Destruction& request, const ModelLock& lock)
{
    const auto& subject = *request.subject;
    const auto verdict = request.kind == Destroys::Delete ? mayDelete(subject, lock)
                                                          : mayDestroyAt(request.place, &subject, request.spared, lock);
    if (verdict)
        return {};
    const auto path =
        request.kind == Destroys::Delete ? serverPathOf(subject, lock) : serverPathOf(request.place, lock);
    logError("askGate", path, " still stands for ", verdict.blocker->getFullPath(), " on the volume. Leaving it alone");
    return {.refusal = {false, path + " still stands for " + verdict.blocker->getFullPath() + " on the volume"},
            .isBlocked = true};
}

ServerResult settleFailure(const Destruction& request, const Clearance& clearance, const ServerResult& outcome,
                           Sighting sent)
{
    if (request.kind == Destroys::Delete)
        return outcome;
    ModelLock lock;
    if (clearance.isPlaceFree) {
        // The server refuses it where another client's item has come since, there or in the place of its folder. Or,
        // where no answer came, it may have arrived: what the server has there is then this very request's.
        const auto path = serverPathOf(request.place, lock);
        auto expected = expectedAt(request.place, lock);
        lock.unlock();
        if (outcome.isUnanswered)
            expected.push_back(sent);
        const auto look = lookAt(path, expected);
        if (look == Look::Foreign)
            return meetForeign(request, path);
        if (look == Look::Nothing && isFolderTaken(path)) {
            forgetSurveys();
            return conflictAt(path);
        }
        lock.lock();
    }
    // An upload may have arrived all the same, and so may a move whose answer was lost. A move that the server refused
    // is still where it was: remembered at its target, it would make their item there of its size count as ours.
    if (request.kind == Destroys::Upload || outcome.isUnanswered)
        rememberAt(request.place, sent, lock);
    return outcome;
}

void noteForeign(const Place& place, const HVFSEntry* kept, const ModelLock& lock)
{
    for (const auto& node : serverIndex().at(place))
        if (node.get() != kept)
            forgetServerTree(*node, lock);
    forgetRememberedTree(serverPathOf(place, lock), lock);
}

ServerResult conflictAt(const std::string& serverPath)
{
    return {.succeeded = false,
            .errorText = serverPath + " holds another client's item on the server, which stays",
            .isConflict = true};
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

bool isRememberedAt(const Place& place, const ModelLock& lock)
{
    return remembered().contains(keyOfPath(place, lock));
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

} // namespace Havena

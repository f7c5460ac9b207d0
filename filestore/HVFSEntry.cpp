/*
 * Builds the nodes of the volume's tree from server listing records and keeps the links between
 * them. A folder's map owns its children, while a child points back with a plain pointer, so each
 * removal has to clear both sides. Name claims are counted in the folder they concern, and
 * releasing one also outdates listings already under way. The functions take no lock themselves
 * and rely on the caller holding the model's.
 */
#include "filestore/HVFSEntry.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "session/HVUtil.h"

#include <atomic>
#include <ctime>

namespace Havena {
namespace {

constexpr std::string_view kSharedRoot = "/SHARED";

// Directly under the shared root the name comes from the path, elsewhere from the name field. Only
// top-level entries have their fixed names swapped for configured ones, so a deeper folder called
// "My Files" keeps its name.
std::string displayNameOf(const HVRecord& record, const PathParts& path)
{
    auto& util = HVUtil::instance();
    if (path.parent == kSharedRoot)
        return path.name == util.getTeamFolderAccount() ? util.getTeamFoldersName() : path.name;

    auto name = fieldOf(record, kFieldName);
    if (!path.parent.empty())
        return name;
    if (name == "My Files")
        return util.getMyFilesName();
    if (name == "Shared with Me")
        return util.getSharedWithMeName();
    if (name == "Network Shares")
        return util.getNetworkSharesName();
    return name;
}

std::int64_t numberOf(const HVRecord& record, const std::string& text)
{
    const auto number = parseInteger<std::int64_t>(text);
    if (!number)
        logError("HVFSEntry", fieldOf(record, kFieldName), " Failed casting size or time : '", text, "' is no number");
    return number.value_or(0);
}

// An explicit upload flag decides; without one, everything but an entry marked as a root is
// writable.
bool isWritable(const HVRecord& record)
{
    if (hasField(record, kFieldCanUpload))
        return fieldOf(record, kFieldCanUpload) == "1";
    return fieldOf(record, kFieldIsRoot) != "1";
}

} // namespace

HVFSEntry::HVFSEntry(const HVRecord& record)
    : isDir(fieldOf(record, kFieldType) == kValueDir), writable(isWritable(record)),
      size(std::max<std::int64_t>(0, numberOf(record, fieldOf(record, kFieldFullSize)))), onServer(true)
{
    const auto path = splitPath(fieldOf(record, kFieldPath));
    const auto displayName = displayNameOf(record, path);
    name = toNfc(displayName).value_or("");
    // Keeps the spelling from before normalization, and under the shared root the path's own name,
    // because the team folder may be shown under another.
    serverPlace.name = path.parent == kSharedRoot ? path.name : displayName;

    const auto epoch = HVUtil::getModifiedEpoch(record);
    modifiedTime = epoch.empty() ? std::time(nullptr) : numberOf(record, epoch);
}

std::string HVFSEntry::getFullPath() const
{
    // Stops below the root, whose empty name would add a second slash: for "a" in "docs" in the
    // root, "docs" yields "/docs" and "a" yields "/docs/a".
    const bool belowTop = parent != nullptr && parent->parent != nullptr;
    return (belowTop ? parent->getFullPath() : "") + '/' + name;
}

EntryPtr HVFSEntry::findChild(std::string_view childName) const
{
    const auto found = children().find(childName);
    return found == children().end() ? nullptr : found->second;
}

void HVFSEntry::addChild(const EntryPtr& child)
{
    child->parent = this;
    changeFolderData().children.emplace(child->name, child);
}

void HVFSEntry::removeChild(HVFSEntry& child)
{
    logInfo(__func__, " Child ", child.name, " Removed");
    // Cleared before the erase, which may drop the last reference and destroy the child.
    child.parent = nullptr;
    changeFolderData().children.erase(child.name);
}

void HVFSEntry::discard()
{
    // Keeps the node alive when the parent's map held the only reference.
    const auto self = shared_from_this();
    if (parent != nullptr)
        parent->removeChild(*this);
    // Children hold their folder through `serverPlace`, so a tree that was merely dropped would never be freed.
    if (auto* folder = folderFields.made()) {
        // The map is emptied before the loop, and each child's parent cleared, so that the nested
        // discard() does not come back to remove itself from this folder.
        for (const auto& [childName, child] : std::exchange(folder->children, {})) {
            child->parent = nullptr;
            child->discard();
        }
    }
}

void HVFSEntry::forEachNode(const std::function<void(HVFSEntry&)>& visit)
{
    visit(*this);
    for (const auto& [childName, child] : children())
        child->forEachNode(visit);
}

void HVFSEntry::correctSize(std::int64_t serverSize)
{
    if (serverSize == size)
        return;
    cache.resizedAt = Clock::now();
    // With a size of 100 and a report of 250, staleEnd becomes 100 and size 250.
    cache.staleEnd = std::exchange(size, serverSize);
}

NameClaim::NameClaim(Place claimedPlace) : place(std::move(claimedPlace))
{
    // Counted, because claims on one name may overlap; the name stays claimed until the last of
    // them goes.
    ++place.folder->changeFolderData().claimedNames[place.name];
}

NameClaim::~NameClaim()
{
    auto& folder = place.folder->changeFolderData();
    auto& claims = folder.claimedNames;
    if (const auto claim = claims.find(place.name); --claim->second == 0)
        claims.erase(claim);
    // A listing that is on its way was made while the server may still have been behind.
    ++folder.listingEpoch;
}

ContentVersion newContentVersion()
{
    // The first number drawn is 1, so 0 stays free as the initial value of version fields.
    static std::atomic<ContentVersion> last{0};
    return ++last;
}

} // namespace Havena

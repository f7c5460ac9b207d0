#include "session/RecoveredTree.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "session/PathText.h"
#include "settings/DataFolder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace Havena {
namespace {

namespace fs = std::filesystem;

/// The longest name, in bytes, that the file systems of the recovered folder take.
constexpr std::size_t kLongestName = 255;

/// Moves the obstacle to the first name of an older copy that is free.
fs::path giveFreeName(const fs::path& obstacle)
{
    const auto name = obstacle.filename().string();
    fs::path aside;
    int number = 0;
    do
        aside = obstacle.parent_path() / olderCopyName(name, ++number);
    while (fs::exists(fs::symlink_status(aside)));
    fs::rename(obstacle, aside);
    logInfo(__func__, "Moved ", obstacle.string(), " to ", aside.string());
    return aside;
}

/// Whether a byte begins a character of UTF-8, rather than going on with one.
bool beginsCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
}

void makeParents(const RecoveredPath& place)
{
    const auto& path = place.path;
    for (auto end = path.find('/', place.rootSize + 1); end != std::string::npos; end = path.find('/', end + 1)) {
        const fs::path folder = path.substr(0, end);
        if (fs::exists(fs::symlink_status(folder)) && !fs::is_directory(folder))
            giveFreeName(folder);
    }
    createPrivateFolder(place.parent());
}

} // namespace

std::string olderCopyName(std::string_view name, int number)
{
    const auto prefix = concat("Older copy ", number, " of ");
    if (prefix.size() + name.size() <= kLongestName)
        return prefix + std::string(name);
    // The ending, which tells the application, and as much of the start as fits, each cut between two characters.
    constexpr std::string_view kGap = "…";
    constexpr std::size_t kKeptEnding = 40;
    auto tail = name.size() - kKeptEnding;
    while (tail < name.size() && !beginsCharacter(name[tail]))
        ++tail;
    auto head = kLongestName - prefix.size() - kGap.size() - (name.size() - tail);
    while (head > 0 && !beginsCharacter(name[head]))
        --head;
    return concat(prefix, name.substr(0, head), kGap, name.substr(tail));
}

RecoveredPath::RecoveredPath(const std::string& recoveredFolder, const std::string& volumePath)
    : path(recoveredFolder + confinePath(volumePath)), rootSize(recoveredFolder.size())
{}

RecoveredTree::Room::Room(RecoveredTree& owner, const RecoveredPath& place) : tree(owner)
{
    const std::lock_guard lock(tree.mutex);
    if (!fs::is_directory(place.parent()))
        makeParents(place);
    else if (fs::is_directory(fs::symlink_status(place.path)) && ::rmdir(place.path.c_str()) != 0)
        giveFreeName(place.path);
    claim = tree.claimed.insert(tree.claimed.end(), place.path);
}

RecoveredTree::Room::~Room()
{
    const std::lock_guard lock(tree.mutex);
    tree.claimed.erase(claim);
}

std::string RecoveredTree::moveAside(const RecoveredPath& place)
{
    const std::lock_guard lock(mutex);
    return giveFreeName(place.path).string();
}

void RecoveredTree::pruneAbove(const RecoveredPath& place)
{
    auto folder = place.parent();
    while (folder.size() > place.rootSize && removeIfUnused(folder))
        folder.resize(folder.rfind('/'));
}

/// True when the folder is gone.
bool RecoveredTree::removeIfUnused(const std::string& folder)
{
    const std::lock_guard lock(mutex);
    if (std::any_of(claimed.begin(), claimed.end(), [&](const auto& path) { return isAtOrUnder(path, folder); }))
        return false;
    if (::rmdir(folder.c_str()) == 0 || errno == ENOENT)
        return true;
    if (const int error = errno; error != ENOTEMPTY)
        logTrace(__func__, "Not able to remove the directory: ", folder, " -> ",
                 std::generic_category().message(error));
    return false;
}

} // namespace Havena

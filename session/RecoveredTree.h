#pragma once

#include <list>
#include <mutex>
#include <string>
#include <string_view>

namespace Havena {

/// The name of the number'th older copy of a file or folder: "Older copy 2 of a.txt". A name too long for the file
/// system keeps its start and its ending, joined by an ellipsis, and never a part of a character.
std::string olderCopyName(std::string_view name, int number);

/// The place of one copy.
struct RecoveredPath {
    /// `volumePath` cannot lead out of the folder.
    RecoveredPath(const std::string& recoveredFolder, const std::string& volumePath);

    /// Of the copy: the recovered folder, followed by the volume path.
    std::string path;
    std::size_t rootSize;

    [[nodiscard]] std::string parent() const { return path.substr(0, path.rfind('/')); }
};

/// Makes and removes the folders inside the recovered folder, for many threads at once. It never removes a file.
class RecoveredTree {
public:
    /// While it lives, a file can be put at the place: its folders exist, and nothing prunes them.
    class Room {
    public:
        /// Older copies that are in the way, a file where a folder is needed or the reverse, get another name.
        /// Throws std::filesystem::filesystem_error.
        Room(RecoveredTree& owner, const RecoveredPath& place);
        ~Room();
        Room(const Room&) = delete;
        Room& operator=(const Room&) = delete;

    private:
        RecoveredTree& tree;
        std::list<std::string>::iterator claim;
    };

    /// Gives the file at the place a name that is free, and answers that name. Throws
    /// std::filesystem::filesystem_error.
    std::string moveAside(const RecoveredPath& place);

    /// Removes the folders above the place as far as they are empty, but not the recovered folder itself.
    void pruneAbove(const RecoveredPath& place);

private:
    bool removeIfUnused(const std::string& folder);

    std::mutex mutex;               ///< held while folders change, never while a file is copied
    std::list<std::string> claimed; // guarded by mutex
};

} // namespace Havena

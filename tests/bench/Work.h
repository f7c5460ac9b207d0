#pragma once

#include "tests/support/DaemonRig.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The file operations that are timed, the same on either side. What is read is checked once the clock has stopped.

namespace Havena::bench {

namespace fs = std::filesystem;

/// Files that have the same size and different content.
struct FileSet {
    FileSet(std::size_t count, std::size_t size);

    [[nodiscard]] std::string_view contentOf(std::size_t index) const;
    [[nodiscard]] std::vector<fs::path> pathsIn(const fs::path& folder) const;

    std::vector<std::string> names;
    std::size_t fileSize;
    std::string bytes; ///< of all files, one after the other
};

template <typename Work>
double secondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Throws unless the condition holds.
void require(bool condition, const std::string& problem);

/// Mounts without the limit on the size of a download; all else is as a user has it.
void mount(test::DaemonRig& rig);
/// The stand-in server's own copy of the user's files.
fs::path serverFiles(const test::DaemonRig& rig);

/// Makes the folder, with the files in it.
void place(const FileSet& files, const fs::path& folder);
/// Throws unless the folder's files have exactly that content.
void verify(const FileSet& files, const fs::path& folder);

// These return seconds.

/// Creates, writes and closes each file.
double timeWriting(const FileSet& files, const fs::path& folder);
/// Opens, reads and closes each file.
double timeReading(const FileSet& files, const fs::path& folder);
double timeStat(const FileSet& files, const fs::path& folder);
/// Opens the file to append, writes the line and closes it, for each line.
double timeAppending(const fs::path& file, const std::vector<std::string>& lines);
/// The folder must hold these files and no others.
double timeListing(const FileSet& files, const fs::path& folder);
/// Lists the folder and all below it, and asks the size of each file. It must hold that many entries in all.
double timeWalking(const fs::path& folder, std::size_t entries);
/// Gives each file of the folder the name that `rename` makes of its own.
double timeRenaming(const FileSet& files, const fs::path& folder,
                    const std::function<std::string(const std::string&)>& rename);

} // namespace Havena::bench

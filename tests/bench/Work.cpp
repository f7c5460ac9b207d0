/*
 * Does the file work that the benchmarks time, through system calls and std::filesystem, so that
 * the same code can run on a mounted volume or on a plain folder. A FileSet holds names and
 * content in memory, so neither has to be made up while the clock runs. A failed call, or a wrong
 * result that a check finds, becomes an exception instead of a time.
 */
#include "tests/bench/Work.h"

#include "tests/bench/Rows.h"
#include "tests/support/Descriptor.h"
#include "tests/support/Files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <span>

namespace Havena::bench {
namespace {

constexpr std::size_t kBlockSize = kMiB;

// Takes the result straight from a system call: errno is read here, so nothing that could change
// it may come in between.
std::size_t checked(ssize_t result, const fs::path& file)
{
    if (result < 0)
        throw std::system_error(errno, std::generic_category(), file.string());
    return static_cast<std::size_t>(result);
}

test::Descriptor openFile(const fs::path& file, int flags)
{
    return test::Descriptor(static_cast<int>(checked(::open(file.c_str(), flags | O_CLOEXEC, 0644), file)));
}

void writeNewFile(const fs::path& file, std::string_view content)
{
    // O_EXCL makes an existing file an error, so an overwrite can't be timed in place of a
    // creation.
    const auto output = openFile(file, O_WRONLY | O_CREAT | O_EXCL);
    // A write may take fewer bytes than it was offered, so the loop drops what was taken and
    // offers the rest.
    while (!content.empty())
        content.remove_prefix(
            checked(::write(output.get(), content.data(), std::min(content.size(), kBlockSize)), file));
}

/// Reads up to the end of the file, or of the buffer. Returns the number of bytes.
std::size_t readInto(std::span<char> buffer, const fs::path& file)
{
    const auto input = openFile(file, O_RDONLY);
    auto rest = buffer;
    // A count of zero ends the loop at the end of the file, and also once the buffer is full,
    // since nothing is asked for then. The caller can't tell the two apart unless it leaves room
    // to spare.
    while (const auto count = checked(::read(input.get(), rest.data(), std::min(rest.size(), kBlockSize)), file))
        rest = rest.subspan(count);
    return buffer.size() - rest.size();
}

} // namespace

FileSet::FileSet(std::size_t count, std::size_t size) : fileSize(size), bytes(test::randomContent(count * size))
{
    for (std::size_t number = 0; number < count; ++number)
        names.push_back("document number " + std::to_string(number) + ".dat");
}

std::string_view FileSet::contentOf(std::size_t index) const
{
    // A view into bytes, so it lasts no longer than the set. With files of 4096 bytes, index 2
    // runs from 8192 up to 12288.
    return std::string_view(bytes).substr(index * fileSize, fileSize);
}

std::vector<fs::path> FileSet::pathsIn(const fs::path& folder) const
{
    std::vector<fs::path> paths;
    for (const auto& name : names)
        paths.push_back(folder / name);
    return paths;
}

void require(bool condition, const std::string& problem)
{
    if (!condition)
        throw std::runtime_error(problem);
}

void mount(test::DaemonRig& rig)
{
    rig.server.setRecording(false);
    rig.mount({{"maxdownloadsizeinmb", "0"}});
}

fs::path serverFiles(const test::DaemonRig& rig)
{
    return rig.server.diskPath("/" + rig.server.user());
}

void place(const FileSet& files, const fs::path& folder)
{
    fs::create_directories(folder);
    timeWriting(files, folder);
}

void verify(const FileSet& files, const fs::path& folder)
{
    timeReading(files, folder);
}

double timeWriting(const FileSet& files, const fs::path& folder)
{
    // Made before the clock starts, so that the time is that of the file operations.
    const auto paths = files.pathsIn(folder);
    return secondsOf([&] {
        for (std::size_t index = 0; index < paths.size(); ++index)
            writeNewFile(paths[index], files.contentOf(index));
    });
}

double timeReading(const FileSet& files, const fs::path& folder)
{
    const auto paths = files.pathsIn(folder);
    thread_local std::string buffer;             // kept, since fresh memory can take longer to get than the file
    // For 3 files of 4 bytes this is 13. If the last file has grown, filled becomes 13 and the
    // comparison fails; with 12 the extra byte would go unread. Filling the buffer also touches
    // its memory before the clock starts.
    buffer.assign(files.bytes.size() + 1, '\0'); // with room for a byte too many
    std::size_t filled = 0;
    const auto seconds = secondsOf([&] {
        for (const auto& path : paths)
            filled += readInto(std::span(buffer).subspan(filled), path);
    });
    // One comparison covers the whole set, since the files are read in the order in which bytes
    // holds them.
    require(std::string_view(buffer).substr(0, filled) == files.bytes, "Wrong bytes in " + folder.string());
    return seconds;
}

double timeAppending(const fs::path& file, const std::vector<std::string>& lines)
{
    return secondsOf([&] {
        for (const auto& line : lines) {
            const auto output = openFile(file, O_WRONLY | O_APPEND);
            // A line must go in with one write, so a short one is an error and isn't continued as
            // in writeNewFile.
            require(checked(::write(output.get(), line.data(), line.size()), file) == line.size(), "A short append");
        }
    });
}

double timeStat(const FileSet& files, const fs::path& folder)
{
    const auto paths = files.pathsIn(folder);
    const auto hasRightSize = [&](const fs::path& path) { return fs::file_size(path) == files.fileSize; };
    bool allRight = false;
    const auto seconds = secondsOf([&] { allRight = std::all_of(paths.begin(), paths.end(), hasRightSize); });
    require(allRight, "A wrong size in " + folder.string());
    return seconds;
}

double timeListing(const FileSet& files, const fs::path& folder)
{
    std::vector<std::string> found;
    const auto seconds = secondsOf([&] {
        for (const auto& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename());
    });
    // A copy is sorted, since a directory has no set order, while files.names must keep the order
    // of bytes.
    auto expected = files.names;
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    require(found == expected, "Wrong names in " + folder.string());
    return seconds;
}

double timeWalking(const fs::path& folder, std::size_t entries)
{
    std::size_t found = 0;
    const auto seconds = secondsOf([&] {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // Asking for the size is part of the timed work. Folders are counted below, but not
            // asked.
            if (entry.is_regular_file())
                require(entry.file_size() > 0, "An empty file in " + folder.string());
            ++found;
        }
    });
    require(found == entries, "Wrong entries in " + folder.string());
    return seconds;
}

double timeRenaming(const FileSet& files, const fs::path& folder,
                    const std::function<std::string(const std::string&)>& rename)
{
    const auto seconds = secondsOf([&] {
        for (const auto& name : files.names)
            fs::rename(folder / name, folder / rename(name));
    });
    // Calls rename again, so it must give the same new name for the same old one. A new name equal
    // to the old fails, as the old must be gone.
    for (const auto& name : files.names)
        require(fs::exists(folder / rename(name)) && !fs::exists(folder / name),
                "A rename is missing in " + folder.string());
    return seconds;
}

} // namespace Havena::bench

/*
 * Reads, writes and compares whole files and folder trees for the tests, and makes reproducible
 * content. Failed reads and writes throw with the path in the message, so a test does not go on
 * with partial data.
 */
#include "tests/support/Files.h"

#include "tests/support/Descriptor.h"

#include <Poco/File.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

namespace Havena::test {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file)
{
    const Descriptor input(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    std::string content;
    std::string block(64 * 1024, '\0');
    // Starting at -1 sends a file that did not open to the same throw as a failed read. An empty
    // file ends with 0 and gives an empty text.
    ssize_t got = -1;
    while (input.isOpen() && (got = ::read(input.get(), block.data(), block.size())) > 0)
        content.append(block, 0, static_cast<std::size_t>(got));
    if (got < 0)
        throw std::system_error(errno, std::generic_category(), "reading " + file.string());
    return content;
}

void writeFile(const fs::path& file, std::string_view content)
{
    // A bare file name has no parent to create.
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    std::ofstream output(file, std::ios::binary);
    output.write(content.data(), std::ssize(content));
    // Closing flushes the buffer, so a write that fails only then is still caught by the check.
    output.close();
    if (!output)
        throw std::system_error(errno, std::generic_category(), "writing " + file.string());
}

void setFileTime(const fs::path& file, std::int64_t epochSeconds)
{
    Poco::File(file.string()).setLastModified(Poco::Timestamp::fromEpochTime(epochSeconds));
}

TextMap readTree(const fs::path& folder)
{
    TextMap tree;
    if (!fs::exists(folder))
        return tree;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const std::string name = item.path().lexically_relative(folder);
        // A link to a folder is listed as a folder, but the iterator does not descend into it.
        if (item.is_directory())
            tree[name + "/"] = "";
        else
            tree[name] = readFile(item.path());
    }
    return tree;
}

std::string randomContent(std::size_t size, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::string content(size, '\0');
    for (std::size_t at = 0; at < size; at += sizeof(std::uint64_t)) {
        const std::uint64_t word = random();
        // The last word may be cut: for size 10, the second round copies 2 bytes.
        std::memcpy(&content[at], &word, std::min(sizeof word, size - at));
    }
    return content;
}

} // namespace Havena::test

/*
 * Turns failed system calls into std::system_error, lists folders, compares file trees and winds
 * up a mounted test. Reads and writes go through checked(), and errorOf() takes the error number
 * back out of what they throw, so a test can expect one certain failure. A tree is a map from name
 * to content in which a folder's name ends in a slash, and differences() compares two of them
 * through describeEntry().
 */
#include "tests/mounted/Mounted.h"

#include "platform/Files.h"

#include <cerrno>
#include <iostream>

namespace Havena::test {
namespace {

std::string describeEntry(const TextMap& tree, const std::string& name)
{
    const auto entry = tree.find(name);
    if (entry == tree.end())
        return "nothing";
    return name.ends_with('/') ? "a folder" : fingerprint(entry->second);
}

} // namespace

ssize_t checked(ssize_t result)
{
    if (result < 0)
        throw std::system_error(errno, std::generic_category());
    return result;
}

Descriptor openFile(const fs::path& file, int flags)
{
    Descriptor opened(::open(file.c_str(), flags | O_CLOEXEC, 0644));
    if (!opened.isOpen())
        throw std::system_error(errno, std::generic_category(), "opening " + file.string());
    return opened;
}

std::string readAt(const Descriptor& file, std::size_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    // checked() throws before a result of -1 could reach resize() as a huge size. A read of 4096
    // bytes at offset 7 of a ten-byte file leaves 3 bytes here.
    bytes.resize(checked(::pread(file.get(), bytes.data(), size, static_cast<off_t>(offset))));
    return bytes;
}

void writeAt(const Descriptor& file, std::size_t offset, const std::string& bytes)
{
    if (checked(::pwrite(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset))) != std::ssize(bytes))
        throw std::system_error(EIO, std::generic_category(), "a short write");
}

Names namesIn(const fs::path& folder)
{
    Names names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename());
    std::erase_if(names, [](const auto& name) { return name.starts_with(".fuse_hidden"); });
    return names;
}

Names freshNamesIn(const fs::path& folder)
{
    // Only the third listing is returned; the first two are made for their effect on the daemon.
    namesIn(folder);
    namesIn(folder);
    return namesIn(folder);
}

int errorOf(const std::function<void()>& action)
{
    try {
        action();
        return 0;
    } catch (const std::system_error& error) {
        return error.code().value();
    }
}

std::string fingerprint(const std::string& content)
{
    // std::hash promises equal results only within one run of a program, so a fingerprint must not
    // be stored as an expected value.
    return std::to_string(content.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(content));
}

std::string differences(const TextMap& expected, const TextMap& actual)
{
    TextMap both = expected;
    // insert() leaves names alone that are there already, so this is the union of the names. The
    // contents are looked up again in each tree, and a name that one of them lacks reads as
    // "nothing".
    both.insert(actual.begin(), actual.end());
    std::ostringstream lines;
    for (const auto& entry : both) {
        const auto wanted = describeEntry(expected, entry.first);
        const auto found = describeEntry(actual, entry.first);
        if (wanted != found)
            lines << "\n    " << entry.first << ": " << found << " instead of " << wanted;
    }
    return lines.str();
}

MountedTest::MountedTest() = default;

void MountedTest::TearDown()
{
    if (HasFailure())
        std::cerr << rig.diagnostics();
    // Faults go before the daemon is stopped, so that its last requests do not meet a failure the
    // test injected.
    server.clearFaults();
    rig.stop();
}

std::optional<std::string> MountedTest::stored(const std::string& name) const
{
    return server.content(onServer(name));
}

TextMap MountedTest::recovered() const
{
    auto files = readTree(rig.recoveredFolder() / "My Files");
    // A daemon that is killed while it copies leaves its scratch copy, which the next mount removes.
    std::erase_if(files,
                  [](const auto& entry) { return entry.first.ends_with('/') || platform::isScratchCopy(entry.first); });
    return files;
}

bool MountedTest::waitForActivity(const std::string& text) const
{
    return waitUntil([&] { return rig.hasActivity(text); });
}

} // namespace Havena::test

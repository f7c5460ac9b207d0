/*
 * Copies and links files by building the result under a scratch name beside the target and then
 * renaming it over the target, so that a reader of the target sees either the old file or the
 * complete new one. The system's own part, detail::copyToNewFile(), fills the scratch file; the
 * code here names it, renames it and removes it on failure. It also raises the process's limit on
 * open files.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

namespace Havena::platform {
namespace {

constexpr std::string_view kScratchPrefix = ".hvcopy-";
constexpr std::string_view kScratchSuffix = ".tmp";

/// A name beside `target` that nobody else uses. Not derived from the target's, which may be as long as names can be.
std::filesystem::path scratchPathBeside(const std::filesystem::path& target)
{
    // The time tells this process from a killed one that had the same id and left its scratch file behind.
    static std::atomic<long long> serial{std::chrono::system_clock::now().time_since_epoch().count()};
    return target.parent_path() / (std::string(kScratchPrefix) + std::to_string(::getpid()) + "-" +
                                   std::to_string(++serial) + std::string(kScratchSuffix));
}

} // namespace

void copyFileFast(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        throw std::filesystem::filesystem_error("cannot copy file", from, to, {errno, std::generic_category()});
    // The deleter runs even though the pointer is null, so the descriptor is closed when the copy
    // throws, too.
    const std::shared_ptr<void> closer(nullptr, [source](void*) { ::close(source); });
    copyFileFast(source, to);
}

void copyFileFast(int source, const std::filesystem::path& to)
{
    const auto scratch = scratchPathBeside(to);
    auto error = detail::copyToNewFile(source, scratch);
    if (!error)
        std::filesystem::rename(scratch, to, error);
    // Reached by a failed copy, which may have left half a file, and by a failed rename.
    if (error) {
        ::unlink(scratch.c_str());
        throw std::filesystem::filesystem_error("cannot copy file", to, error);
    }
}

bool isScratchCopy(const std::filesystem::path& file)
{
    const auto name = file.filename().string();
    return name.starts_with(kScratchPrefix) && name.ends_with(kScratchSuffix);
}

void linkFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::create_hard_link(from, to, error);
    // Two names of one file must not reach the rename below: it would do nothing, report success
    // and leave the scratch name behind. The comparison also resets `error`, so an existing link
    // counts as success.
    if (error == std::errc::file_exists && !std::filesystem::equivalent(from, to, error)) {
        const auto scratch = scratchPathBeside(to);
        std::filesystem::create_hard_link(from, scratch);
        std::filesystem::rename(scratch, to, error);
        if (error)
            ::unlink(scratch.c_str());
    }
    if (error)
        throw std::filesystem::filesystem_error("cannot link file", from, to, error);
}

void raiseOpenFileLimit()
{
    constexpr rlim_t kWanted = 10240; // the most that macOS grants
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWanted)
        return;
    // Only the soft limit rises, and not past the hard one: with a hard limit of 4096 the result
    // is 4096.
    limit.rlim_cur = std::min(kWanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace Havena::platform

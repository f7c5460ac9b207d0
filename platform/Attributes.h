#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

/// The system calls on the attributes of a cached copy. Each answers as a FUSE callback does: 0 or a size, or a negated
/// error number. None of them can take from the daemon its own access to the copy.
namespace Havena::platform {

/// One request to change attributes. What is empty stays as it is.
struct AttributeChange {
    std::optional<mode_t> mode{};
    std::optional<uid_t> owner{};
    std::optional<gid_t> group{};
    std::optional<off_t> size{};
    std::optional<timespec> accessTime{};
    std::optional<timespec> modificationTime{};
    std::optional<timespec> creationTime{};
    std::optional<timespec> changeTime{};
    std::optional<timespec> backupTime{};
    std::optional<std::uint32_t> flags{};
};

/// The times that only macOS lets a program set.
enum class ExtendedTime { Creation, Change, Backup };

/// Turns what a system call has just returned into a callback's answer.
inline int resultOf(ssize_t returned)
{
    return returned < 0 ? -errno : static_cast<int>(returned);
}

timespec currentTime();

/// The owner keeps reading, writing and, for a folder, entering; the set-id and sticky bits are dropped.
int setMode(const std::string& file, mode_t mode);
int setOwner(const std::string& file, std::optional<uid_t> owner, std::optional<gid_t> group);
/// To the microsecond.
int setTimes(const std::string& file, timespec access, timespec modification);
int setExtendedTime(const std::string& file, ExtendedTime which, timespec time);
/// Zero when it cannot be read.
timespec extendedTime(const std::string& file, ExtendedTime which);
/// Flags that would freeze the file or change how its bytes are read are dropped.
int setFlags(const std::string& file, std::uint32_t flags);

/// Whether the kernel gives this extended attribute a meaning (an access list, a capability), so that it must never
/// be put on a cached copy or taken from one.
bool isReservedAttribute(std::string_view name);
/// The answer to reading an extended attribute that has no cached copy to live on.
int attributeWithoutCopy();

/// `position` is the offset into a resource fork. Of `flags`, only create-only and replace-only count.
int setAttribute(const std::string& file, const char* name, std::span<const char> value, int flags,
                 std::uint32_t position);
/// With an empty buffer, answers the size needed.
int getAttribute(const std::string& file, const char* name, std::span<char> value, std::uint32_t position);
/// The names, each ended by a NUL. With an empty buffer, answers the size needed.
int listAttributes(const std::string& file, std::span<char> names);
int removeAttribute(const std::string& file, const char* name);

} // namespace Havena::platform

#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace Havena::platform {

/// Makes `to` a copy of the regular file `from`, with its permissions and modification time, sharing blocks where the
/// file system can. An existing `to` is replaced in one step. On failure, a full disk for instance, it throws
/// std::filesystem::filesystem_error, `to` is as it was and nothing is left behind. The folder of `to` must exist.
void copyFileFast(const std::filesystem::path& from, const std::filesystem::path& to);
/// The same from an open file, whose position is of no account, before or after.
void copyFileFast(int source, const std::filesystem::path& to);

/// Whether a file has a name that copyFileFast() gives its scratch copies. One that a killed process left is of no use.
bool isScratchCopy(const std::filesystem::path& file);

/// Makes `to` a hard link to the file `from`, on the same terms. It fails across disks and on some file systems.
void linkFile(const std::filesystem::path& from, const std::filesystem::path& to);

/// Gives each of two files the other's name, in one step. Throws std::filesystem::filesystem_error, with the system's
/// error: EINVAL or ENOTSUP on a file system that can't.
void tradePlaces(const std::filesystem::path& first, const std::filesystem::path& second);

/// Sets aside the room on the disk that writing the bytes [start, end) of the open file takes, in its holes and past
/// its end, so that those writes can't fail for want of room. Its size and what it reads stay as they are. False when
/// the disk lacks the room, and where the file system can't promise it: one that shares blocks between files writes
/// a shared block anew elsewhere. A refusal may leave some of the room taken past the end.
bool reserveRoom(int file, std::int64_t start, std::int64_t end);

/// Lets the process have as many files open as the system allows it.
void raiseOpenFileLimit();

namespace detail {
/// Each system's share of copyFileFast(): `to` does not exist yet, and may be left half-written on failure.
[[nodiscard]] std::error_code copyToNewFile(int source, const std::filesystem::path& to);
} // namespace detail

} // namespace Havena::platform

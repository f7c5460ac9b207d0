#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace Havena {

/// An open file in the cache folder. It stays the same file whatever happens to its name, and any number of threads
/// may use it at once. Every failure is a std::system_error.
class DiskFile {
public:
    enum class Mode { OpenExisting, CreateNew };

    DiskFile(const std::string& path, Mode mode);
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;
    ~DiskFile();

    /// Fills the buffer, or as much of it as the file has bytes for; answers how many.
    [[nodiscard]] std::size_t read(std::span<char> buffer, std::int64_t offset) const;
    void write(std::span<const char> data, std::int64_t offset) const;
    void resize(std::int64_t newSize) const;

    [[nodiscard]] std::int64_t size() const;
    [[nodiscard]] std::chrono::system_clock::time_point modifiedTime() const;
    [[nodiscard]] std::uint64_t inode() const;
    [[nodiscard]] int descriptor() const { return fd; }

private:
    int fd;
};

/// A name for a file of the daemon's own in the cache folder. Whatever still bears the name goes with this object.
class ScratchPath {
public:
    /// `prefix` is completed with a number that no other scratch path has.
    explicit ScratchPath(const std::string& prefix);
    ScratchPath(const ScratchPath&) = delete;
    ScratchPath& operator=(const ScratchPath&) = delete;
    ~ScratchPath();

    const std::string path;
};

} // namespace Havena

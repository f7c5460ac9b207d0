#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Havena {

/// The local end of a transfer, without buffering: what write() has taken, other readers of the file can see.
/// Failures are thrown as Poco's file exceptions.
class LocalFile {
public:
    enum class Mode { Read, Replace, Update };

    /// For writing, a missing file is created with mode 0600; an existing one stays the same file.
    LocalFile(std::string filePath, Mode mode);
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    ~LocalFile();

    [[nodiscard]] std::int64_t size() const;
    [[nodiscard]] bool seek(std::int64_t offset) const;
    /// 0 at the end of the file.
    [[nodiscard]] std::size_t read(std::span<char> into) const;
    void write(std::string_view bytes) const;

private:
    [[noreturn]] void throwLastError() const;

    std::string path;
    int descriptor;
};

} // namespace Havena

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace Havena {

/// What the session needs of the file store above it. Called from any thread, with no lock of the session held.
class FileStoreView {
public:
    virtual ~FileStoreView() = default;

    /// Runs at the start of every login, whatever its outcome. An exception ends the login and reaches its caller.
    virtual void initializeCache(bool clean) = 0;

    /// Nothing when the tree has no such item.
    virtual std::optional<std::int64_t> sizeOf(const std::string& volumePath) = 0;

    /// How long a server lock lasts unless it is refreshed.
    virtual std::chrono::milliseconds lockExpiration() = 0;

    virtual bool hasPendingUploads() = 0;
};

} // namespace Havena

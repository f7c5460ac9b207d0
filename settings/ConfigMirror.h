#pragma once

#include "core/Record.h"
#include "settings/SqlConnection.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace Havena {

/// The CONFIG table in memory, read again when SQLite says that somebody has written to the file. It has a connection
/// of its own, so that no file operation waits for a save.
class ConfigMirror {
public:
    void open(const std::string& path);

    /// The rows of one section as they stand now, shared with other readers; null when there are none.
    /// Throws SqlException.
    [[nodiscard]] std::shared_ptr<const HVFields> section(std::string_view name);

    /// Grows when the content of the table changes, and stays while the table cannot be read. Asking SQLite takes
    /// system calls, so a write that nobody announces, another process's, is noticed up to a tenth of a second late.
    [[nodiscard]] std::uint64_t revision();
    /// The same after asking SQLite now, as what is read next must be of this revision or a later one.
    [[nodiscard]] std::uint64_t currentRevision();
    void announceWrite();

private:
    using Sections = std::map<std::string, HVFields, std::less<>>;

    std::uint64_t look(); // with mutex held
    void refresh();
    [[nodiscard]] int readDataVersion();
    [[nodiscard]] Sections readTable();

    std::mutex mutex;
    SqlConnection connection;                                                // guarded by mutex
    std::optional<SqlStatement> dataVersionQuery;                            // guarded by mutex
    std::optional<int> mirroredDataVersion;                                  // guarded by mutex
    std::shared_ptr<const Sections> sections = std::make_shared<Sections>(); // guarded by mutex
    std::chrono::steady_clock::time_point nextLook;                          // guarded by mutex
    std::uint64_t changes = 0;                                               // guarded by mutex
};

} // namespace Havena

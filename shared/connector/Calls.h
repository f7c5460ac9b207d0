#pragma once

#include "core/HVEvent.h"
#include "core/Record.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// What the connector's larger calls take and answer.

namespace Havena {

/// Stands for a length or an offset that is not known or not given.
inline constexpr std::int64_t kUnspecified = -1;
/// The reply status of a call that got no reply.
inline constexpr int kNoStatus = -1;

/// What the server says of one path. Only Absent allows the conclusion that nothing is there.
enum class RemoteLookup { Present, Absent, Unknown };

struct ListOptions {
    int showHidden = 0;
    bool hvFlag = false;
    bool fileStateFlag = false;
};

struct FileList {
    bool succeeded = false;
    HVRecordList records{};
    HVRecordList metaRecords{};
    std::string errorText{};
    int replyStatus = kNoStatus; ///< 401 when the session has timed out; no other status is reported

    explicit operator bool() const { return succeeded; }
};

enum class TransferOutcome { Completed, Cancelled, Failed };

struct TransferResult {
    TransferOutcome outcome = TransferOutcome::Failed;
    std::string errorText{};
    int replyStatus = kNoStatus; ///< downloads only: the status of the first reply, so 302 after a redirect
    bool isUnanswered = false;   ///< uploads only: no answer came, so the server may have taken the file all the same

    explicit operator bool() const { return outcome == TransferOutcome::Completed; }
    [[nodiscard]] bool wasCancelled() const { return outcome == TransferOutcome::Cancelled; }
};

/// A ranged read. Its bytes are at the start of the buffer.
struct RangeResult : TransferResult {
    /// Fewer than were asked for only where the server says that the file ends.
    std::int64_t received = 0;
    /// The file's length on the server, when the reply tells it.
    std::int64_t fileSize = kUnspecified;
};

struct DownloadRequest {
    std::string remotePath{};
    std::string fileName{};
    /// Written in place, created with mode 0600 when missing. A failed download leaves what it has written.
    std::string localPath{};
    std::string appName{};
    const HVEvent* cancelFlag = nullptr;
    /// First and last byte. With a start, the local file is kept and written from there on.
    std::int64_t rangeStart = kUnspecified;
    std::int64_t rangeEnd = kUnspecified;
    /// Whole files only: gets the announced length, or kUnspecified, before the local file is touched.
    std::function<void(std::int64_t length)> onLength{};
    /// Gets the number of bytes written so far, each time more of them can be read from the local file.
    std::function<void(std::int64_t total)> onWritten{};
};

struct RangeRequest {
    std::string remotePath{};
    std::string fileName{};
    std::string appName{};
    const HVEvent* cancelFlag = nullptr;
    std::int64_t start = 0;
};

inline constexpr std::int64_t kUploadChunkSize = 20 * 1024 * 1024;

struct UploadRequest {
    std::string remoteFolder{};
    std::string localPath{};
    std::string appName = "explorer";
    /// When given, its last component names the upload. It need exist only to date a chunked upload without `date`.
    std::string nameSourcePath{};
    /// Off where nothing stood at the path when the caller looked: the server then refuses to replace what another
    /// client put there meanwhile.
    bool overwrite = true;

    // For chunked uploads only:
    const std::atomic<bool>* cancelFlag = nullptr; ///< tested before each chunk and after the last
    /// Asked just before the last of several chunks goes, with the bytes that the server has taken so far. Its failure
    /// keeps the chunk back and is the upload's result: nothing the earlier chunks brought is complete on the server.
    std::function<TransferResult(std::int64_t sent)> beforeLastChunk{};
    std::int64_t chunkSize = kUploadChunkSize;
    std::string date{}; ///< as from formatDateParameter(); empty for the file's modification time
};

} // namespace Havena

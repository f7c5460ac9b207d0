#pragma once

#include "shared/connector/Calls.h"
#include "shared/connector/ClientSession.h"
#include "shared/connector/LocalFile.h"
#include "shared/connector/Stopwatch.h"

#include <string>

namespace Havena {

/// One file on its way to the server: its names, and the multipart requests that carry it.
class Upload {
public:
    /// Opens the file, or throws Poco's file exception.
    explicit Upload(const UploadRequest& request);

    [[nodiscard]] const std::string& remotePath() const { return path; }
    [[nodiscard]] std::int64_t size() const { return fileSize; }
    [[nodiscard]] const Stopwatch& stopwatch() const { return sinceStart; }

    [[nodiscard]] std::string chunkAddress(std::int64_t offset, bool isLast, const std::string& date) const;
    [[nodiscard]] std::string singleAddress(const std::string& date) const;

    /// Sends the head and what precedes `length` bytes of data.
    void beginPart(ClientSession& session, Poco::Net::HTTPRequest& request, std::int64_t length) const;
    /// Sends the file's next `length` bytes. Throws when it has fewer, so that the request stays incomplete.
    void sendData(ClientSession& session, std::int64_t length) const;
    /// Ends the request and reads the server's verdict.
    static TransferResult endPart(ClientSession& session, const char* caller);

private:
    Stopwatch sinceStart;
    std::string name;
    std::string path;
    std::string addressStart;
    const char* overwrite;
    LocalFile file;
    std::int64_t fileSize;
};

} // namespace Havena

#include "shared/connector/Upload.h"

#include "core/Constants.h"
#include "core/Text.h"
#include "shared/connector/Parameters.h"
#include "shared/connector/Replies.h"
#include "shared/connector/StreamCopy.h"

namespace Havena {

namespace {

using Poco::Net::HTTPResponse;

constexpr auto kBoundary = "---------------------------248221545120005";

std::string partHeader(std::string_view uploadName)
{
    // These three would end the quoted name, or the header line.
    const auto name = replaceAll(replaceAll(replaceAll(uploadName, "\"", "%22"), "\r", "%0D"), "\n", "%0A");
    return concat("--", kBoundary, "\r\nContent-Disposition: form-data; name=\"filedata\"; filename=\"", name,
                  "\"\r\nContent-Type: application/octet-stream\r\n\r\n");
}

std::string partTrailer()
{
    return concat("\r\n--", kBoundary, "--\r\n");
}

bool reportsSuccess(std::string_view text)
{
    return text.find("Succeeded") != std::string_view::npos || text.find("OK") != std::string_view::npos;
}

} // namespace

Upload::Upload(const UploadRequest& request)
    : name(splitRemotePath(request.nameSourcePath.empty() ? request.localPath : request.nameSourcePath).name),
      path(request.remoteFolder + (request.remoteFolder.ends_with('/') ? "" : "/") + name),
      addressStart(
          concat(kApiUploadAppName, request.appName, "&path=", encodeParam(request.remoteFolder), "&expandzip=0")),
      overwrite(request.overwrite ? "&overwrite=1" : "&overwrite=0"), file(request.localPath, LocalFile::Mode::Read),
      fileSize(file.size())
{}

std::string Upload::chunkAddress(std::int64_t offset, bool isLast, const std::string& date) const
{
    // Only the first part is refused where something has come meanwhile: the later ones continue the upload that it
    // began, and a server that places the file at its first part would refuse them all.
    return concat(addressStart, "&offset=", offset, "&complete=", isLast, "&date=", date,
                  offset == 0 ? overwrite : "&overwrite=1", "&filesize=", fileSize);
}

std::string Upload::singleAddress(const std::string& date) const
{
    return concat(addressStart, "&date=", date, overwrite, "&filesize=", fileSize, "&complete=1");
}

void Upload::beginPart(ClientSession& session, Poco::Net::HTTPRequest& request, std::int64_t length) const
{
    const auto header = partHeader(name);
    request.setContentType(concat("multipart/form-data; boundary=", kBoundary));
    request.setContentLength64(std::ssize(header) + length + std::ssize(partTrailer()));
    session.sendRequest(request, header);
}

void Upload::sendData(ClientSession& session, std::int64_t length) const
{
    copyStream([this](std::span<char> into) { return file.read(into); },
               [&session](std::string_view bytes) { session.sendBody(bytes); }, length);
}

TransferResult Upload::endPart(ClientSession& session, const char* caller)
{
    session.sendBody(partTrailer());
    auto& reply = session.reply();
    if (reply.status() != HTTPResponse::HTTP_OK) {
        const bool isUnauthorized = reply.status() == HTTPResponse::HTTP_UNAUTHORIZED;
        rootLog.error(caller, isUnauthorized ? " : Invalid Credentials : " : " : Bad HTTP Status : ", reply.status(),
                      " : ");
    }
    const auto text = readReplyText(reply);
    rootLog.trace(caller, " : Response String : [", text, "]");

    // The words alone prove nothing: an error page that speaks of a TOKEN has "OK" in it.
    if (reply.hasSuccessStatus() && reportsSuccess(text))
        return {TransferOutcome::Completed};
    return {.errorText = replaceAll(text, "\r\n", "")};
}

} // namespace Havena

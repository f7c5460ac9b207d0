/*
 * Reads the frame of a multipart upload from the start of the request body and works out how much
 * file data it announces. The parts must come in one exact order and spelling; any deviation
 * throws BadRequest.
 */
#include "tests/support/UploadForm.h"

#include <Poco/String.h>

namespace Havena::test {
namespace {

void skip(std::string_view& text, std::string_view expected)
{
    if (!text.starts_with(expected))
        throw BadRequest("malformed multipart request");
    text.remove_prefix(expected.size());
}

/// Only the three characters that a quoted name cannot hold arrive encoded.
std::string decodedName(std::string_view quoted)
{
    std::string name(quoted);
    // A percent sign itself is not encoded, so other sequences such as "%20" stay as they are.
    for (const auto& [escape, character] : {std::pair{"%22", "\""}, {"%0D", "\r"}, {"%0A", "\n"}})
        Poco::replaceInPlace(name, escape, character);
    return name;
}

} // namespace

UploadForm::UploadForm(const HttpRequest& request)
{
    const auto contentType = request.header("Content-Type");
    std::string_view boundary = contentType;
    skip(boundary, "multipart/form-data; boundary=");
    const auto delimiter = "--" + std::string(boundary);

    std::string_view rest = request.body;
    skip(rest, delimiter + "\r\nContent-Disposition: form-data; name=\"filedata\"; filename=\"");
    // Stops at a line break as well as a quote; the skip() below then refuses a name that is not
    // closed by a quote.
    const auto quoted = rest.substr(0, rest.find_first_of("\"\r\n"));
    rest.remove_prefix(quoted.size());
    skip(rest, "\"\r\nContent-Type: application/octet-stream\r\n\r\n");

    fileName = decodedName(quoted);
    headerSize = request.body.size() - rest.size();
    trailer = "\r\n" + delimiter + "--\r\n";
    // The size comes from Content-Length because the kept body may be cut short. With a header of
    // 150 bytes, a trailer of 9 and a length of 1159, the data has 1000 bytes. This check keeps
    // the unsigned subtraction from wrapping around.
    if (request.contentLength() < headerSize + trailer.size())
        throw BadRequest("multipart body too short");
    dataSize = request.contentLength() - headerSize - trailer.size();
}

} // namespace Havena::test

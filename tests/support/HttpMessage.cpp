/*
 * Looks up the parts of a received request and builds the head of a reply. Lookups return an empty
 * string for something absent, except required(), which throws BadRequest, as does a malformed
 * number.
 */
#include "tests/support/HttpMessage.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/String.h>

#include <charconv>

namespace Havena::test {
namespace {

std::string valueOrEmpty(const TextMap& texts, const std::string& name)
{
    const auto found = texts.find(name);
    return found == texts.end() ? std::string() : found->second;
}

} // namespace

std::string HttpRequest::header(const std::string& name) const
{
    // The map is keyed by lower-case names, so the name asked for has to be lowered too.
    return valueOrEmpty(headers, Poco::toLower(name));
}

bool HttpRequest::hasHeader(const std::string& name) const
{
    return headers.contains(Poco::toLower(name));
}

std::string HttpRequest::param(const std::string& name) const
{
    return valueOrEmpty(params, name);
}

const std::string& HttpRequest::required(const std::string& name) const
{
    const auto found = params.find(name);
    if (found == params.end())
        throw BadRequest("missing parameter " + name);
    return found->second;
}

std::uint64_t HttpRequest::contentLength() const
{
    // An absent header counts as 0, but one that is present and empty throws BadRequest.
    return hasHeader("Content-Length") ? requestNumber(header("Content-Length")) : 0;
}

std::string HttpReply::head() const
{
    using Poco::Net::HTTPResponse;
    const auto& reason = HTTPResponse::getReasonForStatus(static_cast<HTTPResponse::HTTPStatus>(status));
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers)
        text.append(name).append(": ").append(value).append("\r\n");
    // Every cookie gets a header line of its own, as Set-Cookie values cannot share one.
    for (const auto& [name, value] : cookies)
        text.append("Set-Cookie: ").append(name).append("=").append(value).append("; path=/; HttpOnly\r\n");
    return text + "\r\n";
}

std::uint64_t requestNumber(std::string_view text)
{
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Parsing must reach the end of the text: "12a" stops at the letter and is refused. So are an
    // empty text, a sign, and 18446744073709551616, which is one too large for 64 bits.
    if (error != std::errc() || end != text.data() + text.size())
        throw BadRequest("not a number: " + std::string(text));
    return number;
}

} // namespace Havena::test

#pragma once

#include <Poco/Net/AbstractHTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <functional>
#include <string>
#include <string_view>

namespace Havena {

using RequestForm = Poco::Net::NameValueCollection;

/// The base of every handler: run() is reached only with the right credentials. An exception that leaves run() gives
/// the status 500.
class HTTPRequestHandlerWithBasicAuth : public Poco::Net::AbstractHTTPRequestHandler {
public:
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

protected:
    bool authenticate() override;

    /// The query as it came, still encoded.
    std::string rawQuery();
    /// The parameters of the query; a body is never read.
    RequestForm readRequestForm();

    void replyXml(const std::string& document);
    /// Escapes the text.
    void replyText(std::string_view text,
                   Poco::Net::HTTPResponse::HTTPStatus status = Poco::Net::HTTPResponse::HTTP_OK);
    void replyCommand(std::string_view type, std::string_view result, std::string_view message);
    void replyForbidden();

    /// Runs `work` and logs whatever it throws. Answers whether it ran through.
    static bool logFailures(const std::function<void()>& work);

private:
    void reply(Poco::Net::HTTPResponse::HTTPStatus status, const char* contentType, const std::string& body);
};

/// An element with a text, which is escaped.
std::string xmlText(std::string_view name, std::string_view text);
/// An element around other elements.
std::string xmlGroup(std::string_view name, std::string_view elements);

} // namespace Havena

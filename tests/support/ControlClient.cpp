/*
 * Sends GET requests over HTTPS to the control server on this machine and wraps each answer in a
 * ControlReply. The command helpers build a target and pass it to get, which adds the parameters
 * and hands the result to exchange for the actual request. A failed connection comes back as a
 * reply with status 0, so callers that poll need no exception handling.
 */
#include "tests/support/ControlClient.h"

#include "tests/support/Encoding.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/StreamCopier.h>

namespace Havena::test {

using namespace Poco::Net;

std::string ControlReply::field(const std::string& name) const
{
    try {
        // The body is parsed anew at each call. DOM objects are reference counted, and AutoPtr
        // takes over the reference that the parser and the search hand out.
        const Poco::AutoPtr<Poco::XML::Document> document = Poco::XML::DOMParser().parseString(body);
        const Poco::AutoPtr<Poco::XML::NodeList> found = document->getElementsByTagName(name);
        return found->length() == 0 ? std::string() : found->item(0)->innerText();
    } catch (const Poco::Exception&) {
        throw std::runtime_error("The reply with status " + std::to_string(status) + " is not XML: " + body);
    }
}

ControlClient::ControlClient(std::uint16_t serverPort, const std::string& user, const std::string& password)
    : port(serverPort), authorization(encoding::basicCredentials(user, password))
{}

ControlClient ControlClient::withAuthorization(std::string header) const
{
    // Works on a copy, so the port is kept and this client goes on sending its own header.
    auto client = *this;
    client.authorization = std::move(header);
    return client;
}

ControlReply ControlClient::get(const std::string& target, const TextMap& params) const
{
    std::string whole = target;
    for (const auto& [name, value] : params) {
        // Looks at the text built so far: "/status" gets '?' for its first parameter and '&' for
        // the next, while "/control?command=x" gets '&' from the start. Values are encoded, names
        // are not.
        whole += whole.find('?') == std::string::npos ? '?' : '&';
        whole += name + "=" + encoding::percentEncoded(value);
    }
    try {
        return exchange(whole);
    } catch (const Poco::Exception& error) {
        return {.body = error.displayText()};
    }
}

ControlReply ControlClient::control(const std::string& command, const TextMap& params) const
{
    return get("/control?command=" + encoding::percentEncoded(command), params);
}

ControlReply ControlClient::config(const std::string& command, const TextMap& params) const
{
    return get("/config?command=" + encoding::percentEncoded(command), params);
}

std::string ControlClient::status() const
{
    const auto reply = get("/status");
    // No answer and an HTTP error both give empty text, but a body that is not XML in a good reply
    // makes field throw.
    return reply.status == HTTPResponse::HTTP_OK ? reply.field("status") : std::string();
}

ControlReply ControlClient::exchange(const std::string& target) const
{
    // Each request has a session of its own, so no connection is carried over when the daemon
    // restarts.
    HTTPSClientSession session("127.0.0.1", port, new Context(Context::TLS_CLIENT_USE, "", Context::VERIFY_NONE));
    session.setTimeout(Poco::Timespan(kTimeout.count(), 0));
    HTTPRequest request(HTTPRequest::HTTP_GET, target, HTTPRequest::HTTP_1_1);
    if (!authorization.empty())
        request.set("Authorization", authorization);
    session.sendRequest(request);

    HTTPResponse response;
    std::istream& body = session.receiveResponse(response);
    ControlReply reply{response.getStatus(), response.getContentType()};
    // The stream belongs to the session, so the body has to be copied before this function
    // returns.
    Poco::StreamCopier::copyToString(body, reply.body);
    return reply;
}

} // namespace Havena::test

/*
 * Parses property lists with Poco and runs each GET request on a thread of its own. Unreadable
 * lists and failed requests both come back as nullopt, so the extension sees no Poco exception.
 */
#include "tests/extension/LinuxHost.h"

#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include <fstream>

namespace Havena::sidemark {
namespace {

// Each value is stored under the last key seen, as text whatever its type. The element check skips
// the whitespace between entries, and a repeated key keeps its last value.
Dictionary entriesOf(const Poco::XML::Node& dictionary)
{
    Dictionary entries;
    std::string key;
    for (const auto* node = dictionary.firstChild(); node; node = node->nextSibling()) {
        if (node->nodeName() == "key")
            key = node->innerText();
        else if (node->nodeType() == Poco::XML::Node::ELEMENT_NODE)
            entries[key] = node->innerText();
    }
    return entries;
}

// The URL needs a slash after the host, since the target starts there.
Reply fetch(const std::string& url)
{
    // The target goes out as the extension wrote it; Poco::URI would encode it afresh.
    const size_t targetStart = url.find('/', std::string_view("http://").size());
    try {
        const Poco::URI server(url.substr(0, targetStart));
        Poco::Net::HTTPClientSession session(server.getHost(), server.getPort());
        Poco::Net::HTTPRequest request("GET", url.substr(targetStart), Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::string body;
        Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
        // The status is not looked at, so an error page counts as a reply too.
        return body;
    } catch (const Poco::Exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<Dictionary> LinuxHost::readPropertyList(const std::string& path)
{
    // A missing file reads as an empty stream, which the parser rejects, so it also ends in
    // nullopt.
    std::ifstream file(path);
    Poco::XML::InputSource source(file);
    try {
        const Poco::XML::AutoPtr<Poco::XML::Document> document = Poco::XML::DOMParser().parse(&source);
        const Poco::XML::Node* dictionary = document->getNodeByPath("/plist/dict");
        return dictionary ? std::optional(entriesOf(*dictionary)) : std::nullopt;
    } catch (const Poco::Exception&) {
        return std::nullopt;
    }
}

void LinuxHost::get(const std::string& url, std::function<void(const Reply&)> done)
{
    // The future must be kept: the destructor of one from std::async blocks until its task ends,
    // so dropping it here would make get() wait for the reply.
    requests.push_back(std::async(std::launch::async, [url, done = std::move(done)] { done(fetch(url)); }));
}

} // namespace Havena::sidemark

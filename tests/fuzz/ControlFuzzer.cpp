// The input is what a client sends to the control server, first as it is and then with the right credentials added.

#include "control/RequestHandlerFactory.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "settings/Config.h"
#include "settings/FsDB.h"
#include "shared/connector/Replies.h"
#include "tests/fuzz/Fuzzer.h"
#include "tests/support/Isolation.h"
#include "tests/support/Sandbox.h"

#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

namespace Havena::test {
namespace {

using namespace Poco::Net;

constexpr auto kAuthorization = "Authorization: Basic dWk6a2V5\r\n"; // ui:key
constexpr auto kUserPassword = "the user's own password";

/// The daemon's handlers, without TLS in front of them and with no account behind them.
struct Rig {
    Rig()
    {
        sandbox.writeBranding({{"macupdateurl", ""}});
        HVNotifier::instance().setActivityStore(&FsDB::instance());
        server.start();
    }

    // What "config.xml" sets no request can change, so none makes the handlers look outside the sandbox.
    Sandbox sandbox{{{"driveipcuser", "ui"},
                     {kCfgDriveIpcPassword, "key"},
                     {kCfgPassword, kUserPassword},
                     {kCfgRecoveredLocation, ""},
                     {kCfgMountPoint, "volume"}}};
    ServerSocket socket{SocketAddress("127.0.0.1:0")};
    HTTPServer server{new RequestHandlerFactory, socket, new HTTPServerParams};
};

struct Reply {
    int status = 0; ///< 0 when there is none
    std::string type;
    std::string body;
};

/// The first reply, once the server is done with the connection.
Reply ask(const Rig& rig, const std::string& request)
try {
    StreamSocket client(rig.socket.address());
    client.sendBytes(request.data(), static_cast<int>(request.size()));
    client.shutdownSend();
    std::string wire;
    std::array<char, 4096> block;
    while (const int count = client.receiveBytes(block.data(), block.size()))
        wire.append(block.data(), static_cast<std::size_t>(count));
    require(wire.find(kUserPassword) == std::string::npos || request.find("own") != std::string::npos,
            "the user's password is never told");

    ReplyReader reply(inPieces(wire));
    return {reply.status(), reply.head().getContentType(), readReplyText(reply)};
} catch (const NetException&) {
    return {};
}

bool isWellFormed(const std::string& document)
try {
    parseReplyRecords(document, kXmlConfig);
    return true;
} catch (const Poco::Exception&) {
    return false;
}

void checkBody(const Reply& reply)
{
    if (reply.status != HTTPResponse::HTTP_OK)
        return;
    if (reply.type == "text/html")
        require(reply.body.find('<') == std::string::npos, "a text reply carries no markup");
    else if (reply.body.starts_with('<')) // all but the encrypted export
        require(isWellFormed(reply.body), "an XML reply can be parsed");
}

std::string withCredentials(std::string_view request)
{
    const auto [firstLine, rest] = cut<2>(request, '\n');
    return firstLine + "\n" + kAuthorization + rest;
}

} // namespace

void checkInput(std::string_view input)
{
    static const Rig rig;
    const auto stamp = configStamp();
    const auto stranger = ask(rig, std::string(input));
    require(stranger.status / 100 != 2 && configStamp() == stamp, "a stranger learns nothing and changes nothing");

    // These commands would end the process, or open windows.
    if (input.find("/control") != std::string_view::npos)
        return;
    checkBody(ask(rig, withCredentials(input)));
    if (configStamp() == stamp)
        return;
    const auto settings = ask(rig, withCredentials("GET /config?command=get HTTP/1.1\r\n\r\n"));
    require(isWellFormed(settings.body), "whatever was stored, the settings can still be read");
    FsDB::instance().clearConfig();
}

} // namespace Havena::test

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // The handlers post events, which must not reach a user interface that runs on this machine.
    Havena::test::isolateProcess();
    return 0;
}

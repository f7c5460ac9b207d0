/*
 * Exercises the connection below the queries: TLS checks, proxies, aborting, timeouts and servers
 * that hang up. The fixture runs a plain and a TLS server side by side, so several tests repeat
 * the same steps on both. TLS settings are made through a static call and do not belong to a
 * connector, so a test that changes them must do so before it builds the client. The tests on
 * aborting and signals also depend on a fixed order of steps.
 */
#include "core/Log.h"
#include "shared/connector/ClientSession.h"
#include "tests/connector/ConnectorFixture.h"
#include "tests/support/FakeProxy.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/URIStreamOpener.h>

#include <csignal>
#include <future>

namespace Havena::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = std::size_t{1024} * 1024;

class Transport : public ConnectorFixture {
protected:
    // Runs for each test, since the framework builds a new fixture every time. A test that loosens
    // the checks therefore does not affect the next one.
    Transport() { HVConnector::initSSL("CLIENT_USE", "VERIFY_STRICT"); }

    FakeServer secureServer{{.tls = TlsAuthority::trusted().issue({"localhost", "127.0.0.1", "files.invalid"})}};
    const UploadRequest upload{.remoteFolder = "/user1", .localPath = localFile};
    // The copy gets its own name, so the download cannot overwrite the file it is compared with.
    const DownloadRequest download{.remotePath = "/user1/local.bin", .localPath = sandbox.root() / "copy.bin"};
};

TEST_F(Transport, FiftyMiBComeBackByteForByte)
{
    const auto content = randomContent(50 * kMiB);
    writeFile(localFile, content);
    for (auto* target : {&server, &secureServer}) {
        auto client = connectorFor(*target);
        EXPECT_TRUE(client.chunkedUploadFile(upload));
        // This is 40 times 1048576, so the last request starts at 40 MiB and carries the remaining
        // 10. It shows that the file was sent in pieces.
        EXPECT_EQ(target->lastRequest().param("offset"), "41943040");
        EXPECT_TRUE(client.downloadFile(download));
        // Comparing inside EXPECT_TRUE keeps a failure from printing 50 MiB twice.
        EXPECT_TRUE(readFile(download.localPath) == content);
    }
}

TEST_F(Transport, StrictTlsRefusesUnknownAuthoritiesAndWrongNames)
{
    EXPECT_TRUE(
        connectorFor(secureServer, {{"url", concat("HTTPS://localhost:", secureServer.port())}}).getFileList("/"));

    // The first certificate comes from an unknown authority, the second from the known one but for
    // another host. Each is wrong in one way only, so both checks are tested separately.
    for (const auto& identity : {TlsAuthority().issue(), TlsAuthority::trusted().issue({"other.example"})}) {
        FakeServer impostor({.tls = identity});
        HVConnector::initSSL("tlsv1_2_client_use", "VERIFY_RELAXED");
        for (const auto* host : {"127.0.0.1", "localhost"}) {
            auto client = connectorFor(impostor, {{"url", impostor.url(host)}});
            EXPECT_FALSE(client.Authenticate(false));
            EXPECT_THAT(client.getLastError(), testing::ContainsRegex("[Cc]ertificate"));
        }
        // The handshake fails before a request is sent, so the login data never reaches this
        // server.
        EXPECT_EQ(impostor.count(), 0U);

        // With checking off the same server accepts the login, which proves that the certificate
        // was the reason for the refusals above.
        HVConnector::initSSL("TLSV1_3_CLIENT_USE", "VERIFY_NONE");
        EXPECT_TRUE(connectorFor(impostor).Authenticate(false));
    }
}

TEST_F(Transport, TlsSetUpNeedsBothFiles)
{
    for (const auto* name : {"clientcert.pem", "clientca.pem"}) {
        std::filesystem::rename(name, "aside");
        EXPECT_THROW(HVConnector::initSSL("CLIENT_USE", "VERIFY_STRICT"), Poco::Exception) << name;
        // The file must be back before the next round and for later tests. EXPECT_THROW does not
        // leave the function when it fails, so this line still runs.
        std::filesystem::rename("aside", name);
    }
}

TEST_F(Transport, TlsThatIsDroppedEndsADocumentButNoFile)
{
    // Sends a body without a length and then ends the connection abruptly. For a listing, the
    // closed XML element shows that the document is complete. A file has no such mark, so its
    // download has to fail.
    const auto dropAfterBody = [](const HttpRequest&, HttpConnection& connection) {
        connection.discardBody();
        connection.send("HTTP/1.1 200 OK\r\n\r\n<entries/>");
        throw ConnectionLost();
    };
    const HttpListener abrupt(kAnyPort, dropAfterBody, TlsAuthority::trusted().issue());
    auto client = connectorFor(server, {{"url", concat("https://localhost:", abrupt.port())}});
    EXPECT_TRUE(client.getFileList("/"));
    EXPECT_EQ(client.downloadFile(download).errorText, "Download failed");
}

TEST_F(Transport, ProxyRelaysPlainRequestsAndTunnelsTls)
{
    const FakeProxy proxy("bob", "p:w");
    for (auto* target : {&server, &secureServer}) {
        auto settings = proxy.settings();
        // Names under .invalid do not resolve, so this address can only be reached through the
        // proxy.
        settings["url"] = target->url("files.invalid");
        EXPECT_TRUE(connectorFor(*target, settings).getFileList("/"));
        // A plain request gives the proxy the full address, whereas a TLS tunnel names only host
        // and port and hides the path.
        EXPECT_EQ(proxy.requests().back().target,
                  target == &server ? settings["url"] + "/core/getfilelist" : concat("files.invalid:", target->port()));
        settings["httpproxypassword"] = "";
        EXPECT_FALSE(connectorFor(*target, settings).getFileList("/"));
        EXPECT_FALSE(proxy.requests().back().hasHeader("Proxy-Authorization"));
    }
    // The last request to arrive here was sent with the proxy password set, so this shows that the
    // credentials stay with the proxy.
    EXPECT_FALSE(secureServer.lastRequest().hasHeader("Proxy-Authorization"));
    // A proxy host without a port is ignored and the listing goes directly to the server.
    EXPECT_TRUE(connectorFor(server, {{"httpproxyhost", "without.a.port"}}).getFileList("/"));
}

TEST_F(Transport, AbortEndsEveryWaitButNoLaterCall)
{
    writeFile(localFile, std::string(20 * kMiB, 'x'));
    server.inject(Call::List, Fault().hang());
    server.inject(Call::Upload, Fault().pauseAt(1));
    auto listing = std::async(std::launch::async, [&] { return bool(connector.getFileList("/")); });
    auto sending = std::async(std::launch::async, [&] { return bool(connector.chunkedUploadFile(upload)); });
    // An abort does not affect calls that start later, so both must be in progress before it is
    // issued. Otherwise they could miss it and wait on.
    EXPECT_TRUE(server.waitUntilHeld(2));

    Poco::Net::ServerSocket mute(Poco::Net::SocketAddress("127.0.0.1", kAnyPort));
    auto other = connectorFor(server, {{"url", "https://" + mute.address().toString()}});
    auto handshake = std::async(std::launch::async, [&] { return bool(other.getFileList("/")); });
    // Returns once the client has connected, which leaves it waiting for a TLS answer that never
    // comes. The variable keeps the socket open; closing it would end the handshake without the
    // abort.
    const auto accepted = mute.acceptConnection();

    HVConnector::abortCalls();
    for (auto* call : {&listing, &sending, &handshake}) {
        EXPECT_EQ(call->wait_for(kPatience), std::future_status::ready);
        EXPECT_FALSE(call->get());
    }
    // The same connector works again at once, with no reset after the abort.
    EXPECT_TRUE(connector.logoutSession());
}

TEST_F(Transport, SilentServerTimesOut)
{
    server.inject(Call::Any, Fault().hang());
    ClientSession session(Poco::URI(server.url()), std::nullopt, {.timeout = 200ms});
    Poco::Net::HTTPRequest request("GET", "/", "HTTP/1.1");
    // Sending succeeds; it is waiting for the reply that exceeds the 200 ms.
    session.sendRequest(request);
    EXPECT_THROW(session.reply(), Poco::TimeoutException);
}

TEST_F(Transport, ServerThatHangsUpRaisesNoSignal)
{
    const HttpListener rude(
        kAnyPort, [](auto&, auto&) { throw ConnectionLost(); }, TlsAuthority::trusted().issue());
    sigset_t none;
    // An empty mask lets SIGPIPE through to this thread, and the default action would end the
    // whole program. A write that raises the signal therefore cannot go unnoticed.
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    const auto usual = std::signal(SIGPIPE, SIG_DFL);

    for (const auto* scheme : {"http", "https"}) {
        ClientSession session(Poco::URI(concat(scheme, "://127.0.0.1:", rude.port())), std::nullopt, {kPatience});
        Poco::Net::HTTPRequest request("POST", "/", "HTTP/1.1");
        session.sendRequest(request);
        // The first failure may be the reset itself; it is a write after it that raises the signal.
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_THROW(session.sendBody(std::string(20 * kMiB, 'x')), Poco::Exception);
    }
    // The handler is process-wide, so the earlier one is put back for the tests that follow.
    std::signal(SIGPIPE, usual);
}

TEST_F(Transport, UnusableAddressFailsTheCall)
{
    // No host, a port that is no number, and a scheme the connector does not support. They must
    // give Unknown rather than Absent, and no exception may reach the caller.
    for (const auto* url : {"", "http://host:port", "gopher://127.0.0.1"}) {
        HVRecord record;
        EXPECT_EQ(connectorFor(server, {{"url", url}}).getFileInfo("/", record), RemoteLookup::Unknown) << url;
    }
}

TEST_F(Transport, UriOpenerLearnsHttpsOnce)
{
    const HVConnector first(settingsFor(server), true, "Agent");
    // The opener is shared by the whole process, and Poco throws when a scheme is registered
    // twice. The second connector must therefore notice that https is already known.
    const HVConnector second(settingsFor(server), true, "Agent");
    // The opener returns a stream that the caller owns, hence the unique_ptr. Opening a TLS
    // address proves that the registration took place.
    const std::unique_ptr<std::istream> document(
        Poco::URIStreamOpener::defaultOpener().open(secureServer.publish("/version.xml", "<info/>")));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*document), {}), "<info/>");
}

} // namespace
} // namespace Havena::test

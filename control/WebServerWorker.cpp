#include "control/WebServerWorker.h"

#include "control/RequestHandlerFactory.h"
#include "core/Constants.h"
#include "core/Log.h"
#include "session/HVUtil.h"

#include <Poco/Net/AcceptCertificateHandler.h>
#include <Poco/Net/KeyConsoleHandler.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>

#include <cerrno>

namespace Havena {
namespace {

using namespace Poco::Net;

constexpr auto kDefaultPort = "34321";
constexpr int kBacklog = 64;
constexpr int kMaxQueued = 100;
constexpr int kVerificationDepth = 9;
/// Also the longest that an idle thread which has missed the stop keeps the exit waiting.
const Poco::Timespan kThreadIdleTime(1, 0);

Context::Ptr initializeServerContext()
{
    // The handlers come first: loading the key may ask for its passphrase.
    const Poco::SharedPtr<PrivateKeyPassphraseHandler> passphrases = new KeyConsoleHandler(true);
    const Poco::SharedPtr<InvalidCertificateHandler> certificates = new AcceptCertificateHandler(true);
    Context::Ptr context = new Context(Context::SERVER_USE, "key.pem", "cert.pem", "", Context::VERIFY_NONE,
                                       kVerificationDepth, false, "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH");
    SSLManager::instance().initializeServer(passphrases, certificates, context);
    return context;
}

} // namespace

ControlServer::StartResult WebServerWorker::start()
{
    controlLog.debug("Starting WebServerWorker Thread");
    try {
        listen();
        return StartResult::Listening;
    } catch (const Poco::Exception& error) {
        controlLog.error("run ", error.displayText());
        return error.code() == EADDRINUSE ? StartResult::PortInUse : StartResult::Failed;
    } catch (const std::exception&) {
        controlLog.error("run: Unknown Exception starting IPC server ");
        return StartResult::Failed;
    }
}

void WebServerWorker::listen()
{
    const auto port = fieldOf(firstRecord(HVUtil::instance().getConfigRecords(false)), kCfgDriveIpcPort, kDefaultPort);
    SecureServerSocket socket(initializeServerContext());
    // The constructor that binds would share the port with whoever else listens on it.
    socket.bind(SocketAddress("127.0.0.1:" + port), true, false);
    socket.listen(kBacklog);

    HTTPServerParams::Ptr parameters = new HTTPServerParams;
    parameters->setMaxQueued(kMaxQueued);
    parameters->setMaxThreads(kMaxThreads);
    parameters->setThreadIdleTime(kThreadIdleTime);
    parameters->setKeepAlive(true);
    parameters->setMaxKeepAliveRequests(0);

    threads.emplace("Skydock", 1, 2 * kMaxThreads); // a thread that has just left the server is not free at once
    server.emplace(connections.factory(parameters, new RequestHandlerFactory), *threads, socket, parameters);
    controlLog.info("Starting IPC Server on ", socket.address().toString());
    server->start();
}

void WebServerWorker::stop()
{
    controlLog.debug("Shutdown WebServerWorker Thread");
    server->stop();
    connections.endAll();
    threads->joinAll();
    controlLog.debug("WebServerWorker Thread exited");
}

} // namespace Havena

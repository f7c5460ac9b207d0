// The stand-ins as a program, for trying the daemon by hand and for the benchmark.

#include "tests/support/FakeServer.h"
#include "tests/support/FakeUi.h"
#include "tests/support/Files.h"

#include <csignal>
#include <iostream>
#include <limits>

namespace {

using namespace Havena::test;

constexpr const char* kUsage =
    R"(Usage: hvstandin [--root FOLDER] [--port PORT] [--user NAME] [--password TEXT] [--tls FILE] [--ui]
Serves a folder as a Havena file server on 127.0.0.1 until it is interrupted or terminated.

  --root FOLDER    holds <user>/, SHARED/ and EXTERNAL/, which are made when missing (default: a temporary folder)
  --port PORT      default: a free one
  --user NAME      default: user1
  --password TEXT  default: "s3cret &=pass"
  --tls FILE       serves HTTPS, and writes the certificate of its authority to FILE
  --ui             also stands in for the user-interface application

Once it listens it prints "cookie <the Cookie header of a session>" and "url <its address>", and from then on, with
--ui, "event <path> <text>" for each of the daemon's events.
)";

// The outcome of the command line. An empty authorityFile means that the server is started without
// TLS.
struct Arguments {
    FakeServerOptions server;
    std::filesystem::path authorityFile;
    bool withUi = false;
};

std::uint16_t parsePort(const std::string& text)
{
    const auto port = requestNumber(text);
    // The range is checked before the cast, which would wrap silently: 65537 would become port 1.
    if (port > std::numeric_limits<std::uint16_t>::max())
        throw std::invalid_argument("not a port: " + text);
    return static_cast<std::uint16_t>(port);
}

// Returns false only for an unknown option, which leads to the usage text. A bad port throws
// instead, so that main can print what was wrong with it.
bool applyOption(Arguments& arguments, const std::string& option, const std::string& value)
{
    if (option == "--root")
        arguments.server.root = value;
    else if (option == "--port")
        arguments.server.port = parsePort(value);
    else if (option == "--user")
        arguments.server.user = value;
    else if (option == "--password")
        arguments.server.password = value;
    else if (option == "--tls")
        arguments.authorityFile = value;
    else
        return false;
    return true;
}

std::optional<Arguments> parseArguments(const std::vector<std::string>& words)
{
    Arguments arguments;
    for (auto word = words.begin(); word != words.end(); ++word) {
        const auto& option = *word;
        // The only option without a value, so it is handled before the next word is consumed.
        if (option == "--ui")
            arguments.withUi = true;
        else if (++word == words.end() || !applyOption(arguments, option, *word))
            return std::nullopt;
    }
    return arguments;
}

/// Must come before the first thread, which inherits the mask.
sigset_t blockStopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, number);
    // A blocked signal stays pending instead of ending the process, until sigwait in run takes it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

void printEvent(const UiEvent& event)
{
    // The line is joined before it is inserted, so that it goes out in one piece, and flushed so
    // that a reader on a pipe gets it at once.
    std::cout << "event " + event.target + " " + event.body + "\n" << std::flush;
}

void run(Arguments arguments)
{
    // Writing to a connection that the other side has closed then fails with an error instead of
    // killing the program.
    std::signal(SIGPIPE, SIG_IGN);
    const auto stopSignals = blockStopSignals();
    // Has to happen before the server is made, which takes the options in its constructor. The
    // certificate is also on disk before the address is printed, so whoever waits for the "url"
    // line can read it.
    if (!arguments.authorityFile.empty()) {
        writeFile(arguments.authorityFile, TlsAuthority::trusted().certificate());
        arguments.server.tls = TlsAuthority::trusted().issue();
    }
    FakeServer server(arguments.server);
    server.setRecording(false);
    // Declared after the server, so it is destroyed before it.
    std::optional<FakeUi> ui;
    if (arguments.withUi)
        ui.emplace(FakeUi::kEventPort, printEvent);
    std::cout << "cookie " + server.ssoCookies("; ") + "\nurl " + server.url() + "\n" << std::flush;

    int received = 0;
    // Sleeps until one of the blocked signals arrives. Which one does not matter: returning from
    // here runs the destructors, and main then reports success.
    sigwait(&stopSignals, &received);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // The program's own name is left out. A command line that can't be parsed gets the usage
        // text and an exception gets its message, and both end in failure.
        if (const auto arguments = parseArguments({argv + 1, argv + argc})) {
            run(*arguments);
            return EXIT_SUCCESS;
        }
        std::cerr << kUsage;
    } catch (const std::exception& error) {
        std::cerr << "hvstandin: " << error.what() << '\n';
    }
    return EXIT_FAILURE;
}

#include "platform/CrashReport.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <typeinfo>

namespace Havena::platform {
namespace {

struct FatalSignal {
    int number;
    const char* name;
};

constexpr std::array kFatalSignals{FatalSignal{SIGABRT, "SIGABRT"}, FatalSignal{SIGSEGV, "SIGSEGV"},
                                   FatalSignal{SIGBUS, "SIGBUS"}, FatalSignal{SIGFPE, "SIGFPE"},
                                   FatalSignal{SIGILL, "SIGILL"}};
constexpr std::size_t kDeepestStack = 64;
constexpr std::size_t kLongestPath = 4096;

/// The handlers that were there before the first call, by the signal's place in kFatalSignals.
std::array<struct sigaction, kFatalSignals.size()> earlierActions{};
std::once_flag firstCall;

/// Read by the handler, so a plain buffer; written before the threads that could fail start, and when the log moves.
std::array<char, kLongestPath> reportFile{};

/// Set once a report is written: the abort that ends a report of an exception is not reported again.
std::atomic<bool> hasReported{false};

// Everything below, the terminate handler aside, may run in a signal handler: no allocation, no locks, only calls
// that are safe there.

void writeText(int file, std::string_view text)
{
    while (!text.empty()) {
        const auto written = ::write(file, text.data(), text.size());
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

/// In the form of the log lines' thread handles.
void writeHex(int file, std::uintptr_t value)
{
    std::array<char, 2 + (2 * sizeof(value))> digits{};
    auto at = digits.size();
    do {
        digits[--at] = "0123456789abcdef"[value % 16];
        value /= 16;
    } while (value != 0);
    digits[--at] = 'x';
    digits[--at] = '0';
    writeText(file, {digits.data() + at, digits.size() - at});
}

void writeNumber(int file, int value)
{
    std::array<char, 12> digits{};
    auto at = digits.size();
    auto rest = static_cast<unsigned>(value < 0 ? -value : value);
    do {
        digits[--at] = static_cast<char>('0' + (rest % 10));
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        digits[--at] = '-';
    writeText(file, {digits.data() + at, digits.size() - at});
}

/// Writes the report to each place: a line that begins with `what`, ends with the thread, and the stack below it.
template <typename WriteWhat>
void report(const WriteWhat& writeWhat)
{
    hasReported = true;
    std::array<void*, kDeepestStack> frames{};
    const int depth = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    const int logFile = reportFile[0] != '\0' ? ::open(reportFile.data(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    for (const int file : {logFile, STDERR_FILENO}) {
        if (file < 0)
            continue;
        writeText(file, "FATAL [reportFatalEnds] : ");
        writeWhat(file);
        writeText(file, " in thread ");
        writeHex(file, reinterpret_cast<std::uintptr_t>(reinterpret_cast<void*>(::pthread_self())));
        writeText(file, ". The daemon ends. Its stack:\n");
        ::backtrace_symbols_fd(frames.data(), depth, file);
    }
    if (logFile >= 0)
        ::close(logFile);
}

void onFatalSignal(int signal, siginfo_t* info, void* context)
{
    std::size_t index = 0;
    while (index < kFatalSignals.size() && kFatalSignals[index].number != signal)
        ++index;
    if (!hasReported.exchange(true) && index < kFatalSignals.size()) {
        report([&](int file) {
            writeText(file, "Signal ");
            writeNumber(file, signal);
            writeText(file, " (");
            writeText(file, kFatalSignals[index].name);
            writeText(file, ")");
        });
    }
    const auto& earlier = earlierActions.at(index < kFatalSignals.size() ? index : 0);
    const bool hasEarlierHandler =
        index < kFatalSignals.size() && earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN;
    if (hasEarlierHandler) { // a sanitizer's, which reports in its own way
        if ((earlier.sa_flags & SA_SIGINFO) != 0)
            earlier.sa_sigaction(signal, info, context);
        else
            earlier.sa_handler(signal);
        return;
    }
    // Returning from the handler makes a fault happen again, now with the default action; a signal sent by another
    // process does not come back, so it is raised anew.
    ::signal(signal, SIG_DFL);
    if (info == nullptr || info->si_code <= 0)
        ::raise(signal);
}

/// The type and text of the exception that is on its way, or why there is none.
std::string describeCurrentException()
{
    const auto error = std::current_exception();
    if (!error)
        return "std::terminate without an exception";
    const auto* const type = abi::__cxa_current_exception_type();
    std::string name = type != nullptr ? type->name() : "an unknown type";
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled)
        name = demangled.get();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return "Uncaught exception " + name + ": " + caught.what();
    } catch (...) {
        return "Uncaught exception " + name;
    }
}

[[noreturn]] void onTerminate()
{
    const auto what = describeCurrentException();
    if (!hasReported.exchange(true))
        report([&](int file) { writeText(file, what); });
    std::abort();
}

} // namespace

void reportFatalEnds()
{
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    std::call_once(firstCall, [&] {
        std::array<void*, 1> frame{};
        ::backtrace(frame.data(), 1); // loads what it needs now, not in a handler
        for (std::size_t index = 0; index < kFatalSignals.size(); ++index)
            ::sigaction(kFatalSignals[index].number, nullptr, &earlierActions.at(index));
    });
    for (const auto& fatal : kFatalSignals)
        ::sigaction(fatal.number, &action, nullptr);
    std::set_terminate(onTerminate);
}

void setFatalReportFile(const std::string& path)
{
    const auto length = std::min(path.size(), reportFile.size() - 1);
    std::memcpy(reportFile.data(), path.data(), length);
    reportFile.at(length) = '\0';
}

} // namespace Havena::platform

/*
 * Starts a program with fork and exec, sends its output to a file and collects its exit status.
 * The constructor prepares all that the child needs before the fork; afterwards isRunning, wait
 * and kill go through reap, which stores the status once the process has ended.
 */
#include "tests/support/ChildProcess.h"

#include "tests/support/Descriptor.h"
#include "tests/support/Host.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

namespace Havena::test {
namespace {

constexpr int kCannotRun = 127;
constexpr int kSignalBase = 128;

/// Runs between fork and exec of a process with threads, so it allocates nothing.
[[noreturn]] void become(const std::vector<char*>& arguments, int output)
{
    dieWithParent();
    std::signal(SIGPIPE, SIG_DFL); // The tests ignore it; passing that on would hide a program's own neglect.
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    ::execv(arguments.front(), arguments.data());
    ::_exit(kCannotRun);
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> command, const std::filesystem::path& outputFile)
{
    // One element more than the command has, since execv needs a null pointer at the end. It is
    // filled before the fork because the child may not allocate.
    std::vector<char*> arguments(command.size() + 1, nullptr);
    for (std::size_t index = 0; index < command.size(); ++index)
        arguments[index] = command[index].data();

    // O_CLOEXEC closes this descriptor at exec, while the copies made by dup2 stay open as the
    // program's output.
    const Descriptor output(::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644));
    if (output.isOpen())
        id = ::fork();
    // If the file could not be opened, id is still -1, so this check covers both a failed open and
    // a failed fork.
    if (id < 0)
        throw std::system_error(errno, std::generic_category(), "starting " + command.front());
    if (id == 0)
        become(arguments, output.get());
}

bool ChildProcess::isRunning()
{
    reap(WNOHANG);
    return !status;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    return waitUntil([this] { return !isRunning(); }, timeout) ? status : std::nullopt;
}

void ChildProcess::kill()
{
    // Signals only a process not yet reaped, because its id may belong to another one after that.
    if (isRunning())
        ::kill(id, SIGKILL);
    reap(0);
}

void ChildProcess::reap(int waitOptions)
{
    int state = 0;
    // A process can be reaped once, so a stored status is kept and later calls do nothing. An end
    // by SIGKILL, signal 9, gives 128 + 9 = 137.
    if (!status && ::waitpid(id, &state, waitOptions) == id)
        status = WIFEXITED(state) ? WEXITSTATUS(state) : kSignalBase + WTERMSIG(state);
}

} // namespace Havena::test

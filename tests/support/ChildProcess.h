#pragma once

#include "tests/support/Wait.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Havena::test {

/// A running program. It outlives neither this object nor, where the system can see to that, the thread that made it.
class ChildProcess {
public:
    /// `command` is the program's path and its arguments. Standard output and standard error replace `outputFile`.
    ChildProcess(std::vector<std::string> command, const std::filesystem::path& outputFile);
    ~ChildProcess() { kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return id; }
    [[nodiscard]] bool isRunning();
    /// The exit status, or 128 plus the signal that ended it. Nothing when it still runs after `timeout`.
    [[nodiscard]] std::optional<int> wait(std::chrono::milliseconds timeout = kPatience);
    /// Sends SIGKILL and waits for the end.
    void kill();

private:
    void reap(int waitOptions);

    pid_t id = -1;
    std::optional<int> status;
};

} // namespace Havena::test

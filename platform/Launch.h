#pragma once

#include <spawn.h>

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

namespace Havena::platform {

enum class LaunchMode { Wait, Detach };

/// Starts the program `arguments[0]`, found through PATH and without a shell. It gets /dev/null for its standard
/// streams, none of our other descriptors and none of our signal settings, and leaves no zombie.
/// The result is the reason why it could not be started; how it ends is not reported.
[[nodiscard]] std::error_code launch(std::vector<std::string> arguments, LaunchMode mode);

/// Starts the program as launch() does and waits for it, but kills it when it has not ended after `patience`.
void runFor(std::vector<std::string> arguments, std::chrono::milliseconds patience);

/// The path in a form that no program takes for an option.
[[nodiscard]] inline std::string asOperand(const std::string& path)
{
    return path.starts_with('-') ? "./" + path : path;
}

namespace detail {
/// Each system's way to close all descriptors but the standard streams in the child. Returns the spawn flags it needs.
int closeOtherDescriptors(posix_spawn_file_actions_t& actions);

/// This process's environment.
char** environment();
} // namespace detail

} // namespace Havena::platform

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Havena::test {

/// Steps for runTrial(), in groups that make sense only whole, such as a safe save. Any group may be left out.
using StepGroups = std::vector<std::string>;

/// Failing: every call of one kind fails from some point on. The others: that share of the calls that change the
/// server, and of the questions about a path, fail in any of the ways in which a server fails.
enum class ServerHealth { Sound, Failing, FailsAQuarter, FailsHalf };

/// The same seed gives the same steps on every system.
StepGroups randomSteps(std::uint64_t seed, ServerHealth health);

/// Failures of that share of the calls from the start, with the steps run back to back.
StepGroups flakySteps(std::uint64_t seed, int percent);

std::string joinSteps(const StepGroups& groups);

} // namespace Havena::test

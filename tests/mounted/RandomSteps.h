#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Havena::test {

/// Steps for runTrial(), in groups that make sense only whole, such as a safe save. Any group may be left out.
using StepGroups = std::vector<std::string>;

enum class ServerHealth { Sound, Failing };

/// The same seed gives the same steps on every system.
StepGroups randomSteps(std::uint64_t seed, ServerHealth health);

std::string joinSteps(const StepGroups& groups);

} // namespace Havena::test

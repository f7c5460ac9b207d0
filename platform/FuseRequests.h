#pragma once

#include <span>

namespace Havena::platform {

/// Whether a request, as the kernel sent it, renames a name onto itself: the same name in the same folder. libfuse's
/// high-level rename locks its source and its target, and waits for itself for ever when they are one.
bool isRenameOntoItself(std::span<const char> request);

/// Whether a request, as the kernel sent it, only tells that the kernel has forgotten items: it takes no answer.
bool isForget(std::span<const char> request);

} // namespace Havena::platform

#pragma once

#include "platform/Attributes.h"

#include <functional>

namespace Havena {

/// The name under which an extended attribute is kept on the cached copy. macOS would enforce an access list that was
/// stored under its own name, against the daemon too.
const char* storedAttributeName(const char* name);

/// Closes up a list of NUL-ended names over those that the volume does not show. Returns the new length.
size_t removeHiddenAttributeNames(std::span<char> names);

/// The item whose attributes change.
struct AttributeTarget {
    using Step = std::function<int(const std::string& cacheFile)>;

    const char* path;
    /// Runs the step on the cached copy; answers 0 when there is none.
    std::function<int(const Step&)> onCachedCopy;
    /// Never called from inside a step.
    std::function<int(off_t size)> truncate;
};

/// Changes the mode, the owner, the size, the times and the flags, in this order, and stops at the first failure, whose
/// negated error number it returns. An access time counts only together with a modification time.
int applyAttributeChange(const platform::AttributeChange& change, const AttributeTarget& target);

} // namespace Havena

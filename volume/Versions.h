#pragma once

#include <string>

namespace Havena {

/// With `bNewer`, whether `b` is a newer version than `a`; without, whether `a` is newer than `b`. False when either
/// is not made of four dot-separated parts. A part that is no number counts as 0.
bool compareVersions(const std::string& a, const std::string& b, bool bNewer);

} // namespace Havena

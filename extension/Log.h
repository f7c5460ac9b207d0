#pragma once

#include <string>

namespace Havena::sidemark {

/// What Foundation prints in place of an object that is not there.
inline constexpr const char* kMissingText = "(null)";

/// Writes a line to standard error, after the caller's name and line number, and hands it to append().
void _Log(const std::string& text, const char* function = __builtin_FUNCTION(), int line = __builtin_LINE());

/// Adds the text to "FinderSyncLog.txt" in the current folder. Creating that file is what turns the log on.
void append(const std::string& text);

} // namespace Havena::sidemark

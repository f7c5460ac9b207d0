#pragma once

#include <string>
#include <string_view>

namespace Havena {

/// The Poco::DateTimeFormatter pattern for a user's display preference, such as "dd/MM/yyyy" and "HH:mm".
/// An unknown name gives the default pattern.
[[nodiscard]] std::string makeDateTimeFormat(std::string_view dateFormat, std::string_view timeFormat);

/// The number before the first "." of a kernel release; 0 without a ".". When it is no number, the result is 0 and
/// standard error gets a complaint in the name of `caller`.
[[nodiscard]] int kernelMajorVersion(std::string_view release, std::string_view caller);

/// The name of the running system as the server is told it: "macOS Monterey", "Linux".
[[nodiscard]] std::string getOSXVersion();

} // namespace Havena

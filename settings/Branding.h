#pragma once

#include <string>

// The branding in "custom.xml" in the working directory, as it is now. The file counts only when it holds exactly one
// record; otherwise, and for a key that it lacks, the built-in value applies.

namespace Havena {

[[nodiscard]] std::string getProductName();
[[nodiscard]] std::string getCompanyName();

/// The address of the file that names the latest version; may be empty.
[[nodiscard]] std::string getUpdateUrl();
[[nodiscard]] std::string getSupportUrl();

} // namespace Havena

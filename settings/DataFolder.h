#pragma once

#include <filesystem>
#include <string>

namespace Havena {

/// The folder of the database, the log and the images: the configured location as it was given or, without one,
/// "<home>/Library/Application Support/<company>/<product>/data/".
[[nodiscard]] std::string getDataLocation();

/// Puts another folder in the data folder's place, for test mode. Call it before other threads start.
void setConfiguredDataLocation(std::string location);

/// Creates the folder and its missing parents for their owner alone, whatever the umask. Throws
/// std::filesystem::filesystem_error.
void createPrivateFolder(const std::filesystem::path& folder);

} // namespace Havena

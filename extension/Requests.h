#pragma once

#include <string>
#include <string_view>

namespace Havena::sidemark {

/// The address at which the user-interface application answers `pathPrefix` for an item. The item's path is
/// percent-encoded, but for the characters that a URL's query allows, less the ampersand.
std::string requestUrl(std::string_view port, std::string_view pathPrefix, std::string_view itemPath);

} // namespace Havena::sidemark

#pragma once

#include <map>
#include <string>

namespace Havena::test {

/// Settings, parameters or the fields of a record.
using TextMap = std::map<std::string, std::string>;

} // namespace Havena::test

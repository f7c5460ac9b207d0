#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Havena {

/// Something to tell the user. The user interface fills in "{arg1}" to "{arg3}" and takes a leading "ERROR|" to mark
/// an error.
struct ActTemplate {
    std::string_view message;
    int argCount = 0;
};

/// Every activity by its code ("Act01"), in byte order of the codes: "Act100" comes before "Act11".
extern const std::map<std::string, ActTemplate, std::less<>> kActTable;

/// The activity record "message|code|argCount|argument|...". Nothing is escaped. An activity without placeholders
/// drops the arguments; an unknown code has an empty message.
[[nodiscard]] std::string formatActivity(std::string_view code, const std::vector<std::string>& arguments = {});

} // namespace Havena

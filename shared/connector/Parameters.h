#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace Havena {

/// Percent-encodes every byte but ASCII letters, digits and "-_.~".
std::string encodeParam(std::string_view value);

/// The server's date text, in UTC and already encoded: 2024-01-02%2003%3A04%3A05.
std::string formatDateParameter(std::chrono::system_clock::time_point time);

struct RemotePathParts {
    std::string folder; ///< with its trailing "/"; empty when the path is a bare name
    std::string name;
};

/// Cuts a path at its last "/" or "\". Backslashes in the folder become slashes.
RemotePathParts splitRemotePath(std::string_view path);

/// A form body or a query: names and values in the order given.
class Form {
public:
    Form& encoded(std::string_view name, std::string_view value) { return raw(name, encodeParam(value)); }
    Form& number(std::string_view name, std::int64_t value) { return raw(name, std::to_string(value)); }
    /// For values that are encoded already, or that the server expects as they are.
    Form& raw(std::string_view name, std::string_view value);

    [[nodiscard]] const std::string& text() const { return body; }

private:
    std::string body;
};

} // namespace Havena

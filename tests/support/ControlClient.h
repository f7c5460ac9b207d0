#pragma once

#include "tests/support/TextMap.h"

#include <chrono>
#include <cstdint>

namespace Havena::test {

struct ControlReply {
    int status = 0; ///< 0 when no reply came; `body` then holds the reason
    std::string contentType{};
    std::string body{};

    /// The text of the first XML element of that name; empty when there is none. Throws when the body is not
    /// well-formed XML.
    [[nodiscard]] std::string field(const std::string& name) const;
    [[nodiscard]] std::string result() const { return field("result"); }
    [[nodiscard]] std::string message() const { return field("message"); }
};

/// Calls the daemon's control server as the user-interface application does. Any certificate is accepted.
class ControlClient {
public:
    static constexpr std::uint16_t kDefaultPort = 34321;
    static constexpr const char* kDefaultUser = "deskpanelclient";
    static constexpr const char* kDefaultPassword = "uiclientpass!%789xyz";
    static constexpr std::chrono::seconds kTimeout{120};

    explicit ControlClient(std::uint16_t serverPort = kDefaultPort, const std::string& user = kDefaultUser,
                           const std::string& password = kDefaultPassword);

    /// A client that sends this "Authorization" header; none when it is empty.
    [[nodiscard]] ControlClient withAuthorization(std::string header) const;

    // NOLINTBEGIN(modernize-use-nodiscard): many calls are made for their effect alone.

    /// `target` is sent as it is, followed by the parameters, encoded.
    ControlReply get(const std::string& target, const TextMap& params = {}) const;
    /// A command of "/control", such as "loginmount".
    ControlReply control(const std::string& command, const TextMap& params = {}) const;
    /// A command of "/config", such as "set" with the settings as parameters.
    ControlReply config(const std::string& command, const TextMap& params = {}) const;

    // NOLINTEND(modernize-use-nodiscard)

    /// What "/status" says: "0", "1" (could log in unasked) or "2" (mounted); empty when it does not answer.
    [[nodiscard]] std::string status() const;

private:
    [[nodiscard]] ControlReply exchange(const std::string& target) const;

    std::uint16_t port;
    std::string authorization;
};

} // namespace Havena::test

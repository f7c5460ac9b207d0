#pragma once

#include "tests/support/TextMap.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace Havena::test {

/// A request that breaks the protocol. It is answered with status 400.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A request as a stand-in received it.
struct HttpRequest {
    /// Of a longer body, only this much is kept.
    static constexpr std::size_t kKeptBodySize = 64 * 1024;

    std::string method;
    std::string target; ///< path and query, exactly as sent
    std::string path;   ///< the target without its query
    TextMap headers;    ///< by lower-case name
    TextMap params;     ///< of the query and of a form body, decoded ("+" is a blank)
    std::string body;   ///< exactly as sent

    /// Names are compared without regard to case. Empty when absent.
    [[nodiscard]] std::string header(const std::string& name) const;
    [[nodiscard]] bool hasHeader(const std::string& name) const;

    /// Empty when absent.
    [[nodiscard]] std::string param(const std::string& name) const;
    /// Throws BadRequest when absent.
    const std::string& required(const std::string& name) const; // NOLINT(modernize-use-nodiscard)

    [[nodiscard]] std::uint64_t contentLength() const;
};

struct HttpReply {
    int status = 200;
    std::string body{};
    TextMap headers{};
    TextMap cookies{};

    /// The status line and the headers, with the empty line that ends them.
    [[nodiscard]] std::string head() const;
};

/// Digits only. Throws BadRequest for anything else.
std::uint64_t requestNumber(std::string_view text);

} // namespace Havena::test

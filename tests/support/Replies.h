#pragma once

#include "tests/support/HttpMessage.h"

/// The shapes of the file server's replies.
namespace Havena::test::replies {

/// The server will not do what was asked, and says why.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

HttpReply xml(const std::string& root, std::string_view records);
HttpReply command(const std::string& result, const std::string& message);
HttpReply success(const std::string& message = {});

} // namespace Havena::test::replies

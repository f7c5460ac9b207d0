/*
 * Fills in canned answers, either raw or as a command reply; both share one field, so the later
 * call wins.
 */
#include "tests/support/Fault.h"

#include "tests/support/Replies.h"

namespace Havena::test {

Fault& Fault::reply(int status, std::string body, TextMap headers)
{
    return with(cannedReply, HttpReply{status, std::move(body), std::move(headers)});
}

Fault& Fault::refuse(const std::string& message, const std::string& result)
{
    return with(cannedReply, replies::command(result, message));
}

} // namespace Havena::test

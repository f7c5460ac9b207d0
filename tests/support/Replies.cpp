/*
 * Builds status 200 replies with an XML body, each helper resting on the one before: success() is
 * a command() with result "1", and command() is an xml() document with a single record.
 */
#include "tests/support/Replies.h"

#include "tests/support/Encoding.h"

namespace Havena::test::replies {

HttpReply xml(const std::string& root, std::string_view records)
{
    return {200, encoding::xmlDocument(root, records), {{"Content-Type", "text/xml; charset=utf-8"}}};
}

HttpReply command(const std::string& result, const std::string& message)
{
    return xml("commands", encoding::recordElement("command", {{"result", result}, {"message", message}}));
}

HttpReply success(const std::string& message)
{
    return command("1", message);
}

} // namespace Havena::test::replies

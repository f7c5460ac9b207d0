// The input is the cookie text of a single sign-on.

#include "shared/connector/ConnectorFactory.h"
#include "tests/fuzz/Fuzzer.h"

namespace Havena::test {
namespace {

// Ends each cookie with a comma, so that the search for a user "bob" is not met by a cookie for
// "bobby".
std::string textOf(const CookieList& cookies)
{
    std::string text;
    for (const auto& cookie : cookies)
        text += cookie.getName() + "=" + cookie.getValue() + ",";
    return text;
}

} // namespace

void checkInput(std::string_view input)
{
    std::string userName;
    const auto text = textOf(parseCookieString(std::string(input), &userName));
    require(text.find_first_of("\r\n") == std::string::npos, "no cookie can add a line to a request's head");
    require(userName.empty() || text.find("pravel-login-user=" + userName + ",") != std::string::npos,
            "the user's name is that of a cookie");
    // Only text that textOf() has written must survive the round trip; the input itself may be in
    // another form.
    require(textOf(parseCookieString(text)) == text, "cookies that are written out read back the same");
}

} // namespace Havena::test

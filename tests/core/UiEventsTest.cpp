/*
 * Posts events through uiPostEvent and looks at what arrives at FakeUi, which plays the user
 * interface's HTTP server, and at what LogCapture collects meanwhile. An event either reaches its
 * path or leaves an error in the log. The SSO cookie is special in that its text is kept in the
 * process while its event goes out with an empty body.
 */
#include "core/UiEvents.h"

#include "tests/core/LogCapture.h"
#include "tests/support/FakeUi.h"

#include <gmock/gmock.h>

namespace Havena::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

TEST(UiEvents, TheBodyIsPostedAsItIsAndAnyReplyWillDo)
{
    const LogCapture log;
    FakeUi ui;
    // A 500 with a body counts as delivered: the log is still empty at the end.
    ui.replyTo("/criticalerror", "no", 500);
    uiPostEvent(HVUiEvent::CriticalError, "two \"lines\"\nof ü");

    ASSERT_EQ(ui.events().size(), 1U);
    const auto event = ui.events().front();
    EXPECT_EQ(event.method, "POST");
    EXPECT_EQ(event.body, "two \"lines\"\nof ü");
    EXPECT_EQ(event.header("Content-Type"), "application/json");
    EXPECT_THAT(event.header("Connection"), testing::StrCaseEq("close"));
    EXPECT_THAT(log.lines(), testing::IsEmpty());
}

TEST(UiEvents, OnlyEventsHaveAPathHere)
{
    const LogCapture log;
    const FakeUi ui;
    std::string served;
    for (int code = 0; code <= 32; ++code) {
        const auto before = ui.events().size();
        uiPostEvent(static_cast<HVUiEvent>(code));
        // Only a code that was posted makes the count grow, so the codes left out of the text are
        // the ones without a path.
        if (ui.events().size() > before)
            served += std::to_string(code) + ui.events().back().target + " ";
    }

    EXPECT_EQ(served, "8/notification 10/copy_link_to_clipboard 11/show_2FA_dialog 12/show_dev_auth_dialog "
                      "13/show_dev_session_timeout_dialog 14/show_settings_dialog 15/show_quickshare_dialog "
                      "17/show_search_dialog 18/sso_cookie_received 20/show_properties_dialog 23/criticalerror "
                      "24/driveserviceready 25/autoupdateresult 31/renewcfg ");
    // 33 codes were tried, and each one that was not posted must log exactly one line: 14 requests
    // leave 19 lines.
    EXPECT_EQ(log.lines().size(), 33 - ui.events().size());
    EXPECT_THAT(log.lines(), testing::Each(EndsWith("[uiPostEvent] : Invalid uiPostEvent request received!!")));
}

TEST(UiEvents, TheCookieIsKeptAndNotPosted)
{
    const FakeUi ui;
    uiPostEvent(HVUiEvent::SsoCookieReceived, "session=secret");
    // A later event with a body of its own must not replace the kept cookie.
    uiPostEvent(HVUiEvent::RenewCfg, "other");

    EXPECT_THAT(ui.bodies("/sso_cookie_received"), ElementsAre(""));
    EXPECT_EQ(ui.events().at(0).header("Content-Length"), "0");
    EXPECT_EQ(keptSsoCookie(), "session=secret");
    forgetSsoCookie();
    EXPECT_EQ(keptSsoCookie(), "");
}

TEST(UiEvents, WithoutAListenerTheEventIsLoggedAsLost)
{
    const LogCapture log;
    uiPostEvent(HVUiEvent::DriveServiceReady, "ready");

    EXPECT_THAT(log.lines(),
                ElementsAre(HasSubstr("[sendMessageToUI] : sendMessageToUI: Caught Exception Connection refused"),
                            EndsWith("[uiPostEvent] : Unable to post data to UI server /driveserviceready")));
}

} // namespace
} // namespace Havena::test

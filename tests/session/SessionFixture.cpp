#include "tests/session/SessionFixture.h"

#include <utility>

namespace Havena::test {

using namespace std::chrono_literals;

SessionFixture::SessionFixture()
{
    sandbox.configure(server.settings());
    session.setFileStore(this);
    auto& notifier = HVNotifier::instance();
    notifier.setActivityStore(this);
    notifier.setTiming({.postInterval = 1ms, .postTimeout = kPatience, .rateWindow = 0ms});
    notifier.start();
}

SessionFixture::~SessionFixture()
{
    HVNotifier::instance().stop();
    HVNotifier::instance().setActivityStore(nullptr);
    session.setFileStore(nullptr);
}

bool SessionFixture::logIn(const CookieList& cookies, bool cleanCache)
{
    message = error = "untouched";
    session.resetSession();
    session.initialize(names, message, error, cookies, cleanCache);
    return session.isLoggedIn();
}

void SessionFixture::awaitPosts()
{
    const auto markers = ui.count("/deletestatus");
    HVNotifier::instance().postDeleteStatus("marker");
    EXPECT_TRUE(ui.waitForCount("/deletestatus", markers + 1));
}

Texts SessionFixture::takeNotifications()
{
    awaitPosts();
    const auto all = ui.bodies("/notification");
    return {all.begin() + static_cast<std::ptrdiff_t>(std::exchange(notificationsTaken, all.size())), all.end()};
}

Texts SessionFixture::takeActivities()
{
    return std::exchange(activities, {});
}

std::optional<std::int64_t> SessionFixture::sizeOf(const std::string& volumePath)
{
    const auto found = sizes.find(volumePath);
    return found == sizes.end() ? std::nullopt : std::optional(found->second);
}

bool SessionFixture::addActivity(const std::string& record, int)
{
    activities.push_back(record);
    return true;
}

} // namespace Havena::test

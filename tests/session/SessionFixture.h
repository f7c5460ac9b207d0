#pragma once

#include "core/HVNotifier.h"
#include "session/HVUtil.h"
#include "tests/support/FakeServer.h"
#include "tests/support/FakeUi.h"
#include "tests/support/Sandbox.h"

#include <gmock/gmock.h>

namespace Havena::test {

using Texts = std::vector<std::string>;

/// The session between a server, a user interface and a file store that knows the sizes in `sizes`. It is configured
/// for a password login.
class SessionFixture : public testing::Test, protected FileStoreView, private ActivityStore {
protected:
    SessionFixture();
    ~SessionFixture() override;

    /// As the volume does it. The outcome texts are in `message` and `error`, which start as "untouched".
    bool logIn(const CookieList& cookies = {}, bool cleanCache = false);

    /// Waits until the notifier has posted all that it was given.
    void awaitPosts();
    /// What was posted, and what was stored in the activity log, since the last call.
    Texts takeNotifications();
    Texts takeActivities();

    Sandbox sandbox;
    FakeServer server;
    FakeUi ui;
    HVUtil& session = HVUtil::instance();

    HVTopFolderNames names{"My Files", "Team Folders", "Shared with Me", "Network Shares"};
    std::string message;
    std::string error;
    std::map<std::string, std::int64_t> sizes;
    std::vector<bool> cacheInitializations;

private:
    void initializeCache(bool clean) override { cacheInitializations.push_back(clean); }
    std::optional<std::int64_t> sizeOf(const std::string& volumePath) override;
    std::chrono::milliseconds lockExpiration() override { return std::chrono::minutes(10); }
    bool hasPendingUploads() override { return false; }

    bool addActivity(const std::string& record, int type) override;
    bool getActivities(ActivityRows&) override { return false; }

    Texts activities;
    std::size_t notificationsTaken = 0;
};

} // namespace Havena::test

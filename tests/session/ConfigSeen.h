#pragma once

#include "session/HVUtil.h"
#include "settings/Config.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Havena::test {

/// The session looks at "config.xml" and the administrator's defaults only every so often. This waits until what it
/// answers is what they say now, as a user who has edited them by hand would, for a second at most.
inline void awaitConfigSeen()
{
    const auto isSeen = [] {
        const auto now = loadConfig();
        const auto seen = HVUtil::instance().getConfigRecords(true);
        return std::equal(now.begin(), now.end(), seen.begin(), seen.end(),
                          [](const HVRecord& one, const HVRecord& other) { return *one == *other; });
    };
    EXPECT_TRUE(waitUntil(isSeen, std::chrono::seconds(1)));
}

} // namespace Havena::test

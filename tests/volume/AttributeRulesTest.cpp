/*
 * Checks which attribute changes reach a cached copy, in what order, and which attribute names a
 * listing shows. The fixture keeps a real file in a temporary folder and hands
 * applyAttributeChange two callbacks: one runs the steps on the path in copy, the other only
 * records the size and answers truncateResult. A test sets copy or truncateResult first, calls
 * apply, and then looks at the file's status or at the recorded sizes.
 */
#include "volume/AttributeRules.h"

#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Havena {
namespace {

using namespace std::string_literals;

// Both times lie in the past and differ from each other, so a test can tell them apart and also
// from the current time.
constexpr timespec kEarlier{1'500'000'000, 0};
constexpr timespec kLater{1'600'000'000, 0};

class AttributeChanges : public testing::Test {
protected:
    AttributeChanges() { test::writeFile(*copy, "content"); }

    int apply(const platform::AttributeChange& change)
    {
        const auto onCachedCopy = [&](const AttributeTarget::Step& step) { return copy ? step(*copy) : 0; };
        const auto truncate = [&](off_t size) {
            // The file itself keeps its length; only the request is noted.
            sizes.push_back(size);
            return truncateResult;
        };
        return applyAttributeChange(change, {"/a", onCachedCopy, truncate});
    }

    struct stat status() const
    {
        // Needs a copy to be set and to exist.
        struct stat result {};
        EXPECT_EQ(::stat(copy->c_str(), &result), 0);
        return result;
    }

    test::TempFolder cache;
    std::optional<std::string> copy = cache / "a";
    std::vector<off_t> sizes;
    int truncateResult = 0;
};

TEST_F(AttributeChanges, NoModeLocksTheDaemonOutOrSetsAnId)
{
    // The owner's right to read and write is always added, so 0444 becomes 0644 and 0 becomes
    // 0600. The set-id and sticky bits are dropped, so 07755 becomes 0755.
    const std::pair<mode_t, mode_t> cases[] = {{0640, 0640}, {0444, 0644}, {0, 0600}, {07755, 0755}};
    for (const auto& [wanted, stored] : cases) {
        EXPECT_EQ(apply({.mode = wanted}), 0);
        EXPECT_EQ(status().st_mode & ALLPERMS, stored) << std::oct << wanted;
    }

    // On a folder the owner keeps the right to enter as well, hence 0700 and not 0600.
    copy = cache.path();
    EXPECT_EQ(apply({.mode = 0}), 0);
    EXPECT_EQ(status().st_mode & ALLPERMS, 0700U);
}

TEST_F(AttributeChanges, AnAccessTimeCountsOnlyWithAModificationTime)
{
    EXPECT_EQ(apply({.accessTime = kEarlier, .modificationTime = kLater}), 0);
    // Succeeds without touching the file, so the access time set by the line above is still there.
    EXPECT_EQ(apply({.accessTime = kLater}), 0);
    EXPECT_EQ(status().st_atime, kEarlier.tv_sec);
    EXPECT_EQ(status().st_mtime, kLater.tv_sec);

    EXPECT_EQ(apply({.modificationTime = kEarlier}), 0);
    // With a modification time alone, the access time becomes the current time, which is later
    // than kLater.
    EXPECT_GT(status().st_atime, kLater.tv_sec);
    EXPECT_EQ(status().st_mtime, kEarlier.tv_sec);
}

TEST_F(AttributeChanges, AFailedResizeIsReturnedAfterTheModeAndBeforeTheTimes)
{
    truncateResult = -EACCES;
    // The mode is applied, then the resize fails, so the modification time stays at the moment the
    // file was written.
    EXPECT_EQ(apply({.mode = 0606, .size = 3, .modificationTime = kEarlier}), -EACCES);
    EXPECT_EQ(status().st_mode & ALLPERMS, 0606U);
    EXPECT_NE(status().st_mtime, kEarlier.tv_sec);
}

TEST_F(AttributeChanges, AFailedModeOrOwnerStopsBeforeTheSize)
{
    // There is no such file, so the first system call on it fails: once for the mode, once for the
    // group.
    copy = cache / "vanished";
    EXPECT_EQ(apply({.mode = 0600, .size = 3}), -ENOENT);
    EXPECT_EQ(apply({.group = ::getgid(), .size = 3}), -ENOENT);
    EXPECT_TRUE(sizes.empty());
}

TEST_F(AttributeChanges, WithoutACopyOnlyTheSizeChanges)
{
    copy.reset();
    // The size 0 is a wanted size: what counts is that a value is given, not that it differs from
    // zero.
    EXPECT_EQ(apply({.mode = 0600, .size = 0, .modificationTime = kLater, .flags = 1}), 0);
    EXPECT_EQ(sizes, std::vector<off_t>{0});
}

TEST(AttributeNames, TheAccessListIsStoredUnderAHiddenName)
{
    EXPECT_STREQ(storedAttributeName("com.apple.system.Security"), "org.apple.system.Security");
    EXPECT_STREQ(storedAttributeName("com.apple.system.Security2"), "com.apple.system.Security2");

    // The s suffix keeps the NULs inside the literals, which would otherwise end the strings
    // early.
    const std::pair<std::string, std::string> cases[] = {
        {"org.apple.system.Security\0"s, ""},
        {"a\0org.apple.system.Security\0b\0"s, "a\0b\0"s},
        {"org.apple.system.Security2\0"s, "org.apple.system.Security2\0"s},
    };
    for (const auto& [stored, shown] : cases) {
        std::string names = stored;
        // The names are closed up in place, so the leftovers behind the returned length have to be
        // cut off before comparing.
        names.resize(removeHiddenAttributeNames(names));
        EXPECT_EQ(names, shown);
    }
}

} // namespace
} // namespace Havena

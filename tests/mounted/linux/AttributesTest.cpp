/*
 * Checks extended attributes, permissions and locks on a file of the mounted volume. The fixture
 * mounts with the file on the server only, so a test that reads it first works on a cached copy,
 * and the others do without one.
 */
#include "tests/mounted/Mounted.h"

#include <sys/file.h>
#include <sys/xattr.h>

namespace Havena::test {
namespace {

constexpr const char* kName = "user.colour";

std::string attributeOf(const fs::path& file)
{
    std::string value(64, '\0');
    // The call returns the length of the value, which has no terminator. A value of more than 64
    // bytes would fail with ERANGE.
    value.resize(checked(::getxattr(file.c_str(), kName, value.data(), value.size())));
    return value;
}

std::string attributeNamesOf(const fs::path& file)
{
    std::string names(256, '\0');
    names.resize(checked(::listxattr(file.c_str(), names.data(), names.size())));
    return names;
}

class Attributes : public MountedTest {
protected:
    void SetUp() override
    {
        give("caf\xC3\xA9", "old");
        rig.mount();
    }

    // The server has the name with a composed accent, so these tests also need both spellings to
    // lead to the same file.
    const fs::path file = onVolume("cafe\xCC\x81"); // as the Finder spells it
};

TEST_F(Attributes, ExtendedOnesLiveOnTheCachedCopy)
{
    readFile(file);
    EXPECT_EQ(errorOf([&] { attributeOf(file); }), ENODATA);

    checked(::setxattr(file.c_str(), kName, "red", 3, 0));
    const auto moved = onVolume("moved");
    fs::rename(file, moved);
    EXPECT_EQ(attributeOf(moved), "red");
    EXPECT_NE(attributeNamesOf(moved).find(kName), std::string::npos);

    checked(::removexattr(moved.c_str(), kName));
    EXPECT_EQ(errorOf([&] { attributeOf(moved); }), ENODATA);
    rig.commit();
    EXPECT_EQ(server.count(Call::Upload), 0U);
}

TEST_F(Attributes, WithoutACachedCopyTheyAreAcceptedAndForgotten)
{
    EXPECT_EQ(::setxattr(file.c_str(), kName, "red", 3, 0), 0);
    fs::permissions(file, fs::perms::owner_read);

    EXPECT_EQ(errorOf([&] { attributeOf(file); }), ENODATA);
    EXPECT_EQ(attributeNamesOf(file), "");
    EXPECT_EQ(server.count(Call::Download), 0U);
}

TEST_F(Attributes, FileLocksExcludeEachOther)
{
    const auto first = openFile(file, O_RDONLY);
    const auto second = openFile(file, O_RDONLY);

    EXPECT_EQ(::flock(first.get(), LOCK_EX | LOCK_NB), 0);
    // A flock() belongs to the open file, not to the process, so two opens in one process do
    // compete.
    EXPECT_EQ(errorOf([&] { checked(::flock(second.get(), LOCK_EX | LOCK_NB)); }), EWOULDBLOCK);
}

} // namespace
} // namespace Havena::test

#include "settings/Ciphers.h"

#include "tests/support/Sandbox.h"

#include <gmock/gmock.h>

namespace Havena {
namespace {

constexpr auto kSeed = "123e4567-e89b-42d3-a456-426614174000";
constexpr auto kStored = "yiakDCLFI+qTXpuzNg+66Q==";

TEST(StoredSecrets, AreWhatExistingDatabasesHold)
{
    EXPECT_EQ(encryptWithSeed("s3cret &=pass", kSeed), kStored);
    EXPECT_EQ(decryptStoredValue(kStored, kSeed), "s3cret &=pass");
    EXPECT_EQ(encryptWithSeed("", kSeed).size(), 24U);

    const std::string longText(60, 'x');
    const auto twoLines = encryptWithSeed(longText, kSeed);
    EXPECT_EQ(twoLines.find("\r\n"), 72U);
    EXPECT_EQ(decryptStoredValue(twoLines, kSeed), longText);
}

TEST(StoredSecrets, DamageGivesTheEmptyText)
{
    const auto cutShort = encryptWithSeed(std::string(200, 'x'), kSeed).substr(0, 64);
    for (const auto* damaged : {"", "!not base64!", "yiakDCLF", "AAAAAAAAAAAAAAAAAAAAAA==", cutShort.c_str()})
        EXPECT_EQ(decryptStoredValue(damaged, kSeed), "") << damaged;
    EXPECT_EQ(decryptStoredValue(kStored, "another seed"), "");
    EXPECT_EQ(decryptStoredValue(kStored, kSeed), "s3cret &=pass");
}

// The expected texts were made with "openssl enc".
TEST(ExportCipher, UsesTheConfiguredInitialisationVector)
{
    test::Sandbox sandbox;
    EXPECT_EQ(encryptConfigString("<data/>", "phrase"), "GD1GH2uw+Ugs8EsuGy8ung==");
    sandbox.set("exportiv", "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(encryptConfigString("<data/>", "phrase"), "H+jdmqHxwGaMET5l+Cw/pw==");

    for (const auto* invalid : {"0001", "zz0102030405060708090a0b0c0d0e0f"}) {
        sandbox.set("exportiv", invalid);
        EXPECT_THROW(static_cast<void>(encryptConfigString("<data/>", "phrase")), int) << invalid;
    }
}

} // namespace
} // namespace Havena

#include "settings/Ciphers.h"

#include "tests/support/Sandbox.h"

#include <gmock/gmock.h>

#include <sys/time.h>

#include <csignal>

#include <chrono>
#include <future>

namespace Havena {
namespace {

constexpr auto kSeed = "123e4567-e89b-42d3-a456-426614174000";
constexpr auto kStored = "yiakDCLFI+qTXpuzNg+66Q==";

/// While it lives, a fast timer halts one of the process's threads for a moment, at whatever instruction it finds it,
/// and the others run on meanwhile: a race whose window is a few instructions wide then opens thousands of times a
/// second, not once in a while on a loaded machine.
class Stalls {
public:
    Stalls()
    {
        struct sigaction action {};
        action.sa_handler = stall;
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGALRM, &action, &previous);
        const auto period = static_cast<suseconds_t>(kPeriod.count());
        const itimerval timer{{0, period}, {0, period}};
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    }
    ~Stalls()
    {
        const itimerval stopped{};
        ::setitimer(ITIMER_REAL, &stopped, nullptr);
        ::sigaction(SIGALRM, &previous, nullptr);
    }
    Stalls(const Stalls&) = delete;
    Stalls& operator=(const Stalls&) = delete;

private:
    static constexpr std::chrono::microseconds kPeriod{100};
    static constexpr std::chrono::microseconds kStall{40};

    /// Spins, since a sleep would last as long as the kernel likes.
    static void stall(int)
    {
        const auto end = std::chrono::steady_clock::now() + kStall;
        while (std::chrono::steady_clock::now() < end) {
        }
    }

    struct sigaction previous {};
};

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

// A save encrypts while a file operation decrypts, and neither may tear down what the other is using.
TEST(StoredSecrets, ServeThreadsAtOnce)
{
    const Stalls stalls;
    const auto roundTrips = [] {
        int faults = 0;
        for (int round = 0; round < 20000; ++round)
            faults += decryptStoredValue(encryptWithSeed("s3cret &=pass", kSeed), kSeed) != "s3cret &=pass";
        return faults;
    };
    auto other = std::async(std::launch::async, roundTrips);
    EXPECT_EQ(roundTrips(), 0);
    EXPECT_EQ(other.get(), 0);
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

/*
 * Runs the core's text functions inside the test process, with no daemon, server or user
 * interface: activity records, error lines, date formats, kernel releases, number parsing and XML
 * escaping. The tests share no state, so their order does not matter. Those with many inputs walk
 * a table or a list, and some print the input with a failure to name the row that broke.
 */
#include "core/Activities.h"
#include "core/ErrorInfo.h"
#include "core/Formats.h"
#include "core/Text.h"
#include "platform/Darwin.h"

#include <gtest/gtest.h>

#include <tuple>

namespace Havena::test {
namespace {

TEST(Activities, ARecordIsTemplateCodeCountAndArguments)
{
    // The count is the number of arguments that the template takes, not the number passed. Act75
    // takes one and gets two, so its record says 1 and still carries both, while Act57 takes none
    // and its argument is left out. A bar within an argument is not escaped, so a|b reads like two
    // fields.
    const std::tuple<const char*, std::vector<std::string>, const char*> cases[] = {
        {"Act47", {"/Team/a.docx", "user1"}, "{arg1} is locked by {arg2}|Act47|2|/Team/a.docx|user1"},
        {"Act57", {"dropped"}, "ERROR|Failed: File Access Forbidden.|Act57|0"},
        {"Act75", {"a|b", "surplus"}, "{arg1}|Act75|1|a|b|surplus"},
        {"Act40", {"unknown"}, "|Act40|0"},
    };
    for (const auto& [code, arguments, record] : cases)
        EXPECT_EQ(formatActivity(code, arguments), record);
}

TEST(Activities, EveryTemplateHasAsManyPlaceholdersAsArguments)
{
    ASSERT_EQ(kActTable.size(), 95U);
    for (const auto& [code, entry] : kActTable) {
        // With an argCount of 2, {arg1} and {arg2} must occur in the message and {arg3} must not.
        for (int number = 1; number <= 3; ++number) {
            const bool isUsed = entry.message.find("{arg" + std::to_string(number) + "}") != std::string_view::npos;
            EXPECT_EQ(isUsed, number <= entry.argCount) << code;
        }
    }
}

TEST(ErrorInfo, AConnectorsTextCanBeAppended)
{
    EXPECT_EQ(formatErrorInfo(ConnectorErrorErrorCode()) + "timeout", "KWHV-90020-Server Connection : timeout");
}

TEST(Formats, UnknownDateAndTimeNamesFallBackEachOnItsOwn)
{
    EXPECT_EQ(makeDateTimeFormat("dd.MM.yyyy", "HH:mm:ss"), "%d.%m.%Y %H:%M:%S");
    EXPECT_EQ(makeDateTimeFormat("DD/MM/YYYY", "HH:mm"), "%b %d, %Y %H:%M");
    EXPECT_EQ(makeDateTimeFormat("yyyy-MM-dd", ""), "%Y-%m-%d %h:%M %A");
}

TEST(Formats, AKernelReleaseGivesTheNameAndTheVersionGate)
{
    // A release without a dot gets no name of its own, yet passes the gate without a complaint.
    // Text that is no number complains and passes too.
    const std::tuple<const char*, const char*, bool, const char*> cases[] = {
        {"12.6.0", "Darwin", false, ""},
        {"13.4.0", "OS X Mavericks", false, ""},
        {"14.5.0", "OS X Yosemite", false, ""},
        {"15.0.0", "OS X El Capitan", true, ""},
        {"+21.6.0", "macOS Monterey", true, ""},
        {"22.1.0", "Darwin", true, ""},
        {"13", "Darwin", true, ""},
        {"x.1", "Darwin", true, "caller : Unable to detect the OSX version!\n"},
    };
    for (const auto& [release, name, isSupported, complaint] : cases) {
        testing::internal::CaptureStderr();
        const int number = kernelMajorVersion(release, "caller");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), complaint) << release;
        EXPECT_STREQ(platform::darwinReleaseName(number), name) << release;
        EXPECT_EQ(platform::isDarwinSupported(number), isSupported) << release;
    }
}

TEST(Text, AnIntegerIsASignAndDigitsOnly)
{
    EXPECT_EQ(parseInteger<int>("+007"), 7);
    EXPECT_EQ(parseInteger<int>("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(parseInteger<unsigned>("-1"), std::nullopt);
    for (const char* text : {"", "+", "-", "+-1", "++1", " 1", "1 ", "1.0", "0x10", "2147483648"})
        EXPECT_EQ(parseInteger<int>(text), std::nullopt) << text;
}

TEST(Text, OnlyAsciiLettersHaveACase)
{
    // @ and [ are the neighbours of A and Z in ASCII, so a range that is one too wide shows here.
    EXPECT_EQ(toLowerAscii("@AZ[Ä"), "@az[Ä");
    EXPECT_FALSE(equalsNoCase("default", "DEFAULTS"));
    EXPECT_TRUE(startsWithNoCase("HTTPS://host", "https://"));
    EXPECT_FALSE(startsWithNoCase("http", "https"));
    EXPECT_TRUE(containsNoCase("File is LOCKED", "locked"));
    EXPECT_FALSE(containsNoCase("Ä", "ä"));
    EXPECT_TRUE(containsNoCase("", ""));
}

TEST(Text, WhatWasPutInIsNotReplacedAgain)
{
    // The search goes on behind the inserted text; otherwise the a in aa would be found again
    // without end.
    EXPECT_EQ(replaceAll("aXaa", "a", "aa"), "aaXaaaa");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(escapeXml("<a> &lt; \"b\""), "&lt;a&gt; &amp;lt; \"b\"");
}

TEST(Text, XmlGetsOnlyTheCharactersThatItCanHold)
{
    EXPECT_EQ(escapeXml("\té\n\U0001F600"), "\té\n\U0001F600");
    // The two stray continuation bytes are replaced one by one, and a lead byte cut off at the end
    // of the text gives one replacement.
    EXPECT_EQ(escapeXml("\x01|\x9f\x90|\uFFFF|\xc3"), "\uFFFD|\uFFFD\uFFFD|\uFFFD|\uFFFD");
}

} // namespace
} // namespace Havena::test

/*
 * Tests the pure pieces behind feedback mails and crash reports: URL escaping for mailto links,
 * the body of a feedback mail, parsing of os-release text and kernel versions, and the choice of
 * crash report address.
 */
#include "crash/core/feedback.h"

#include <gtest/gtest.h>

#include "crash/core/build_info.h"

namespace quire::crash {
namespace {

// A newline becomes %0D%0A, so a line end turns into CR LF. Bytes from 0x80 up, and embedded NUL,
// are escaped in upper-case hex.
TEST(UrlEncode, KeepsTheMailSafeCharactersAndEscapesTheRest) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\nb", "a%0D%0Ab"},
        {"one two", "one%20two"},
        {"me@host.org", "me@host.org"},
        {"AZaz09*+-./@_", "AZaz09*+-./@_"},
        {"a&b=c?d%e#f", "a%26b%3Dc%3Fd%25e%23f"},
        {"\r\t:", "%0D%09%3A"},
        {"\xe9\xff", "%E9%FF"},
        {std::string("x\0y", 3), "x%00y"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
}

TEST(Feedback, BodyLinesAndTheMailtoAddress) {
    FeedbackFacts facts{"Debian GNU/Linux 12 (bookworm)", 601, "6.1.0-18-amd64 x86_64",
                        "6.0.0-abc123", "tl2022 7"};
    // The "Version 6" line keeps only the major part of "6.0.0-abc123", while the "Quire: Build"
    // line keeps the whole string.
    const std::string body = FeedbackBody(facts);
    EXPECT_EQ(body,
              "=== (Please leave the below information intact to better allow us to assist you) "
              "===\n"
              "Quire Version 6\n"
              "OS: Debian GNU/Linux 12 (bookworm) Build 601 6.1.0-18-amd64 x86_64\n"
              "Quire: Build 6.0.0-abc123\n"
              "Package archive: tl2022 7\n");
    const std::string url = MailtoUrl("fb@example.org", kFeedbackSubject, body);
    EXPECT_EQ(url.substr(0, url.find("&body=")),
              "mailto:fb@example.org?subject=Feedback%20on%20QUIRE");
    const std::string encoded = url.substr(url.find("&body=") + 6);
    // The encoded body must contain no raw space, line end, '&', '?' or '=' that could split or
    // end the query.
    EXPECT_EQ(encoded.find_first_of(" \n&?="), std::string::npos);
    EXPECT_NE(encoded.find("%0D%0AQuire%3A%20Build%206.0.0-abc123%0D%0APackage%20archive%3A"),
              std::string::npos)
        << encoded;
    EXPECT_EQ(NoMailProgramMessage("fb@example.org"),
              "You do not have a default email application registered\nPlease send email to "
              "fb@example.org");
}

TEST(Feedback, OperatingSystemFacts) {
    // PRETTY_NAME wins over NAME and either kind of quote is stripped; with neither key present
    // the name is empty.
    EXPECT_EQ(OsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                            "(bookworm)\"\nID=debian\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(OsReleaseName("NAME='Plain'\nID=plain\n"), "Plain");
    EXPECT_EQ(OsReleaseName("ID=x\n"), "");
    // The build number is major × 100 + minor, so "6.1" gives 601 and "5.15" gives 515. Text
    // without numbers gives 0, and so does "3.100.1", whose minor is above 99.
    const struct {
        const char* release;
        int build;
    } kernels[] = {{"6.1.0-18-amd64", 601},
                   {"5.15.90.1-microsoft", 515},
                   {"4.9", 409},
                   {"unknown", 0},
                   {"3.100.1", 0}};
    for (const auto& k : kernels)
        EXPECT_EQ(KernelBuildNumber(k.release), k.build) << k.release;
    // Even with the os-release file missing, DescribeOs still has to yield a non-empty name and a
    // positive build.
    const OsDescription os = DescribeOs("/nonexistent/os-release");
    EXPECT_FALSE(os.name.empty());
    EXPECT_GT(os.build, 0);
}

TEST(CrashReportAddress, EnvironmentOverridesTheSettingWhichOverridesTheDefault) {
    // A non-empty environment value wins, and trailing slashes are dropped from whichever value is
    // used. An empty or null environment falls through to the setting, and an empty setting falls
    // through to kDefaultCrashReportAddress.
    EXPECT_EQ(ResolveCrashReportAddress("http://127.0.0.1:8000/", "http://stored"),
              "http://127.0.0.1:8000");
    EXPECT_EQ(ResolveCrashReportAddress("", "http://stored/base//"), "http://stored/base");
    EXPECT_EQ(ResolveCrashReportAddress(nullptr, ""), kDefaultCrashReportAddress);
}

}  // namespace
}  // namespace quire::crash

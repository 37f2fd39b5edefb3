#pragma once
// The feedback mail: its body with the facts that help us answer, and the
// mailto address the desktop's mail program is opened with.

#include <string>
#include <string_view>

namespace quire::crash {

inline constexpr const char* kFeedbackAddress = "feedback@quire-tex.org";
inline constexpr const char* kFeedbackSubject = "Feedback on QUIRE";
inline constexpr const char* kDefaultCrashReportAddress = "http://crash.quire-tex.org";

struct FeedbackFacts {
    std::string osName;
    int osBuild = 0;
    std::string osDetails;
    std::string buildIdentifier;
    std::string jitDbId;  ///< Settings/JitDbId
};

/// The five lines of the body, each ended by "\n".
std::string FeedbackBody(const FeedbackFacts& facts);
/// Letters, digits and "*+-./@_" stay; a line feed becomes "%0D%0A"; every other byte "%XX".
std::string UrlEncode(std::string_view text);
/// "mailto:<address>?subject=<subject>&body=<body>", subject and body encoded.
std::string MailtoUrl(std::string_view address, std::string_view subject, std::string_view body);
/// The message shown when the desktop has no mail program.
std::string NoMailProgramMessage(std::string_view address);

/// True when the desktop names a program for mailto addresses
/// ("xdg-mime query default x-scheme-handler/mailto" prints one).
bool DesktopHasMailHandler();

/// The crash-report address: the environment's QUIRE_CRASH_URL when set (environment may be
/// nullptr), else the stored setting, else the default; without a trailing "/".
std::string ResolveCrashReportAddress(const char* environment, std::string_view setting);

}  // namespace quire::crash

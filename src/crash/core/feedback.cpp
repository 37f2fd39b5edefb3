/*
 * Builds the feedback mail and the crash-report address that the UI and crash handler use.
 * FeedbackBody gives the mail text, which MailtoUrl percent-encodes through UrlEncode into a
 * mailto URL. DesktopHasMailHandler asks xdg-mime whether a mailto program is registered before
 * anyone tries to open that URL. ResolveCrashReportAddress picks the environment value, the stored
 * setting or the built-in default, in that order. The functions share no state.
 */
#include "crash/core/feedback.h"

#include <cstring>

#include "platform/process.h"

namespace quire::crash {

std::string FeedbackBody(const FeedbackFacts& facts) {
    std::string body =
        "=== (Please leave the below information intact to better allow us to assist you) ===\n";
    body += "Quire Version 6\n";
    body += "OS: " + facts.osName + " Build " + std::to_string(facts.osBuild) + " " +
            facts.osDetails + "\n";
    body += "Quire: Build " + facts.buildIdentifier + "\n";
    body += "Package archive: " + facts.jitDbId + "\n";
    return body;
}

// Each byte becomes at most three characters except a line feed, which becomes six, so the reserve
// is only a starting size. For example "a b\n" encodes to "a%20b%0D%0A".
std::string UrlEncode(std::string_view text) {
    static const char kKept[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ*+-./0123456789@_";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // A line feed goes out as CR LF. The NUL test below is needed because strchr finds the
        // array's terminator when asked for '\0', which would let NUL bytes through unencoded.
        if (c == '\n') {
            out += "%0D%0A";
        } else if (c != '\0' && std::strchr(kKept, c)) {
            out += c;
        } else {
            out += '%';
            // High nibble first, then low. The unsigned byte from above keeps values over 127 from
            // indexing the table with a negative number, so byte 0xE9 gives "%E9".
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string MailtoUrl(std::string_view address, std::string_view subject, std::string_view body) {
    return "mailto:" + std::string(address) + "?subject=" + UrlEncode(subject) +
           "&body=" + UrlEncode(body);
}

std::string NoMailProgramMessage(std::string_view address) {
    return "You do not have a default email application registered\nPlease send email to " +
           std::string(address);
}

bool DesktopHasMailHandler() {
    if (platform::FindOnPath("xdg-mime").empty())
        return false;
    platform::PipeProcess query;
    if (!query.StartArgs({"xdg-mime", "query", "default", "x-scheme-handler/mailto"}, ""))
        return false;
    query.CloseInput();
    std::string line, handler;
    // Every line the query prints is collected until ReadLine stops returning one.
    while (query.ReadLine(line, 10000))
        handler += line;
    query.Wait(10000);
    query.ExitCode();  // reaps the child
    // Any non-blank output counts as a registered handler. Empty or whitespace-only output means
    // there is none.
    return handler.find_first_not_of(" \t\r") != std::string::npos;
}

std::string ResolveCrashReportAddress(const char* environment, std::string_view setting) {
    std::string address;
    // An empty variable counts as unset, so the setting is used instead.
    if (environment && *environment)
        address = environment;
    else if (!setting.empty())
        address = setting;
    else
        address = kDefaultCrashReportAddress;
    while (address.size() > 1 && address.back() == '/')
        address.pop_back();
    return address;
}

}  // namespace quire::crash

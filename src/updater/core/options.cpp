/*
 * Turns the updater's argument list into UpdaterOptions in one pass. OptionName decides whether a
 * token is an option and normalises it. A Pending state carries --url or --finalizeupdater over to
 * the next value token, and --newupdater ends the scan by taking the rest of the line as one path.
 * UrlArguments rebuilds the --url pair so a location can be handed to another updater process.
 */
#include "updater/core/options.h"

#include <algorithm>

namespace quire::updater {

namespace {

// Which option the next value token belongs to.
enum class Pending { None, Url, Finalize };

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return s;
}

// "--name" for a token written as an option, "" for a value. A token that starts with a
// slash is an option only when it names one: absolute paths start with a slash too.
std::string OptionName(const std::string& token) {
    if (token.empty() || (token[0] != '/' && token[0] != '-'))
        return "";
    // Any run of leading slashes and dashes is dropped: "/URL", "-url" and "--Url" all give
    // "--url".
    const size_t start = token.find_first_not_of("/-");
    const std::string name = "--" + Lower(start == std::string::npos ? "" : token.substr(start));
    static const char* const kKnown[] = {
        "--url",     "--newupdater",        "--finalizeupdater", "--skipupdatercheck",
        "--testall", "--skipdirectorycheck"};
    const bool known = std::find(std::begin(kKnown), std::end(kKnown), name) != std::end(kKnown);
    // "/home/me" gives the unknown "--home/me" and so stays a value, while "-x" is returned as
    // "--x" and then matches no branch below.
    if (token[0] == '/' && !known)
        return "";
    return name;
}

}  // namespace

UpdaterOptions ParseUpdaterOptions(const std::vector<std::string>& args) {
    UpdaterOptions o;
    Pending pending = Pending::None;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string name = OptionName(args[i]);
        if (name.empty()) {
            if (pending == Pending::Url) {
                o.hasUrl = true;
                o.url = args[i];
            } else if (pending == Pending::Finalize) {
                o.finalizeFile = args[i];
            }
            // A value with nothing pending is dropped, and each pending option takes only one
            // value.
            pending = Pending::None;
        } else if (name == "--url") {
            pending = Pending::Url;
        } else if (name == "--finalizeupdater") {
            pending = Pending::Finalize;
        } else if (name == "--newupdater") {
            // The rest of the line is one path, blanks and all.
            o.replacementMode = true;
            // Example: --newupdater, "/opt/my", "app" gives "/opt/my app"; later tokens are joined
            // even when they look like options.
            for (size_t j = i + 1; j < args.size(); ++j)
                o.newUpdaterTarget += (j > i + 1 ? " " : "") + args[j];
            const size_t lead = o.newUpdaterTarget.find_first_not_of(' ');
            // Leading blanks of the joined path are stripped, and an all-blank path becomes empty.
            o.newUpdaterTarget.erase(0,
                                     lead == std::string::npos ? o.newUpdaterTarget.size() : lead);
            break;
        } else if (name == "--skipupdatercheck") {
            o.skipUpdaterCheck = true;
        } else if (name == "--testall") {
            o.testAll = true;
        } else if (name == "--skipdirectorycheck") {
            o.skipDirectoryCheck = true;
        }
    }
    return o;
}

std::vector<std::string> UrlArguments(const UpdaterOptions& options) {
    if (!options.hasUrl)
        return {};
    return {"--url", options.url};
}

}  // namespace quire::updater

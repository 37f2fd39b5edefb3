/*
 * Separates kpathsea's debug lines from an engine's console output and reads the debug log for the
 * files a run used. KpathseaDebugSplitter is a per-character state machine fed arbitrary chunks:
 * it holds back a partial "kdebug:" until it matches or fails, sends whole debug lines to one
 * string and all else to the other, and Finish flushes what is held. ReadKpathseaLog pairs search
 * starts with their returns to skip find_all searches, keeps existing result paths in first-seen
 * order, and maps converted graphics back to the user's pictures.
 */
#include "typeset/core/kpathsea_log.h"

#include <algorithm>

#include "platform/paths.h"
#include "typeset/core/converted_graphics.h"
#include "typeset/core/engine_command.h"

namespace quire::typeset {

namespace {

constexpr std::string_view kDebugMark = "kdebug:";
// Longest line the log reader takes at once; longer lines are read in pieces.
constexpr size_t kLogLineLimit = 2047;

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Only the first "%s" is replaced; without one the pattern comes back unchanged.
std::string Format1(std::string_view pattern, const std::string& value) {
    std::string out(pattern);
    auto pos = out.find("%s");
    if (pos != std::string::npos)
        out.replace(pos, 2, value);
    return out;
}

}  // namespace

void KpathseaDebugSplitter::Feed(std::string_view chunk, std::string& console, std::string& debug) {
    for (char c : chunk) {
        // A debug line collects until its line feed, which goes to debug with it.
        if (m_state == State::Debug) {
            m_line += c;
            if (c == '\n') {
                debug += m_line;
                EndDebugLine();
            }
            continue;
        }
        // Only the very first character is tested; its line feed is held because it may belong to
        // a debug line that follows.
        if (m_start) {
            // With every debugging flag on, kpathsea's output begins with a line feed.
            m_start = false;
            if (c == '\n') {
                m_heldLineFeed = true;
                continue;
            }
        }
        // After a "=>kdebug:" line, a line beginning with a blank is the result's continuation and
        // goes to debug; any other character but 'k' ends that expectation, since 'k' may begin
        // another mark.
        if (m_openResult && m_matched == 0) {
            // The rest of a result that nested debug lines interrupted: " path path".
            if (c == ' ') {
                m_state = State::Debug;
                m_openResult = false;
                m_line.assign(1, c);
                continue;
            }
            if (c != kDebugMark[0])
                m_openResult = false;
        }
        // Matching characters are held back, not written, until the mark completes or fails.
        if (c == kDebugMark[m_matched]) {
            if (++m_matched == kDebugMark.size()) {
                m_state = State::Debug;
                m_line.assign(m_heldLineFeed ? "\n" : "");
                m_line += kDebugMark;
                m_heldLineFeed = false;
                m_matched = 0;
            }
            continue;
        }
        // A held line feed reaches the console once ordinary text follows it.
        if (m_heldLineFeed) {
            console += '\n';
            m_heldLineFeed = false;
        }
        if (m_matched) {
            console.append(kDebugMark.substr(0, m_matched));
            m_matched = 0;
            m_openResult = false;
            // Example: "kdk" writes "kd" to the console and lets the second 'k' start a fresh
            // match.
            if (c == kDebugMark[0]) {
                m_matched = 1;
                continue;
            }
        }
        console += c;
    }
}

void KpathseaDebugSplitter::EndDebugLine() {
    // "=> " followed at once by another debug line: the result's paths come after the
    // nested lines, on a line of their own that begins with a blank.
    if (m_line.find("=>kdebug:") != std::string::npos)
        m_openResult = true;
    m_line.clear();
    m_state = State::Text;
}

// An unfinished debug line goes to debug and a partial mark to the console; the reset lets the
// splitter be reused.
void KpathseaDebugSplitter::Finish(std::string& console, std::string& debug) {
    if (m_heldLineFeed)
        console += '\n';
    if (m_state == State::Debug)
        debug += m_line;
    else if (m_matched)
        console.append(kDebugMark.substr(0, m_matched));
    m_heldLineFeed = false;
    m_line.clear();
    m_matched = 0;
    m_state = State::Text;
    m_openResult = false;
}

UsedFiles ReadKpathseaLog(std::istream& log, const std::string& folder, const std::string& mainFile,
                          platform::ConsoleSink& console) {
    UsedFiles out;
    // Searches nest, so each "returning from ... search(" pops the innermost start.
    std::vector<bool> findAll;  // the searches begun and not yet returned
    std::string full;
    while (std::getline(log, full)) {
        // "at == 0" gives an empty line one pass; longer lines are split into pieces of
        // kLogLineLimit, each tested on its own.
        for (size_t at = 0; at < full.size() || at == 0; at += kLogLineLimit) {
            std::string_view line = std::string_view(full).substr(at, kLogLineLimit);
            if (StartsWith(line, "kdebug:start search(") ||
                StartsWith(line, "kdebug:start generic search(")) {
                findAll.push_back(line.find("find_all=1") != std::string_view::npos);
                continue;
            }
            // "kdebug:search" lines are not paired with starts, so they pop nothing.
            bool result = StartsWith(line, "kdebug:search") ||
                          (StartsWith(line, "kdebug:returning from ") &&
                           line.find("search(") != std::string_view::npos);
            if (!result)
                continue;
            bool all = false;
            if (!StartsWith(line, "kdebug:search") && !findAll.empty()) {
                all = findAll.back();
                findAll.pop_back();
            }
            auto arrow = line.find(" => ");
            // find_all returns list many paths and are skipped, as are lines without " => ".
            if (all || arrow == std::string_view::npos)
                continue;
            std::string path(line.substr(arrow + 4));
            while (!path.empty() && (path.back() == '\r' || path.back() == '\n'))
                path.pop_back();
            if (path.empty() || path == "(nil)")
                continue;
            // Set before the existence test, so once latex.ltx is seen, missing-file messages stay
            // quiet for the rest of the log.
            if (IsLatexMacroFile(path))
                out.loadedLatexLtx = true;
            // Relative results are resolved against the run folder only to test existence; the
            // path is kept as written.
            std::string resolved =
                platform::IsAbsolutePath(path) ? path : platform::JoinPath(folder, path);
            if (!platform::PathExists(resolved)) {
                if (!out.loadedLatexLtx)
                    console.Write(Format1(kMissingUsedFileText, path));
                continue;
            }
            if (auto graphic = MapConvertedGraphic(mainFile, resolved))
                path = *graphic;
            // The linear search drops duplicates while keeping first-seen order.
            if (std::find(out.files.begin(), out.files.end(), path) == out.files.end())
                out.files.push_back(path);
        }
    }
    return out;
}

}  // namespace quire::typeset

/*
 * Returns the next tip from a text file in rotation and records in the profile where reading
 * should resume. The saved position is tied to the file's modification time, so editing the file
 * restarts from the top. Lines that are empty or start with a space, tab, line end or ";" are
 * skipped. On reaching the end, reading wraps to the start once.
 */
#include "app/core/tips.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "app/core/profile.h"

namespace quire::app {

namespace {

// One line of at most 1000 bytes (longer lines are read in pieces); false at the end.
bool ReadLine(std::ifstream& in, std::string& line) {
    line.clear();
    char c;
    // A line longer than 1000 bytes comes back in pieces, and each later piece is judged as a line
    // of its own.
    while (line.size() < 1000 && in.get(c)) {
        line += c;
        if (c == '\n')
            break;
    }
    return !line.empty();
}

bool IsTip(const std::string& line) {
    // line is never empty here, because ReadLine returns false for an empty read.
    char c = line[0];
    return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';';
}

}  // namespace

TipResult NextTip(const std::string& file, Profile& profile) {
    TipResult r;
    std::ifstream in(file, std::ios::binary);
    struct stat st {};
    if (!in || ::stat(file.c_str(), &st) != 0) {
        r.error = kTipsMissing;
        return r;
    }
    std::string stamp = std::to_string(static_cast<long long>(st.st_mtime));
    long pos = profile.GetInt("Tip", "FilePos", 0);
    // A new modification time invalidates the saved offset, so reading starts from 0.
    if (profile.GetString("Tip", "TimeStamp", "") != stamp) {
        pos = 0;
        profile.PutString("Tip", "TimeStamp", stamp);
    }
    // An offset beyond the file's size, such as one left over after the file shrank, is an error
    // rather than a wrap.
    if (pos < 0 || pos > st.st_size || !in.seekg(pos)) {
        r.error = kTipsUnreadable;
        return r;
    }
    std::string line;
    bool wrapped = false;
    for (;;) {
        if (!ReadLine(in, line)) {
            // End of the file: start again from the beginning, once.
            if (wrapped) {
                r.error = kTipsUnreadable;
                return r;
            }
            wrapped = true;
            in.clear();
            in.seekg(0);
            continue;
        }
        if (IsTip(line))
            break;
    }
    std::streamoff after = in.tellg();
    // If tellg fails, the end of the file is stored, so the next call wraps.
    if (after < 0)
        after = st.st_size;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    profile.PutInt("Tip", "FilePos", int(after));
    r.ok = true;
    r.tip = line;
    return r;
}

}  // namespace quire::app

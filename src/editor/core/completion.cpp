/*
 * Offers completion for backslash commands while typing. Entries are read once per process from a
 * file into a CompletionList. CompletionPrefixStart scans back from the caret for the backslash
 * that starts the command. CompletionFor takes the text from there to the caret as the prefix and
 * asks Candidates for the space-joined matches. It returns nothing when there is no prefix or
 * nothing to offer beyond it.
 */
#include "editor/core/completion.h"

#include <fstream>
#include <mutex>

namespace quire::editor {

namespace {

// Lines are read in pieces of at most this many bytes.
constexpr size_t kMaxLinePiece = 1023;
// The backwards scan looks at the bytes from caret-2 down to caret-119.
constexpr int kScanLimit = 119;

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A line longer than 1023 bytes comes back in several pieces, and Load stores each piece as its
// own entry. The line feed stays in the piece for Load to strip. The function returns false only
// when no byte at all could be read.
bool ReadPiece(std::istream& in, std::string& piece) {
    piece.clear();
    char c;
    while (piece.size() < kMaxLinePiece && in.get(c)) {
        piece += c;
        if (c == '\n')
            break;
    }
    return !piece.empty();
}

}  // namespace

void CompletionList::Load(std::istream& in) {
    m_entries.clear();
    std::string line;
    while (ReadPiece(in, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                                 line.back() == '\n' || line.back() == '\f' || line.back() == '\v'))
            line.pop_back();
        // Lines starting with '%' are skipped, and so are lines that trimming left empty.
        if (line.empty() || line[0] == '%')
            continue;
        m_entries.push_back(line);
    }
}

std::string CompletionList::Candidates(std::string_view prefix) const {
    std::string joined;
    std::string previous;
    bool any = false;
    for (const std::string& entry : m_entries) {
        // An entry shorter than the prefix compares unequal and is skipped.
        if (entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string kept = entry;
        // The search for '{' starts after the prefix, so a brace the user already typed does not
        // cut the entry. For example, with prefix "\be", the entries "\begin{itemize}" and
        // "\begin{enumerate}" both become "\begin{", and the second is dropped.
        size_t brace = entry.find('{', prefix.size());
        if (brace != std::string::npos)
            kept.resize(brace + 1);
        // Only a repeat of the immediately preceding kept entry is dropped. The same text
        // occurring later after a different entry appears again.
        if (any && kept == previous)
            continue;
        if (any)
            joined += ' ';
        joined += kept;
        previous = std::move(kept);
        any = true;
    }
    return joined;
}

const CompletionList& SharedCompletionList(const std::string& path) {
    static CompletionList list;
    static std::once_flag loaded;
    // call_once loads the list exactly once even when the first calls race. The path passed on
    // every later call is ignored.
    std::call_once(loaded, [&] {
        std::ifstream in(path, std::ios::binary);
        if (in)
            list.Load(in);
    });
    return list;
}

std::optional<int> CompletionPrefixStart(const TextBuffer& buffer) {
    const int caret = buffer.CurrentPos();
    // The scan starts at caret-2, skipping the byte just typed at caret-1. With the caret at 10,
    // it checks positions 8 down to 0, because 10-119 is below 0.
    for (int pos = caret - 2; pos >= 0 && pos >= caret - kScanLimit; --pos) {
        const char c = buffer.CharAt(pos);
        if (c == '\\')
            return pos;
        // Any other byte, such as a space or a digit, means the caret is not inside a command.
        if (!IsLetter(c) && c != '{' && c != '}')
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<CompletionRequest> CompletionFor(const TextBuffer& buffer,
                                               const CompletionList& list) {
    std::optional<int> start = CompletionPrefixStart(buffer);
    if (!start)
        return std::nullopt;
    const std::string prefix = buffer.GetTextRange(*start, buffer.CurrentPos());
    CompletionRequest request;
    request.list = list.Candidates(prefix);
    // A list no longer than the prefix leaves nothing to offer. That is an empty list, or a single
    // entry equal to the prefix.
    if (request.list.size() <= prefix.size())
        return std::nullopt;
    // The length counts the backslash, so a chosen entry replaces the whole command typed so far.
    request.prefixLength = static_cast<int>(prefix.size());
    return request;
}

}  // namespace quire::editor

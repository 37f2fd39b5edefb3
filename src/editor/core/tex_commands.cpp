/*
 * Carries out TeX editing commands on a text buffer: bracket and dollar matching, a scan for
 * unbalanced delimiters, block commenting, one bookmark, line deletion, and inserting or
 * continuing lists. The matching commands share SearchDelimiter, which reads the text in
 * fixed-size chunks, and pass over delimiters that IsEscaped or IsSizedDelimiter rule out.
 * TexCommands keeps state between calls: the direction and position of the last dollar match, the
 * bookmark's column and a pending hotspot click. Failures show as a beep or a message box.
 */
#include "editor/core/tex_commands.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "editor/core/view_operations.h"
#include "platform/paths.h"

namespace quire::editor {

namespace {

// Bytes fetched per GetTextRange call while searching; the hit found does not depend on this size.
constexpr int kSearchChunk = 1024;

// ASCII-only lowercasing, so "\Big" and "\BIG" are recognised like "\big".
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Returns 0 for every byte but the six brackets, which MatchBraceOrDollar uses as a false test.
char PartnerOf(char c) {
    switch (c) {
        case '(':
            return ')';
        case '[':
            return ']';
        case '{':
            return '}';
        case ')':
            return '(';
        case ']':
            return '[';
        case '}':
            return '{';
        default:
            return 0;
    }
}

bool IsOpener(char c) {
    return c == '(' || c == '[' || c == '{';
}

void ShowMessage(platform::Prompter& prompter, const std::string& text, platform::Icon icon) {
    prompter.MessageBox(text, "Quire", platform::Buttons::Ok, icon);
}

}  // namespace

// Forward, the byte at start is searched too; backward, only the bytes before start are, so a
// forward caller must move past a previous hit itself. Returns the nearest byte of set in that
// direction, or nullopt when none lies between start and the text's end or beginning.
std::optional<FoundDelimiter> SearchDelimiter(const TextBuffer& buffer, int start, bool forward,
                                              std::string_view set) {
    const int length = buffer.Length();
    if (forward) {
        for (int pos = std::max(start, 0); pos < length; pos += kSearchChunk) {
            const std::string chunk = buffer.GetTextRange(pos, pos + kSearchChunk);
            const size_t at = chunk.find_first_of(set);
            if (at != std::string::npos)
                return FoundDelimiter{chunk[at], pos + int(at)};
        }
    } else {
        for (int end = std::min(start, length); end > 0; end -= kSearchChunk) {
            const int from = std::max(0, end - kSearchChunk);
            const std::string chunk = buffer.GetTextRange(from, end);
            const size_t at = chunk.find_last_of(set);
            if (at != std::string::npos)
                return FoundDelimiter{chunk[at], from + int(at)};
        }
    }
    return std::nullopt;
}

// Looks only at the single byte before pos.
bool IsEscaped(const TextBuffer& buffer, int pos) {
    return pos > 0 && buffer.CharAt(pos - 1) == '\\';
}

// Braces are never sized; only parentheses and square brackets after \big, \bigl, \Bigg, \biggr
// and the like are.
bool IsSizedDelimiter(const TextBuffer& buffer, int pos) {
    const char c = buffer.CharAt(pos);
    if (c != '(' && c != ')' && c != '[' && c != ']')
        return false;
    auto before = [&](int n) {
        if (pos - n < 0)
            return std::string();
        std::string text = buffer.GetTextRange(pos - n, pos);
        std::transform(text.begin(), text.end(), text.begin(), Lower);
        return text;
    };
    if (before(4) == "\\big")
        return true;
    const std::string five = before(5);
    // Example: before "\bigg(" the five bytes are "\bigg", whose last byte 'g' is in the set, so
    // \bigg is caught here; the six-byte test covers \biggl, \biggm and \biggr.
    if (five.size() == 5 && five.compare(0, 4, "\\big") == 0 &&
        std::string_view("glmr").find(five[4]) != std::string_view::npos)
        return true;
    const std::string six = before(6);
    return six.size() == 6 && six.compare(0, 5, "\\bigg") == 0 &&
           std::string_view("lmr").find(six[5]) != std::string_view::npos;
}

DviRequest MakeDviRequest(const TextBuffer& buffer, const std::string& documentPath,
                          const std::string& mainFile) {
    DviRequest request;
    request.dviPath = platform::StripExtension(mainFile) + ".dvi";
    request.sourceName = platform::FileNamePart(documentPath);
    // The request's line is 1-based, the buffer's 0-based.
    request.line = buffer.LineFromPosition(buffer.CurrentPos()) + 1;
    return request;
}

TexCommands::TexCommands(TextBuffer& buffer, platform::Prompter& prompter)
    : m_buffer(buffer), m_prompter(prompter) {}

void TexCommands::MatchBraceOrDollar() {
    const int pos = m_buffer.SelectionStart();
    const char c = m_buffer.CharAt(pos);
    // The byte at the selection start decides the command; an escaped or sized delimiter there
    // beeps instead of being matched.
    if (IsEscaped(m_buffer, pos) || IsSizedDelimiter(m_buffer, pos)) {
        m_prompter.Beep();
    } else if (PartnerOf(c)) {
        MatchBracket(pos, c);
    } else if (c == '$') {
        MatchDollar(pos, m_buffer.SelectionEnd() > pos);
    } else {
        m_prompter.Beep();
    }
}

void TexCommands::MatchBracket(int pos, char c) {
    // Openers search forward for their closer and closers backward for their opener; only the two
    // bytes of that pair are searched, so other bracket kinds do not count.
    const bool forward = IsOpener(c);
    const char set[] = {c, PartnerOf(c), '\0'};
    int depth = 1;
    int q = pos;
    while (depth > 0) {
        // Forward, q must move past the previous hit because the search includes its start;
        // backward, the search already excludes q.
        if (forward)
            ++q;
        std::optional<FoundDelimiter> found = SearchDelimiter(m_buffer, q, forward, set);
        if (!found) {
            m_prompter.Beep();
            return;
        }
        q = found->position;
        // Escaped and sized delimiters are passed over; the next search starts next to them.
        if (IsEscaped(m_buffer, q) || IsSizedDelimiter(m_buffer, q))
            continue;
        // Example: from the first "{" in "{a{b}c}" depth goes to 2 at the inner "{", back to 1 at
        // the first "}" and to 0 at the last one, which is selected.
        depth += (found->byte == c) ? 1 : -1;
    }
    Select(q, q + 1);
}

void TexCommands::MatchDollar(int pos, bool hasSelection) {
    // After a forward match m_dollarForward is false and the selection starts at the matched $, so
    // pressing again there searches backward; every other case searches forward.
    const bool forward = !(hasSelection && !m_dollarForward && pos == m_lastDollarMatch);
    const bool doubleStart = m_buffer.CharAt(pos + 1) == '$';
    // Forward, the search starts past the $ or $$ at pos; backward it covers only bytes before
    // pos.
    int from = forward ? pos + (doubleStart ? 2 : 1) : pos;
    for (;;) {
        std::optional<FoundDelimiter> found = SearchDelimiter(m_buffer, from, forward, "$");
        if (!found) {
            m_dollarForward = true;
            m_prompter.Beep();
            return;
        }
        const int q = found->position;
        from = forward ? q + 1 : q;
        if (IsEscaped(m_buffer, q))
            continue;
        // Forward the byte after q is checked, backward the byte before it, so a $$ pair is
        // recognised from either end.
        const char neighbour =
            forward ? m_buffer.CharAt(q + 1) : (q > 0 ? m_buffer.CharAt(q - 1) : 0);
        const bool pair = neighbour == '$';
        // A $$ start skips single $ signs; a single $ start that meets $$ warns but still selects
        // the pair.
        if (doubleStart && !pair)
            continue;
        if (pair && !doubleStart)
            ShowMessage(m_prompter, "$ and $$ mismatch!", platform::Icon::Warning);
        if (!pair)
            Select(q, q + 1);
        else if (forward)
            Select(q, q + 2);
        else
            Select(q - 1, q + 1);
        m_dollarForward = !forward;
        m_lastDollarMatch = q;
        return;
    }
}

void TexCommands::FindMismatched() {
    std::vector<std::pair<char, int>> stack;
    int mathKind = 0;  // 0: no math open, 1: "$", 2: "$$"
    int mathPos = 0;
    int pos = m_buffer.SelectionStart();
    for (;;) {
        std::optional<FoundDelimiter> found = SearchDelimiter(m_buffer, pos, true, "()[]{}$");
        if (!found)
            break;
        const int q = found->position;
        const char c = found->byte;
        pos = q + 1;
        if (IsEscaped(m_buffer, q))
            continue;
        if (c == '$') {
            // Two adjacent $ form one $$ delimiter, and pos skips both bytes.
            const int kind = m_buffer.CharAt(q + 1) == '$' ? 2 : 1;
            pos = q + kind;
            // A $ inside $$ math, or $$ inside $ math, is reported at once by selecting it.
            if (mathKind != 0 && mathKind != kind) {
                Select(q, q + kind);
                return;
            }
            if (mathKind == kind) {
                mathKind = 0;
            } else {
                mathKind = kind;
                mathPos = q;
            }
            continue;
        }
        if (IsSizedDelimiter(m_buffer, q))
            continue;
        if (IsOpener(c)) {
            stack.emplace_back(c, q);
            continue;
        }
        if (stack.empty()) {
            Select(q, q + 1);
            return;
        }
        const char opener = PartnerOf(c);
        if (stack.back().first == opener) {
            stack.pop_back();
            continue;
        }
        // The top opener was never closed when the one below it matches this closer.
        const int top = stack.back().second;
        // Example: in "( [ )" the "[" is on top and "(" below it matches ")", so only "[" is
        // selected; otherwise the range from the top opener through this closer is.
        if (stack.size() >= 2 && stack[stack.size() - 2].first == opener)
            Select(top, top + 1);
        else
            Select(top, q + 1);
        return;
    }
    // When the scan ends with something open, an unclosed opener after the open math is reported
    // first, then the math start; only a clean scan shows the message.
    if (!stack.empty() && (mathKind == 0 || stack.back().second > mathPos)) {
        Select(stack.back().second, stack.back().second + 1);
    } else if (mathKind != 0) {
        Select(mathPos, mathPos + mathKind);
    } else {
        ShowMessage(m_prompter, "No mismatches found!", platform::Icon::Information);
    }
}

void TexCommands::BlockCommentUncomment() {
    const int start = m_buffer.SelectionStart();
    int end = m_buffer.SelectionEnd();
    // A selection ending at a line start leaves that line alone.
    if (start < end)
        --end;
    const int first = m_buffer.LineFromPosition(start);
    const int last = m_buffer.LineFromPosition(end);
    bool allCommented = true;
    // A line counts as commented when its first byte is '%'; a single line without it makes the
    // command add '%' to every line.
    for (int line = first; line <= last && allCommented; ++line)
        allCommented = m_buffer.CharAt(m_buffer.PositionFromLine(line)) == '%';
    // The whole block becomes one undo step.
    m_buffer.BeginUndoAction();
    for (int line = first; line <= last; ++line) {
        const int lineStart = m_buffer.PositionFromLine(line);
        if (allCommented)
            m_buffer.DeleteRange(lineStart, 1);
        else
            m_buffer.InsertText(lineStart, "%");
    }
    m_buffer.EndUndoAction();
    const int after = m_buffer.PositionFromLine(last + 1);
    // A negative start for the line after the last means there is none, so the selection then runs
    // to the text's end.
    Select(m_buffer.PositionFromLine(first), after < 0 ? m_buffer.Length() : after);
}

void TexCommands::SetBookmark() {
    const int caret = m_buffer.CurrentPos();
    const int caretLine = m_buffer.LineFromPosition(caret);
    // Only the first bookmarked line is looked up, so at most one bookmark is kept; setting it on
    // the line that already holds it just clears it.
    const int markerLine = m_buffer.MarkerNext(0, kBookmarkMask);
    if (markerLine >= 0)
        m_buffer.MarkerDelete(markerLine, kBookmarkMarker);
    if (markerLine == caretLine) {
        m_bookmarkLine = -1;
        m_bookmarkColumn = 0;
        return;
    }
    m_bookmarkLine = caretLine;
    // The column is stored here because the marker only tracks the line.
    m_bookmarkColumn = caret - m_buffer.PositionFromLine(caretLine);
    m_buffer.MarkerAdd(caretLine, kBookmarkMarker);
}

void TexCommands::JumpToBookmark() {
    const int line = m_buffer.MarkerNext(0, kBookmarkMask);
    if (line < 0)
        return;
    // Stay on the line: before its last byte, and never before its start.
    const int column = std::max(0, std::min(m_bookmarkColumn, m_buffer.LineLength(line) - 1));
    const int pos = m_buffer.PositionFromLine(line) + column;
    Select(pos, pos);
}

void TexCommands::DeleteLine(bool emacsLineKill) {
    int from = m_buffer.SelectionStart();
    int to = m_buffer.SelectionEnd();
    // With an empty selection the range runs to the line end from the line start, or from the
    // caret when emacsLineKill is set; a selection is deleted as it stands.
    if (from == to) {
        const int line = m_buffer.LineFromPosition(from);
        if (!emacsLineKill)
            from = m_buffer.PositionFromLine(line);
        to = m_buffer.LineEndPosition(line);
        if (from == to) {
            // Nothing before the line end: the line break goes, joining the next line.
            const int next = m_buffer.PositionFromLine(line + 1);
            to = next < 0 ? m_buffer.Length() : next;
        }
    }
    m_buffer.DeleteRange(from, to - from);
    Select(from, from);
}

void TexCommands::InsertList(ListKind kind) {
    const char* env = kind == ListKind::Itemize     ? "itemize"
                      : kind == ListKind::Enumerate ? "enumerate"
                                                    : "description";
    // Example for itemize: "\begin{itemize}\n\end{itemize}\n" replaces the selection, and the item
    // text then goes at the end of the \begin line.
    const std::string environment = std::string("\\begin{") + env + "}\n" + "\\end{" + env + "}\n";
    const std::string item = kind == ListKind::Description ? "\n  \\item[] " : "\n  \\item ";
    m_buffer.BeginUndoAction();
    const int start = m_buffer.SelectionStart();
    m_buffer.ReplaceSelection(environment);
    // start is where the environment text began, so this is the end of its \begin line.
    const int at = m_buffer.LineEndPosition(m_buffer.LineFromPosition(start));
    m_buffer.InsertText(at, item);
    m_buffer.EndUndoAction();
    // For description the caret steps back 2 bytes, between the brackets of "\item[] ".
    const int caret = at + static_cast<int>(item.size()) - (kind == ListKind::Description ? 2 : 0);
    Select(caret, caret);
}

bool TexCommands::ContinueListItem(int ch) {
    const int caret = m_buffer.CurrentPos();
    // A "\r\n" line end is reported byte by byte; act once, on its last byte.
    const bool lineEnd = ch == '\n' || (ch == '\r' && m_buffer.CharAt(caret - 1) == '\r');
    if (!lineEnd)
        return false;
    const int caretLine = m_buffer.LineFromPosition(caret);
    // The first line has no line above it to continue.
    if (caretLine == 0)
        return false;
    const int lineStart = m_buffer.PositionFromLine(caretLine - 1);
    const std::string text =
        m_buffer.GetTextRange(lineStart, m_buffer.LineEndPosition(caretLine - 1));
    // The indent counts spaces and tabs as one byte each and is rewritten as spaces; a blank line
    // yields its whole length, leaving rest empty.
    const size_t indent = std::min(text.find_first_not_of(" \t"), text.size());
    const std::string_view rest = std::string_view(text).substr(indent);

    std::string insert;
    bool brackets = false;
    // Right after a \begin line the item is indented two more spaces; after an \item the indent is
    // kept, with brackets when that item had them.
    if (rest.starts_with("\\begin{itemize}") || rest.starts_with("\\begin{enumerate}")) {
        insert = std::string(indent + 2, ' ') + "\\item ";
    } else if (rest.starts_with("\\begin{description}")) {
        insert = std::string(indent + 2, ' ') + "\\item[] ";
        brackets = true;
    } else if (rest.starts_with("\\item")) {
        brackets = rest.size() > 5 && rest[5] == '[';
        insert = std::string(indent, ' ') + (brackets ? "\\item[] " : "\\item ");
    } else {
        return false;
    }
    m_buffer.InsertText(caret, insert);
    const int pos = caret + static_cast<int>(insert.size()) - (brackets ? 2 : 0);
    Select(pos, pos);
    return true;
}

std::optional<CompletionRequest> TexCommands::OnCharAdded(int ch, bool autoComplete,
                                                          const CompletionList& list) {
    // With autoComplete off, or on Escape (0x1B), neither list continuation nor completion runs.
    if (!autoComplete || ch == 0x1B)
        return std::nullopt;
    ContinueListItem(ch);
    // The request comes from CompletionFor whether or not a list item was just inserted.
    return CompletionFor(m_buffer, list);
}

int TexCommands::TakeHotspotClick() {
    // Hands out the stored click once and leaves -1 until another is recorded.
    return std::exchange(m_hotspotClick, -1);
}

}  // namespace quire::editor

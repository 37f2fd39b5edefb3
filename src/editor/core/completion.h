#pragma once
// Command completion: the candidates of "latex.auto" and the prefix of the
// command being typed.

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/text_buffer.h"

namespace quire::editor {

/// What the view shows as the component's completion list.
struct CompletionRequest {
    int prefixLength = 0;  // bytes before the caret that a chosen entry replaces
    std::string list;      // entries separated by single spaces, in file order
};

/// The entries of a completion file in file order.
class CompletionList {
public:
    /// Reads entries: one per line, trailing white space removed, empty and "%" lines skipped.
    void Load(std::istream& in);
    /// The entries in file order.
    const std::vector<std::string>& Entries() const { return m_entries; }
    /// The entries starting with prefix, each cut after a "{" that follows the prefix,
    /// repeats of the previous kept entry dropped, joined by spaces.
    std::string Candidates(std::string_view prefix) const;

private:
    std::vector<std::string> m_entries;
};

/// The list of the given file, read on the first call and kept for the process
/// (an unreadable file gives an empty list, also kept).
const CompletionList& SharedCompletionList(const std::string& path);

/// Start of the command prefix ending at the caret (a backslash within 118 bytes
/// before the typed byte, only letters and braces between), or nullopt.
std::optional<int> CompletionPrefixStart(const TextBuffer& buffer);
/// The list to show after a typed character, or nullopt when there is none.
std::optional<CompletionRequest> CompletionFor(const TextBuffer& buffer,
                                               const CompletionList& list);

}  // namespace quire::editor

#include "typeset/core/language_table.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/paths.h"

namespace quire::typeset {

namespace {

// The first two blank-separated words of a line, stopping at a comment.
std::vector<std::string> Words(std::string_view line) {
    // Text from the first '%' on is cut off before splitting, so a trailing comment never yields a
    // word.
    std::vector<std::string> words;
    std::istringstream in{std::string(line.substr(0, line.find('%')))};
    std::string w;
    while (words.size() < 3 && in >> w)
        words.push_back(w);
    return words;
}

}  // namespace

void LanguageDatTable::Load() {
    m_lines.clear();
    m_entries.clear();
    std::ifstream in(m_path);
    std::string line;
    bool afterLanguage = false;
    while (std::getline(in, line)) {
        // Dropping a trailing carriage return lets CRLF files parse like LF files; Save writes
        // plain line feeds.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_lines.push_back(line);
        // "%!german dehypht.tex" is parsed as name german, file dehypht.tex, not enabled.
        bool disabled = line.rfind("%!", 0) == 0;
        std::string_view body = std::string_view(line).substr(disabled ? 2 : 0);
        // The continue skips the reset below, so consecutive "=alias" lines all attach to the
        // language above; any other line in between ends that run, and aliases after it are
        // dropped.
        if (!body.empty() && body[0] == '=') {
            auto words = Words(body.substr(1));
            if (afterLanguage && !words.empty()) {
                m_entries.back().aliases.push_back(words[0]);
                if (disabled)
                    m_entries.back().disabledLines.push_back(m_lines.size() - 1);
            }
            continue;
        }
        afterLanguage = false;
        if (body.empty() || body[0] == '%' || body[0] == ' ' || body[0] == '\t')
            continue;
        auto words = Words(body);
        if (words.size() < 2)
            continue;
        Entry entry{words[0], words[1], {}, !disabled, {}};
        if (disabled)
            entry.disabledLines.push_back(m_lines.size() - 1);
        m_entries.push_back(std::move(entry));
        afterLanguage = true;
    }
}

int LanguageDatTable::FindLanguage(std::string_view name) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (e.name == name)
            return int(i);
        for (const auto& alias : e.aliases)
            if (alias == name)
                return int(i);
    }
    return -1;
}

bool LanguageDatTable::IsEnabled(int index) const {
    return index >= 0 && size_t(index) < m_entries.size() && m_entries[size_t(index)].enabled;
}

// Removes the two-character "%!" prefix from the recorded lines; the file changes only on Save.
void LanguageDatTable::Enable(int index) {
    if (index < 0 || size_t(index) >= m_entries.size() || m_entries[size_t(index)].enabled)
        return;
    Entry& e = m_entries[size_t(index)];
    e.enabled = true;
    for (size_t line : e.disabledLines)
        m_lines[line].erase(0, 2);
    e.disabledLines.clear();
}

bool LanguageDatTable::Save() {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    std::ofstream out(m_path, std::ios::trunc);
    if (!out)
        return false;
    for (const auto& line : m_lines)
        out << line << '\n';
    return bool(out.flush());
}

std::optional<std::string> PackageOptions(std::string_view text, std::string_view package) {
    constexpr std::string_view kCommand = "\\usepackage";
    size_t start = 0;
    // Setting start past the end stops the loop after the last line, which may be empty.
    for (int lineNo = 0; lineNo < 100 && start <= text.size(); ++lineNo) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        size_t at = line.find(kCommand);
        // A '%' before the command means it is commented out.
        if (at == std::string_view::npos || line.substr(0, at).find('%') != std::string_view::npos)
            continue;
        // The rest of the command up to its closing brace, without blanks.
        std::string rest;
        for (char c : line.substr(at + kCommand.size())) {
            if (c != ' ' && c != '\t')
                rest += c;
            if (c == '}')
                break;
        }
        std::string options;
        if (!rest.empty() && rest[0] == '[') {
            size_t close = rest.find(']');
            if (close == std::string::npos)
                continue;
            options = rest.substr(1, close - 1);
            rest.erase(0, close + 1);
        }
        // An unclosed bracket or brace skips only this line; the search goes on with the next one.
        if (rest.size() < 2 || rest.front() != '{' || rest.back() != '}')
            continue;
        if (rest.substr(1, rest.size() - 2) == package)
            return options;
    }
    return std::nullopt;
}

}  // namespace quire::typeset

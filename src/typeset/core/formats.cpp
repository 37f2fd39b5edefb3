/*
 * Lists the ".fmt" files of the formats folder, each as a path without extension plus a display
 * name of three blanks and a friendly name, and tracks the current entry. Rebuild clears and
 * rescans, then restores the current index from m_remembered, which only Select and Remember
 * change, so a choice survives rescans. The INITeX dialog model loads and stores each kind's macro
 * file through the profile under the key "FormatFile", and ReadFormatSerial parses a counter file.
 */
#include "typeset/core/formats.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/paths.h"

namespace quire::typeset {

namespace fs = std::filesystem;
using platform::EqualNoCase;

std::string FriendlyFormatName(std::string_view fileName) {
    if (EqualNoCase(fileName, "plain.fmt"))
        return "Plain TeX";
    if (EqualNoCase(fileName, "latex.fmt"))
        return "LaTeX";
    if (EqualNoCase(fileName, "amsplain.fmt"))
        return "AMSTeX";
    // Example: "mine.fmt" gives "mine"; a name shorter than four characters gives "".
    return std::string(fileName.substr(0, fileName.size() >= 4 ? fileName.size() - 4 : 0));
}

void FormatList::Rebuild(const std::string& formatsFolder) {
    m_entries.clear();
    m_current = 0;
    std::error_code ec;
    // The error-code forms never throw; the first error ends the scan, keeping the entries already
    // found.
    for (fs::directory_iterator it(formatsFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The size test keeps substr in range; "LATEX.FMT" also counts.
        if (name.size() < 4 || !EqualNoCase(std::string_view(name).substr(name.size() - 4), ".fmt"))
            continue;
        std::error_code timeError;
        auto written = fs::last_write_time(it->path(), timeError);
        int64_t seconds = 0;
        // An unreadable time leaves 0.
        if (!timeError)
            seconds = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::file_clock::to_sys(written).time_since_epoch())
                          .count();
        m_entries.push_back({platform::JoinPath(formatsFolder, name.substr(0, name.size() - 4)),
                             "   " + FriendlyFormatName(name), seconds});
    }
    // Without a match m_current stays 0, the first entry; with an empty list it is 0 too, so the
    // accessors test emptiness before indexing.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (EqualNoCase(m_entries[i].path, m_remembered)) {
            m_current = int(i);
            break;
        }
}

std::string FormatList::CurrentPath() const {
    return m_entries.empty() ? std::string() : m_entries[size_t(m_current)].path;
}

std::string FormatList::CurrentName() const {
    // substr(3) drops the three leading blanks of the display name.
    return m_entries.empty() ? std::string() : m_entries[size_t(m_current)].displayName.substr(3);
}

std::string FormatList::CurrentFileName() const {
    return platform::FileNamePart(CurrentPath());
}

bool FormatList::Select(int index) {
    if (index < 0 || size_t(index) >= m_entries.size())
        return false;
    m_current = index;
    // Remembering the path lets the choice outlive the next Rebuild.
    m_remembered = m_entries[size_t(index)].path;
    return true;
}

bool FormatList::SelectByName(std::string_view name) {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (EqualNoCase(platform::FileNamePart(m_entries[i].path), name) ||
            EqualNoCase(std::string_view(m_entries[i].displayName).substr(3), name))
            return Select(int(i));
    return false;
}

std::vector<FormatMenuItem> FormatList::MenuItems() const {
    if (m_entries.empty())
        return {{kFormatMenuFirstId, std::string(kNoFormatsMenuText), false, false}};
    std::vector<FormatMenuItem> items;
    for (size_t i = 0; i < m_entries.size(); ++i)
        items.push_back(
            {kFormatMenuFirstId + int(i), m_entries[i].displayName, int(i) == m_current, true});
    return items;
}

std::vector<std::string> FormatList::BoxItems() const {
    if (m_entries.empty())
        return {std::string(kNoFormatsBoxText)};
    std::vector<std::string> items;
    for (const auto& e : m_entries)
        items.push_back(e.displayName);
    return items;
}

const std::array<InitexKind, 4>& InitexKinds() {
    // The ids are the dialog's button ids and are not ascending (LaTeX 4100, Other 4099), so
    // lookups go through KindById.
    static const std::array<InitexKind, 4> kinds{{
        {"Plain TeX", 4096, 0, "plain", "IniTexPlain"},
        {"AMSTeX", 4098, 2, "amsplain", "IniTexAmstex"},
        {"LaTeX", 4100, 3, "latex.ltx", "IniTexLatex"},
        {"Other", 4099, 4, "", "IniTexOther"},
    }};
    return kinds;
}

namespace {

const InitexKind* KindById(int id) {
    for (const auto& k : InitexKinds())
        if (k.id == id)
            return &k;
    return nullptr;
}

}  // namespace

InitexDialogModel::InitexDialogModel(app::Profile& profile) : m_profile(profile) {
    // 4100 is the LaTeX kind.
    Select(4100);
}

void InitexDialogModel::Select(int buttonId) {
    const InitexKind* kind = KindById(buttonId);
    if (!kind)
        return;
    m_selectedId = buttonId;
    m_macroFile = std::string(kind->defaultMacroFile);
    // "Void" marks nothing stored, so a stored empty string still replaces the default.
    std::string remembered = m_profile.GetString(kind->section, "FormatFile", "Void");
    if (remembered != "Void")
        m_macroFile = remembered;
}

bool InitexDialogModel::Accept(platform::Prompter& prompter) {
    if (m_macroFile.empty()) {
        prompter.MessageBox(std::string(kNoFormatFileText), std::string(kInitexErrorCaption),
                            platform::Buttons::Ok, platform::Icon::Error);
        return false;
    }
    // An id absent from the table stores nothing, yet the call still succeeds.
    if (const InitexKind* kind = KindById(m_selectedId))
        m_profile.PutString(kind->section, "FormatFile", m_macroFile);
    return true;
}

std::string InitexDialogModel::ExtraOptions() const {
    return m_multilingual ? std::string(kMultilingualOption) : std::string();
}

std::optional<long> ReadFormatSerial(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return std::nullopt;
    int value = 0;
    // "%i" accepts octal and hex prefixes, so "010" reads as 8; the int is widened to long.
    int n = std::fscanf(f, "%i", &value);
    std::fclose(f);
    if (n != 1)
        return std::nullopt;
    return value;
}

}  // namespace quire::typeset

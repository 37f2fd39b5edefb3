/*
 * Keeps a project: an ordered list of files whose first entry is the main file, plus a name, TeX
 * format, typeset mode and spelling word list, stored in a ".wyp" file beside the main document.
 * The constructor reads that file when it exists, reopening and placing each listed document's
 * windows through the ProjectServices window calls. Otherwise it seeds the list from the document,
 * a same-named TeX source and the DVI file. Write and Save store the settings and each file
 * together with its open windows' placement, stacking and caret or page and zoom. Close saves as
 * the settings say and closes the project's windows. Editing calls change the list and report
 * through ProjectsChanged.
 */
#include "projects/core/project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/paths.h"
#include "projects/core/project_paths.h"

namespace quire::projects {

namespace fs = std::filesystem;

namespace {

// Read also accepts these two first lines besides kProjectHeader. kHeaderSettings switches it to a
// form where keys and file names carry "||" and "|" separators. Write always writes
// kProjectHeader.
constexpr std::string_view kHeaderOld = "# Quire Project File, Version 1.0";
constexpr std::string_view kHeaderSettings = "# Quire settings - Project";
constexpr std::string_view kCrLf = "\r\n";

// Reads lines as a C runtime reading a text file with a 1024-byte buffer would:
// CR LF ends a line, and a longer line comes out in pieces of kProjectLineLimit bytes.
class LineReader {
public:
    explicit LineReader(std::istream& in) : m_in(in) {}

    // Returns false only at end of input with nothing read. A lone CR without LF stays in the
    // line. A line that reaches kProjectLineLimit returns without its terminator, so the next call
    // yields the rest of the line, or an empty line that Read skips. For example, "ab\r\ncd" then
    // EOF gives "ab", "cd", then false.
    bool Next(std::string& line) {
        line.clear();
        while (line.size() < kProjectLineLimit) {
            std::istream::int_type c = m_in.get();
            if (c == std::istream::traits_type::eof())
                return !line.empty();
            if (c == '\n')
                break;
            if (c == '\r' && m_in.peek() == '\n') {
                m_in.get();
                break;
            }
            line += char(c);
        }
        return true;
    }

private:
    std::istream& m_in;
};

// Reads count decimal integers separated by blanks; whatever follows them is ignored.
template <typename T>
bool ParseNumbers(std::string_view text, T* out, size_t count) {
    // from_chars neither skips blanks nor accepts '+', so spaces and tabs are skipped by hand. A
    // missing or out-of-range number fails, leaving the earlier entries already written. For
    // example, " 10\t-3 x" with count 2 gives 10 and -3, and " x" fails.
    const char* p = text.data();
    const char* end = p + text.size();
    for (size_t i = 0; i < count; ++i) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        auto [next, ec] = std::from_chars(p, end, out[i]);
        if (ec != std::errc())
            return false;
        p = next;
    }
    return true;
}

std::string NormalMode(std::string_view mode) {
    // The mode is compared without regard to case, and anything else becomes "DVI": "pdf" gives
    // "PDF", while "" or "ps" gives "DVI".
    return platform::EqualNoCase(mode, "PDF") ? "PDF" : "DVI";
}

}  // namespace

CProject::CProject(const std::string& documentPath, ProjectServices services)
    : m_services(services),
      m_projectFile(ReplaceExtension(documentPath, "wyp")),
      m_name(BaseName(documentPath)) {
    // A project file that exists but cannot be opened, or has an unknown first line, sets
    // m_keepForeignFile, so Close will not overwrite it. In that case no seeding is done.
    if (platform::PathExists(m_projectFile)) {
        std::ifstream in(m_projectFile, std::ios::binary);
        if (!in || !Read(in))
            m_keepForeignFile = true;
    } else {
        Seed(documentPath);
    }
    // The document always ends up in the list. It is appended when missing, so it is not the main
    // file when the read file or the seed put other files first.
    if (!Contains(documentPath))
        m_files.push_back(documentPath);
    // Format and mode fall back to the typeset service's current ones when neither the file nor
    // the seed set them.
    if (m_texFormat.empty())
        m_texFormat = m_services.typeset.CurrentFormat();
    if (m_typesetMode.empty())
        m_typesetMode = NormalMode(m_services.typeset.CurrentMode());
}

std::string CProject::ProjectDirectory() const {
    return ProjectDirectoryOf(m_projectFile);
}

void CProject::Seed(const std::string& documentPath) {
    // Duplicates are checked without regard to case here, while Contains and RemoveFile use
    // SamePath.
    auto add = [this](const std::string& path) {
        bool listed = std::any_of(m_files.begin(), m_files.end(), [&](const std::string& f) {
            return platform::EqualNoCase(f, path);
        });
        if (!listed)
            m_files.push_back(path);
    };
    if (IsTexSource(documentPath)) {
        add(documentPath);
    } else {
        // The TeX source beside the document with its base name; one in exactly the same
        // case wins, otherwise the order is that of the names.
        std::string base = BaseName(documentPath);
        std::string folder = ProjectDirectoryOf(documentPath);
        std::vector<std::pair<bool, std::string>> found;
        std::error_code ec;
        // An error while listing the folder ends the scan quietly, keeping whatever was found.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (it->is_directory(ec) || !IsTexSource(name))
                continue;
            std::string stem = BaseName(name);
            if (platform::EqualNoCase(stem, base))
                found.emplace_back(stem != base, name);
        }
        if (!found.empty()) {
            std::sort(found.begin(), found.end());
            add(platform::JoinPath(folder, found.front().second));
        }
    }
    // The DVI beside the document is added if it exists. A DVI document therefore lists its TeX
    // source first and itself second.
    std::string dvi = ReplaceExtension(documentPath, "dvi");
    if (platform::PathExists(dvi))
        add(dvi);
}

bool CProject::Read(std::istream& in) {
    LineReader reader(in);
    std::string line;
    if (!reader.Next(line))
        return false;
    // The header comparisons are exact, so a line with trailing blanks is rejected.
    bool settingsForm = line == kHeaderSettings;
    if (!settingsForm && line != kProjectHeader && line != kHeaderOld)
        return false;

    const std::string directory = ProjectDirectory();
    // The format and mode are passed on to the typeset service as soon as they are read.
    auto takeFormat = [this](std::string value) {
        m_texFormat = std::move(value);
        m_services.typeset.SelectFormat(m_texFormat);
    };
    auto takeMode = [this](std::string_view value) {
        m_typesetMode = NormalMode(value);
        m_services.typeset.SelectMode(m_typesetMode);
    };

    bool fileSeen = false;
    std::string currentFile;
    // The window opened by the last "wndpos" line of the current file, and its placement.
    std::optional<DocumentWindow> window;
    std::optional<WindowPlacement> placement;
    // Stacking index -> window; a map, so that a wild index read from the file costs nothing.
    std::map<int, WindowHandle> stacking;
    std::optional<WindowPlacement> topPlacement;

    while (reader.Next(line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string_view text(line);

        // A line that does not start with a tab names a file, resolved against the project folder.
        // It starts a new section and forgets the previous file's window and placement. In the
        // settings form, a line with "||" before any file is a key line instead.
        if (line[0] != '\t') {
            if (settingsForm) {
                if (!fileSeen && text.find("||") != std::string_view::npos) {
                    static constexpr std::string_view kKeys[] = {
                        "ProjectName", "Typeset/Format", "Typeset/Mode", "Settings/IspellHash"};
                    for (size_t k = 0; k < std::size(kKeys); ++k) {
                        if (!text.starts_with(kKeys[k]))
                            continue;
                        // The four characters after the key must contain "||", and the value
                        // starts right after them. For example, "ProjectName||||Thesis" sets the
                        // name to "Thesis". A key line that matches no key is ignored.
                        std::string_view separator = text.substr(kKeys[k].size(), 4);
                        if (separator.size() < 4 || separator.find("||") == std::string_view::npos)
                            break;
                        std::string value(text.substr(kKeys[k].size() + 4));
                        if (k == 0)
                            m_name = value;
                        if (k == 1)
                            takeFormat(value);
                        if (k == 2)
                            takeMode(value);
                        if (k == 3)
                            m_spellWordList = value;
                        break;
                    }
                    continue;
                }
                // A file line in the settings form may carry extra fields after '|'. Only the text
                // before the first '|' is the path, and a line that begins with '|' is skipped.
                text = text.substr(0, text.find('|'));
                if (text.empty())
                    continue;
            }
            currentFile = ResolveProjectPath(directory, text);
            m_files.push_back(currentFile);
            fileSeen = true;
            window.reset();
            placement.reset();
            continue;
        }

        // Tab lines before any file are project settings; the offsets are the prefix lengths, e.g.
        // 7 for "\tname: ". Unknown settings are ignored.
        if (!fileSeen) {
            if (text.starts_with("\tname: "))
                m_name = text.substr(7);
            else if (text.starts_with("\ttexformat: "))
                takeFormat(std::string(text.substr(12)));
            else if (text.starts_with("\ttypesetmode: "))
                takeMode(text.substr(14));
            else if (text.starts_with("\tspellwordlist: "))
                m_spellWordList = text.substr(16);
            continue;
        }

        // Each wndpos line opens a window for the current file. The zorder, edit and view lines
        // that follow apply to it until the next wndpos or file line. If the window cannot be
        // opened, a message is written and its lines are skipped. The placement is applied only
        // when every number parses.
        if (text.starts_with("\twndpos:")) {
            placement.reset();
            window = m_services.windows.OpenDocument(currentFile);
            if (!window) {
                m_services.console.Write("Unable to open project document: " + currentFile + "\n");
                continue;
            }
            WindowPlacement p{};
            if (ParseNumbers(text.substr(8), p.data(), p.size())) {
                m_services.windows.ApplyPlacement(window->handle, p);
                placement = p;
            }
        } else if (!window) {
            continue;  // the lines of a window that could not be opened
        } else if (text.starts_with("\tzorder:")) {
            // Negative or unparsable indices are ignored. Index 0 marks the top window, whose
            // placement is kept so it can be applied again at the end.
            int index = -1;
            if (ParseNumbers(text.substr(8), &index, 1) && index >= 0) {
                stacking[index] = window->handle;
                if (index == 0)
                    topPlacement = placement;
            }
        } else if (text.starts_with("\tedit:")) {
            // A caret is applied only to an editor window, and only when the offset is
            // non-negative.
            long offset = -1;
            if (window->kind == WindowKind::Editor && ParseNumbers(text.substr(6), &offset, 1) &&
                offset >= 0)
                m_services.windows.ApplyCaret(window->handle, offset);
        } else if (text.starts_with("\tview:")) {
            int pageZoom[2];
            // Page and zoom are applied only to a preview window.
            if (window->kind == WindowKind::Preview && ParseNumbers(text.substr(6), pageZoom, 2))
                m_services.windows.ApplyPageAndZoom(window->handle, pageZoom[0], pageZoom[1]);
        }
    }

    // Activating from the highest index down leaves index 0 active last, on top. For example,
    // indices 2, 0 and 1 are activated as 2, 1, 0. The top window's saved placement is then
    // applied once more.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
        m_services.windows.Activate(it->second);
    auto top = stacking.find(0);
    if (top != stacking.end() && topPlacement)
        m_services.windows.ApplyPlacement(top->second, *topPlacement);
    // Returns true whenever the header was known, however many lines were skipped.
    return true;
}

std::vector<DocumentWindow> CProject::OwnWindows() const {
    std::vector<DocumentWindow> own;
    // Keeps the service's window order and keeps only windows whose path Contains accepts.
    for (DocumentWindow& w : m_services.windows.Windows())
        if (Contains(w.path))
            own.push_back(std::move(w));
    return own;
}

void CProject::Write(std::ostream& out) const {
    // The settings are written as tab lines before the first file, which Read takes in its
    // before-any-file branch. Lines end in CR LF.
    out << kProjectHeader << kCrLf;
    out << "\tname: " << m_name << kCrLf;
    out << "\ttexformat: " << m_texFormat << kCrLf;
    out << "\ttypesetmode: " << m_typesetMode << kCrLf;
    out << "\tspellwordlist: " << m_spellWordList << kCrLf;
    const std::string directory = ProjectDirectory();
    const std::vector<DocumentWindow> windows = OwnWindows();
    for (const std::string& file : m_files) {
        // Each file is followed by its windows. A window's zorder is its position in OwnWindows,
        // so on reading, the first window is activated last. A window whose path matches two
        // listed files is written under both.
        out << StoredProjectPath(directory, file) << kCrLf;
        for (size_t i = 0; i < windows.size(); ++i) {
            const DocumentWindow& w = windows[i];
            if (!SamePath(w.path, file))
                continue;
            out << "\twndpos:";
            for (int v : w.placement)
                out << ' ' << v;
            out << kCrLf << "\tzorder: " << i << kCrLf;
            if (w.kind == WindowKind::Editor)
                out << "\tedit: " << w.caret << kCrLf;
            if (w.kind == WindowKind::Preview)
                out << "\tview: " << w.page << ' ' << w.zoom << kCrLf;
        }
    }
}

// The text is built in memory first and then replaces the file. Only on success is the file
// treated as the project's own.
bool CProject::Save() {
    std::ostringstream text;
    Write(text);
    if (!platform::ReplaceFileContents(m_projectFile, text.str()))
        return false;
    m_keepForeignFile = false;
    return true;
}

bool CProject::Close() {
    bool save;
    // An existing file is saved unless it is foreign. With no file, projectCreateWYP 0 never
    // saves, 2 asks, and any other value saves.
    if (platform::PathExists(m_projectFile)) {
        save = !m_keepForeignFile;
    } else if (m_services.settings.projectCreateWYP == 0) {
        save = false;
    } else if (m_services.settings.projectCreateWYP == 2) {
        save = m_services.prompter.MessageBox(
                   "Would you like to save project information for \"" + m_name + "\"?", "Quire",
                   platform::Buttons::YesNo, platform::Icon::Question) == platform::kYes;
    } else {
        save = true;
    }
    if (save)
        Save();

    // Each document is closed once, even if it has several windows. The first refusal stops the
    // loop and returns false, leaving the remaining documents open after the save above.
    std::vector<std::string> documents;
    for (const DocumentWindow& w : OwnWindows()) {
        bool seen = std::any_of(documents.begin(), documents.end(),
                                [&](const std::string& d) { return SamePath(d, w.path); });
        if (!seen)
            documents.push_back(w.path);
    }
    for (const std::string& document : documents)
        if (!m_services.windows.CloseDocument(document))
            return false;
    return true;
}

bool CProject::Rename() {
    auto name = m_services.prompter.InputBox("Rename Project",
                                             "What would you like to call the project?", m_name);
    // Cancelling returns false and keeps the name.
    if (!name)
        return false;
    m_name = *name;
    m_services.windows.ProjectsChanged();
    return true;
}

bool CProject::AddFiles() {
    // The dialog starts in the project folder with a TeX filter.
    platform::FileDialogRequest request{"Add File(s)", ProjectDirectory(), "",
                                        "TEX Files (*.tex)|*.tex|All Files (*.*)|*.*"};
    std::vector<std::string> chosen = m_services.windows.ChooseFiles(request);
    if (chosen.empty())
        return false;
    // Chosen files that are already listed (compared without regard to case) are skipped. The
    // first chosen file is opened even when it was already listed.
    for (const std::string& path : chosen) {
        bool listed = std::any_of(m_files.begin(), m_files.end(), [&](const std::string& f) {
            return platform::EqualNoCase(f, path);
        });
        if (!listed)
            m_files.push_back(path);
    }
    m_services.windows.ProjectsChanged();
    m_services.windows.OpenDocument(chosen.front());
    return true;
}

bool CProject::AddFile(const std::string& path) {
    // A duplicate returns false without calling ProjectsChanged.
    for (const std::string& f : m_files)
        if (platform::EqualNoCase(f, path))
            return false;
    m_files.push_back(path);
    m_services.windows.ProjectsChanged();
    return true;
}

bool CProject::RemoveFile(const std::string& path) {
    auto it = std::find_if(m_files.begin(), m_files.end(),
                           [&](const std::string& f) { return SamePath(f, path); });
    if (it == m_files.end())
        return false;
    // The first entry is the main file and cannot be removed; a warning is shown instead.
    if (it == m_files.begin()) {
        m_services.prompter.MessageBox("You may not remove the main file in a project", "Quire",
                                       platform::Buttons::Ok, platform::Icon::Warning);
        return false;
    }
    // The file's windows are closed first, each document once, and a refused close does not stop
    // the removal.
    std::vector<std::string> documents;
    for (const DocumentWindow& w : m_services.windows.Windows())
        if (SamePath(w.path, path) &&
            std::find(documents.begin(), documents.end(), w.path) == documents.end())
            documents.push_back(w.path);
    for (const std::string& document : documents)
        m_services.windows.CloseDocument(document);
    // Reading does not weed out repeated lines, so every copy goes (the main file stays).
    m_files.erase(std::remove_if(m_files.begin() + 1, m_files.end(),
                                 [&](const std::string& f) { return SamePath(f, path); }),
                  m_files.end());
    m_services.windows.ProjectsChanged();
    return true;
}

bool CProject::SetMainFile(const std::string& path) {
    auto it = std::find_if(m_files.begin(), m_files.end(),
                           [&](const std::string& f) { return SamePath(f, path); });
    if (it == m_files.end())
        return false;
    // rotate moves the chosen file to the front and keeps the others in order: [a,b,c,d] with c
    // gives [c,a,b,d]. The project file then follows the new main file and counts as the project's
    // own.
    std::rotate(m_files.begin(), it, it + 1);
    m_projectFile = ReplaceExtension(m_files.front(), "wyp");
    m_keepForeignFile = false;
    m_services.windows.ProjectsChanged();
    return true;
}

std::string CProject::MainFile() const {
    // With no files, the main file is an empty string.
    return m_files.empty() ? std::string() : m_files[0];
}

bool CProject::Contains(const std::string& path) const {
    // The project file's own path counts as a member, so a window showing it belongs to the
    // project.
    if (SamePath(path, m_projectFile))
        return true;
    return std::any_of(m_files.begin(), m_files.end(),
                       [&](const std::string& f) { return SamePath(f, path); });
}

std::string CProject::DocumentToShow() const {
    std::vector<DocumentWindow> own = OwnWindows();
    // The first own window wins; with none open, the main file is shown.
    return own.empty() ? MainFile() : own.front().path;
}

void CProject::RebuildFromRun(const std::string& typesetFile,
                              const std::vector<std::string>& runFiles) {
    // Only a run of the main file rebuilds the list; any other run leaves it alone.
    if (m_files.empty() || !SamePath(typesetFile, m_files[0]))
        return;
    std::string main = m_files[0];
    m_files.clear();
    auto add = [this](const std::string& path) {
        for (const std::string& f : m_files)
            if (platform::EqualNoCase(f, path))
                return;
        m_files.push_back(path);
    };
    // The list becomes the main file, its .log, and then each run entry starting with '.' resolved
    // against the main file's folder (e.g. "./chap1.tex"). Duplicates are dropped without regard
    // to case, and all other entries are left out.
    add(main);
    add(ReplaceExtension(main, "log"));
    const std::string folder = ProjectDirectoryOf(main);
    for (const std::string& entry : runFiles)
        if (entry.starts_with('.'))
            add(ResolveProjectPath(folder, entry));
    m_services.windows.ProjectsChanged();
}

}  // namespace quire::projects

#pragma once
// Test doubles for what projects reach outside themselves: a stack of document
// windows, a typesetting side with a format list, a recording console, and an
// environment bundling them with a temporary folder.

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "projects/core/project.h"
#include "projects/core/project_paths.h"
#include "scripted_prompter.h"

namespace quire::projects::testing {

/// Document windows kept as a stack (front = active). Every call that changes something is
/// logged, so tests can check order as well as outcome.
class FakeWindows : public ProjectWindows {
public:
    std::vector<DocumentWindow> stack;
    std::set<std::string> unopenable;
    /// Documents whose save prompt the user cancels.
    std::set<std::string> refuseClose;
    std::vector<std::string> chosenFiles;
    platform::FileDialogRequest lastRequest;
    std::vector<std::string> log;
    std::vector<std::string> treeSelections;
    int rebuilds = 0;

    std::vector<DocumentWindow> Windows() const override { return stack; }

    std::optional<DocumentWindow> OpenDocument(const std::string& path) override {
        log.push_back("open " + path);
        if (unopenable.count(path))
            return std::nullopt;
        for (const DocumentWindow& w : stack)
            if (w.path == path) {
                BringToFront(w.handle);
                return stack.front();
            }
        DocumentWindow w;
        w.handle = m_next++;
        w.path = path;
        std::string ext = platform::ToLowerAscii(platform::Extension(path));
        w.kind = IsTexSource(path) ? WindowKind::Editor
                 : ext == "dvi"    ? WindowKind::Preview
                                   : WindowKind::Other;
        stack.insert(stack.begin(), w);
        return w;
    }
    void ApplyPlacement(WindowHandle h, const WindowPlacement& p) override {
        std::string text = "place " + Name(h);
        for (int v : p)
            text += " " + std::to_string(v);
        log.push_back(text);
        Find(h)->placement = p;
    }
    void ApplyCaret(WindowHandle h, long offset) override {
        log.push_back("caret " + Name(h) + " " + std::to_string(offset));
        Find(h)->caret = offset;
    }
    void ApplyPageAndZoom(WindowHandle h, int page, int zoom) override {
        log.push_back("view " + Name(h) + " " + std::to_string(page) + " " + std::to_string(zoom));
        Find(h)->page = page;
        Find(h)->zoom = zoom;
    }
    void Activate(WindowHandle h) override {
        log.push_back("activate " + Name(h));
        BringToFront(h);
    }
    bool CloseDocument(const std::string& path) override {
        log.push_back("close " + path);
        if (refuseClose.count(path))
            return false;
        std::erase_if(stack, [&](const DocumentWindow& w) { return SamePath(w.path, path); });
        return true;
    }
    std::vector<std::string> ChooseFiles(const platform::FileDialogRequest& request) override {
        lastRequest = request;
        return chosenFiles;
    }
    void ProjectsChanged() override { ++rebuilds; }
    void SelectInTree(const CProject& project, const std::string& path) override {
        treeSelections.push_back(project.Name() + ": " + platform::FileNamePart(path));
    }

    /// A window the user opened (on top).
    DocumentWindow& UserOpens(const std::string& path, WindowKind kind = WindowKind::Editor) {
        OpenDocument(path);
        stack.front().kind = kind;
        return stack.front();
    }
    /// File names of the open windows, top first.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const DocumentWindow& w : stack)
            names.push_back(platform::FileNamePart(w.path));
        return names;
    }
    DocumentWindow* Find(WindowHandle h) {
        for (DocumentWindow& w : stack)
            if (w.handle == h)
                return &w;
        return nullptr;
    }
    DocumentWindow* FindPath(const std::string& path) {
        for (DocumentWindow& w : stack)
            if (w.path == path)
                return &w;
        return nullptr;
    }

private:
    std::string Name(WindowHandle h) {
        DocumentWindow* w = Find(h);
        return w ? platform::FileNamePart(w->path) : "?";
    }
    void BringToFront(WindowHandle h) {
        auto it = std::find_if(stack.begin(), stack.end(),
                               [&](const DocumentWindow& w) { return w.handle == h; });
        if (it != stack.end())
            std::rotate(stack.begin(), it, it + 1);
    }
    WindowHandle m_next = 1;
};

/// A format list and a mode, as the typesetting side keeps them.
class FakeTypeset : public TypesetSelection {
public:
    std::vector<std::string> formats{"LaTeX", "plain", "AMSTeX"};
    std::string format = "LaTeX";
    std::string mode = "DVI";

    std::string CurrentFormat() const override { return format; }
    bool SelectFormat(const std::string& name) override {
        for (const std::string& f : formats)
            if (platform::EqualNoCase(f, name)) {
                format = f;
                return true;
            }
        return false;
    }
    std::string CurrentMode() const override { return mode; }
    bool SelectMode(const std::string& m) override {
        if (m != "DVI" && m != "PDF")
            return false;
        mode = m;
        return true;
    }
};

class RecordingConsole : public platform::ConsoleSink {
public:
    std::string text;
    void Write(std::string_view t) override { text += t; }
    void Clear() override { text.clear(); }
};

/// A temporary folder with the services a project needs.
struct ProjectEnv {
    quire::testing::TempDir dir;
    FakeWindows windows;
    FakeTypeset typeset;
    quire::testing::ScriptedPrompter prompter;
    RecordingConsole console;
    app::Settings settings;

    ProjectServices Services() { return {windows, typeset, prompter, console, settings}; }
    /// Full path of a name below the temporary folder.
    std::string Path(const std::string& name) const { return dir.str() + "/" + name; }
    /// Creates a file (and its folders) below the temporary folder; returns its full path.
    std::string Write(const std::string& name, const std::string& content = "") const {
        std::string path = Path(name);
        platform::CreateFolders(platform::FolderPart(path));
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

/// Joins lines with CR LF, each line ended.
inline std::string CrLf(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

}  // namespace quire::projects::testing

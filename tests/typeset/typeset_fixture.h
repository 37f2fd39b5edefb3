/*
 * Builds a typeset controller inside a temporary folder and surrounds it with fakes that record
 * what the controller asks of the editor, the projects, the windows and the console pane.
 * TypesetFixture ties the profile, config paths, data paths, console and controller to one config
 * store under the temporary root, then hands the fakes to the console and controller in its
 * constructor. Tests drive a run through the pump helpers, which call the controller's Idle with
 * the fixed fake time m_now and sleep in real time, so child processes make progress while the
 * console's clock stands still until a test moves m_now. The environment variables named in the
 * constructor are put back when the fixture is destroyed.
 */
#pragma once
// A typeset controller over a program directory in a temporary folder, with
// fakes for the editor, the projects, the windows and the console pane. The
// engine is whatever the test puts into the program directory: a small shell
// script in the unit tests, a link to TeX Live's engine in the integration
// tests.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/data_paths.h"
#include "app/core/profile.h"
#include "app/core/settings.h"
#include "platform/config_store.h"
#include "platform/process.h"
#include "scripted_prompter.h"
#include "typeset/core/pdf_viewer.h"
#include "typeset/core/typeset_console.h"
#include "typeset/core/typeset_controller.h"

namespace quire::testing {

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    // Creating the parent folders first lets tests write files in subfolders, such as
    // chap/part.tex, without any setup of their own.
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any later read; binary mode keeps "\n" as written.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened yields an empty string, because
    // the iterator of a failed stream equals the end iterator.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Writes an executable /bin/sh script.
inline void WriteShellScript(const std::filesystem::path& path, const std::string& body) {
    WriteText(path, "#!/bin/sh\n" + body);
    // Mode 0755 lets the file be executed directly through its #! line; the chmod result is not
    // checked.
    chmod(path.c_str(), 0755);
}

/// Restores environment variables at the end of a test.
class SavedEnvironment {
public:
    // An unset variable is stored as nullopt, which is kept apart from one set to the empty
    // string, so the destructor can unset it rather than set it to "".
    explicit SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* v = std::getenv(name);
            m_saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
        }
    }
    // setenv is called with overwrite 1, so each saved value replaces whatever the test set.
    ~SavedEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

/// The console pane: records what the console asks of it.
struct FakeConsoleView : typeset::ConsoleView {
    std::string text;
    std::vector<int> selected;
    // showBar and focus count the calls to ShowBar and FocusPane rather than keeping any state.
    int showBar = 0;
    int focus = 0;
    void Append(std::string_view t) override { text += t; }
    void RemoveLast(size_t bytes) override {
        // Clamped, so a request to remove more bytes than the text holds empties it instead of
        // wrapping the unsigned size around.
        text.resize(text.size() - std::min(bytes, text.size()));
    }
    void ClearText() override { text.clear(); }
    void SelectLine(int line) override { selected.push_back(line); }
    void ShowBar() override { ++showBar; }
    void FocusPane() override { ++focus; }
};

/// A scripted prompter that can run something while a box is up, as a modal loop would.
struct ModalPrompter : ScriptedPrompter {
    std::function<void()> whileShown;
    int MessageBox(const std::string& text, const std::string& caption, platform::Buttons buttons,
                   platform::Icon icon) override {
        // Runs before the scripted answer is returned, so a test can act while the box is "up",
        // the way a modal loop would still pump events.
        if (whileShown)
            whileShown();
        return ScriptedPrompter::MessageBox(text, caption, buttons, icon);
    }
};

struct FakeEditor : typeset::EditorDocuments {
    // Only paths that are keys here count as open; OpenText returns nullopt for any other path.
    std::map<std::string, std::string> open;  // path -> text
    std::map<std::string, bool> modified;
    // saveResult is what every SaveModifiedDocuments call reports, whatever its argument; saves
    // counts those calls.
    bool saveResult = true;
    int saves = 0;
    std::vector<std::pair<std::string, int>> jumps;
    // GoToTeXLine records every jump in jumps, whether or not jumpOpens is true.
    bool jumpOpens = true;

    std::optional<std::string> OpenText(const std::string& path) const override {
        auto it = open.find(path);
        return it == open.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool HasUnsavedChanges(const std::string& path) const override {
        auto it = modified.find(path);
        return it != modified.end() && it->second;
    }
    bool SaveModifiedDocuments(bool) override {
        ++saves;
        return saveResult;
    }
    bool GoToTeXLine(const std::string& path, int line) override {
        jumps.emplace_back(path, line);
        return jumpOpens;
    }
};

struct FakeProjects : typeset::ProjectLookup {
    std::map<std::string, std::string> mainFiles;  // document -> main file of its project
    std::string current;
    // One entry for each RebuildFromRun call, holding the main file and the file list passed with
    // it.
    std::vector<std::pair<std::string, std::vector<std::string>>> rebuilds;
    std::vector<std::string> added;
    std::vector<std::string> formats, modes;

    std::optional<std::string> FindProjectMainFile(const std::string& path) const override {
        auto it = mainFiles.find(path);
        return it == mainFiles.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::string CurrentMainFile() const override { return current; }
    void RebuildFromRun(const std::string& file, const std::vector<std::string>& files) override {
        rebuilds.emplace_back(file, files);
    }
    void AddFile(const std::string& path) override { added.push_back(path); }
    void OnFormatChanged(const std::string& format) override { formats.push_back(format); }
    void OnModeChanged(const std::string& mode) override { modes.push_back(mode); }
};

struct FakeWindows : typeset::RunWindows {
    std::vector<std::string> previews;  // open previews
    // Each window call is appended as a short text, such as "front" or "open <path>", so tests can
    // compare the order of calls as one vector.
    std::vector<std::string> events;

    bool IsPreviewOpen(const std::string& path) const override {
        return std::find(previews.begin(), previews.end(), path) != previews.end();
    }
    void OpenDocument(const std::string& path) override { events.push_back("open " + path); }
    void ReloadPreview(const std::string& path) override { events.push_back("reload " + path); }
    void BringToFront() override { events.push_back("front"); }
    void HideOutputBar() override { events.push_back("hide"); }
};

class TypesetFixture : public ::testing::Test {
protected:
    // Members are built in declaration order: m_env is saved right after m_root exists, m_prog is
    // set before m_dataPaths takes it, and m_controller comes last because it takes all the
    // earlier services. The console's clock reads m_now through this lambda, so a test moves
    // console time by assigning to m_now.
    TypesetFixture()
        : m_env({"TEXEDIT", "TEXFORMATS", "QUIRE_USERTEXINPUT", "KPATHSEA_DEBUG",
                 "KPATHSEA_DEBUG_OUTPUT", "TEXMFCNF", "TEXMFLOCAL", "MYTEXMF", "VARTEXMF",
                 "QUIRE_TEXMF", "XDG_DATA_HOME", "HOME"}),
          m_store(m_root.path() / "config"),
          m_profile(m_store),
          m_configPaths(m_store),
          m_prog(m_root.str() + "/prog/"),
          m_dataPaths(m_prog, m_profile, m_configPaths),
          m_console(m_processes, [this] { return m_now; }),
          m_controller(
              {m_settings, m_profile, m_dataPaths, m_processes, m_console, m_prompter, m_viewer}) {
        // The program folder is created only after m_dataPaths was built with its name.
        std::filesystem::create_directories(m_prog);
        m_docs = m_root.str() + "/docs";
        std::filesystem::create_directories(m_docs);
        // The view and the fakes are attached after construction; all of them are members that
        // outlive each run of the test.
        m_console.SetView(&m_view);
        m_controller.SetEditor(&m_editor);
        m_controller.SetProjects(&m_projects);
        m_controller.SetWindows(&m_windows);
    }

    /// Pumps (with real pauses, the fake clock standing still) until the run has ended or
    /// a result dialog is asked for.
    std::optional<typeset::ResultDialogRequest> PumpToEnd(int timeoutMs = 120000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // A result dialog request ends the pump at once, while the run waits for a choice.
            if (auto dialog = m_controller.Idle(m_now))
                return dialog;
            // An empty process list means the run has ended without a dialog, which is reported as
            // nullopt.
            if (m_processes.Processes().empty())
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // On timeout the test fails, with the console text for diagnosis.
        ADD_FAILURE() << "the run did not end; console:\n" << m_console.Text();
        return std::nullopt;
    }

    /// Pumps (the fake clock standing still) until the console shows text.
    bool PumpUntilText(const std::string& text, int timeoutMs = 60000) {
        return PumpUntil([&] { return m_console.Text().find(text) != std::string::npos; },
                         timeoutMs, "no \"" + text + "\"");
    }
    /// Pumps (the fake clock standing still) until the console's last line is text.
    bool PumpUntilLastLine(const std::string& text, int timeoutMs = 60000) {
        return PumpUntil([&] { return m_console.Line(m_console.LastLineNumber()) == text; },
                         timeoutMs, "no last line \"" + text + "\"");
    }
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs, const std::string& what) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // Idle's result is discarded here, so a result dialog asked for during this pump is
            // dropped.
            m_controller.Idle(m_now);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << what << "; console:\n" << m_console.Text();
        return false;
    }

    /// A document in the documents folder, returned with its full path.
    std::string Document(const std::string& name, const std::string& text) {
        std::string path = m_docs + "/" + name;
        WriteText(path, text);
        return path;
    }

    TempDir m_root;
    SavedEnvironment m_env;
    platform::ConfigStore m_store;
    app::Profile m_profile;
    app::ConfigPaths m_configPaths;
    std::string m_prog;
    std::string m_docs;
    app::DataPaths m_dataPaths;
    app::Settings m_settings;
    platform::ProcessList m_processes;
    // Starts well above zero; tests such as Quiet move it forward so time-based checks in the
    // console see time pass.
    int64_t m_now = 1000000;
    typeset::TypesetConsole m_console;
    FakeConsoleView m_view;
    ModalPrompter m_prompter;
    typeset::PdfViewer m_viewer;
    FakeEditor m_editor;
    FakeProjects m_projects;
    FakeWindows m_windows;
    // Declared last, so it is destroyed first, before the services and fakes it refers to.
    typeset::TypesetController m_controller;
};

}  // namespace quire::testing

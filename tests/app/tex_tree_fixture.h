/*
 * Shared test helpers. RecordingConsole collects console output in a string. EnvGuard records each
 * variable's first value before changing it and puts every recorded variable back when destroyed.
 * The file helpers create parent folders as they write. TexTreeTest builds its store, Profile and
 * ConfigPaths over a temporary root and points XDG_DATA_HOME and HOME inside it, so each test
 * works in its own folders.
 */
#pragma once
// A program directory, per-user folders and a configuration store in a
// temporary folder, with the environment variables the data paths read
// saved and restored around each test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/profile.h"
#include "platform/config_store.h"
#include "platform/console_sink.h"
#include "scripted_prompter.h"

namespace quire::testing {

struct RecordingConsole : platform::ConsoleSink {
    std::string text;
    void Write(std::string_view t) override { text += t; }
    // Clearing drops the recorded text, so a test sees only output written after the last Clear.
    void Clear() override { text.clear(); }
};

/// Restores environment variables at the end of a test.
class EnvGuard {
public:
    // Each saved variable is restored once: reset to its recorded value, or unset if it was
    // absent.
    ~EnvGuard() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value) {
        Save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name) {
        Save(name);
        unsetenv(name.c_str());
    }
    // Only the first Save of a name is kept. A variable changed twice is therefore restored to its
    // value from before the first change, not from before the second.
    void Save(const std::string& name) {
        if (m_saved.count(name))
            return;
        const char* v = std::getenv(name.c_str());
        m_saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// The default text "x" makes the file non-empty, and any missing parent folders are created first.
inline void WriteFile(const std::filesystem::path& path, const std::string& text = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Writes an executable /bin/sh script.
inline void WriteScript(const std::filesystem::path& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    // Mode 0755 lets the owner write the script and anyone run it.
    chmod(path.c_str(), 0755);
}

class TexTreeTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_root exists before m_store is placed under it,
    // and m_store exists before the Profile and ConfigPaths that take it.
    TexTreeTest() : m_store(m_root.path() / "config"), m_profile(m_store), m_paths(m_store) {
        m_prog = m_root.str() + "/prog/";
        m_data = m_root.str() + "/data/";
        m_home = m_root.str() + "/home";
        std::filesystem::create_directories(m_prog);
        std::filesystem::create_directories(m_home);
        // These variables are only recorded, not changed, so whatever the code under test sets is
        // undone after each test.
        for (const char* v : {"VARTEXMF", "TEXMFLOCAL", "MYTEXMF", "QUIRE_TEXMF", "TEXMFCNF",
                              "QUIRE_USERTEXINPUT", "XDG_CONFIG_HOME"})
            m_env.Save(v);
        // Pointing XDG_DATA_HOME here makes DataFolder resolve to the data folder plus "Quire/".
        m_env.Set("XDG_DATA_HOME", m_data);
        m_env.Set("HOME", m_home);
        m_env.Unset("XDG_CONFIG_HOME");
    }
    /// The default local data folder.
    std::string DataFolder() const { return m_data + "Quire/"; }

    TempDir m_root;
    EnvGuard m_env;
    platform::ConfigStore m_store;
    app::Profile m_profile;
    app::ConfigPaths m_paths;
    std::string m_prog, m_data, m_home;
};

}  // namespace quire::testing

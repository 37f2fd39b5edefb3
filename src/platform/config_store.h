#pragma once
// The configuration store: three roots of keys, each key holding sub-keys and
// named values (string or 32-bit integer; the empty name is the key's default
// value). Each root is kept as one text file in the store's folder and
// replaced atomically whenever it changes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::platform {

enum class ConfigRoot { ClassesRoot = 0, LocalMachine = 1, CurrentUser = 2 };

struct ConfigValue {
    enum class Type { String, Dword };
    Type type = Type::String;
    std::string text;
    uint32_t number = 0;

    static ConfigValue String(std::string s) { return {Type::String, std::move(s), 0}; }
    static ConfigValue Dword(uint32_t n) { return {Type::Dword, {}, n}; }
    bool operator==(const ConfigValue&) const = default;
};

/// Orders names as the store compares them: without regard to ASCII case.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class ConfigStore {
public:
    /// Reports a damaged store file (once, when it is found); the text names the file.
    using DamageReporter = std::function<void(const std::string& message)>;

    /// Opens the store kept in folder (created when missing).
    explicit ConfigStore(std::filesystem::path folder, DamageReporter reporter = {});
    ~ConfigStore();
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    /// The folder given by QUIRE_CONFIG_HOME, else $XDG_CONFIG_HOME/Quire6 (~/.config/Quire6).
    static std::filesystem::path DefaultFolder();
    const std::filesystem::path& Folder() const { return m_folder; }
    /// The file that holds a root.
    std::filesystem::path RootFile(ConfigRoot root) const;

    // Keys are given as "/"-separated paths below the root ("Software/Marlowe Inc/Quire6").
    bool KeyExists(ConfigRoot root, std::string_view key) const;
    /// Creates the key and every missing parent.
    bool CreateKey(ConfigRoot root, std::string_view key);
    /// Removes a key with everything below it; false when it does not exist.
    bool DeleteKey(ConfigRoot root, std::string_view key);
    std::optional<ConfigValue> GetValue(ConfigRoot root, std::string_view key,
                                        std::string_view name) const;
    /// Sets a value; the key must exist unless create is true.
    bool SetValue(ConfigRoot root, std::string_view key, std::string_view name,
                  const ConfigValue& value, bool create = true);
    bool DeleteValue(ConfigRoot root, std::string_view key, std::string_view name);
    std::optional<std::vector<std::string>> SubKeys(ConfigRoot root, std::string_view key) const;
    /// Value names with their values, in stored order (sorted without case).
    std::optional<std::vector<std::pair<std::string, ConfigValue>>> Values(
        ConfigRoot root, std::string_view key) const;

    /// Changes inside a batch are written once, when the outermost batch ends.
    void BeginBatch();
    void EndBatch();
    /// Writes every changed root now; false when a file could not be written.
    bool Flush();
    /// False when the last write of any root failed.
    bool LastWriteOk() const { return m_lastWriteOk; }

    /// The text form of a root, as written to its file.
    std::string Serialize(ConfigRoot root) const;

    struct Key;

private:
    void Load(ConfigRoot root);
    void Changed(ConfigRoot root);
    bool WriteRoot(ConfigRoot root);
    Key* Find(ConfigRoot root, std::string_view key) const;

    std::filesystem::path m_folder;
    DamageReporter m_reporter;
    std::unique_ptr<Key> m_roots[3];
    bool m_dirty[3] = {false, false, false};
    int m_batch = 0;
    bool m_lastWriteOk = true;
};

class ConfigBatch {
public:
    explicit ConfigBatch(ConfigStore& store) : m_store(store) { m_store.BeginBatch(); }
    ~ConfigBatch() { m_store.EndBatch(); }
    ConfigBatch(const ConfigBatch&) = delete;
    ConfigBatch& operator=(const ConfigBatch&) = delete;

private:
    ConfigStore& m_store;
};

/// Parses the text form of a root into root; false (with a reason) when it is damaged.
bool ParseConfigText(std::string_view text, ConfigStore::Key& root, std::string& error);

}  // namespace quire::platform

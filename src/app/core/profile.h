#pragma once
// The two access layers over the configuration store: sections and entries
// under the application's key (the profile layer), and "/HKCU/..." path
// strings that reach any key of any root (the path layer).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/config_store.h"

namespace quire::app {

inline constexpr std::string_view kCompanyKey = "Marlowe Inc";
inline constexpr std::string_view kAppKeyName = "Quire6";
/// The application key below the per-user root.
inline constexpr std::string_view kAppKey = "Software/Marlowe Inc/Quire6";
/// The previous version's application key.
inline constexpr std::string_view kPreviousAppKey = "Software/Marlowe Inc/Quire";

/// Direction of the exchange operations.
enum Exchange : int { kLoad = 0, kSave = 1 };

/// A real number kept as thousandths: x * 1000 truncated toward zero. The
/// truncation allows for the representation error of the product, so 1.001
/// is 1001, not 1000.
int32_t ToThousandths(double value);
double FromThousandths(int32_t stored);

class Profile {
public:
    explicit Profile(platform::ConfigStore& store, std::string appKey = std::string(kAppKey))
        : m_store(store), m_appKey(std::move(appKey)) {}

    int GetInt(std::string_view section, std::string_view entry, int def) const;
    bool PutInt(std::string_view section, std::string_view entry, int value);
    std::string GetString(std::string_view section, std::string_view entry,
                          std::string_view def = {}) const;
    bool PutString(std::string_view section, std::string_view entry, std::string_view value);
    bool HasEntry(std::string_view section, std::string_view entry) const;
    bool HasSection(std::string_view section) const;

    void ExchangeInt(int direction, std::string_view section, std::string_view entry, int& var,
                     int def);
    void ExchangeString(int direction, std::string_view section, std::string_view entry,
                        std::string& var, std::string_view def);
    void ExchangeThousandths(int direction, std::string_view section, std::string_view entry,
                             double& var, double def);
    /// The variable's current value is the default.
    void ExchangeColour(int direction, std::string_view section, std::string_view entry,
                        uint32_t& var);

    platform::ConfigStore& Store() const { return m_store; }
    const std::string& AppKey() const { return m_appKey; }
    std::string SectionKey(std::string_view section) const;

private:
    platform::ConfigStore& m_store;
    std::string m_appKey;
};

/// The path layer: "/HKCR/", "/HKLM/" or "/HKCU/" (exactly, case-sensitive),
/// then keys separated by "/", then the value name ("" for the default value).
class ConfigPaths {
public:
    explicit ConfigPaths(platform::ConfigStore& store) : m_store(store) {}

    struct Parsed {
        platform::ConfigRoot root;
        std::string key;
        std::string value;
    };
    /// Splits a path; false when it does not begin with one of the three roots.
    static bool Parse(std::string_view path, Parsed& out);
    /// "/HKCU/Software/Marlowe Inc/Quire6/" followed by relative (backslashes become "/").
    static std::string AppPath(std::string_view relative);
    /// The desktop shell-folder value for "Personal", "Local AppData", "AppData" or
    /// "Common AppData" (the last one is machine-wide).
    static std::string ShellFolderPath(std::string_view which);

    bool ReadString(std::string_view path, std::string& out) const;
    bool WriteString(std::string_view path, std::string_view text);
    bool ReadDword(std::string_view path, uint32_t& out) const;
    bool WriteDword(std::string_view path, uint32_t value);
    bool CreateKey(std::string_view path);
    bool DeleteKey(std::string_view path);
    bool DeleteValue(std::string_view path);
    bool ListSubKeys(std::string_view path, std::vector<std::string>& out) const;
    bool ListValues(std::string_view path, std::vector<std::string>& out) const;

private:
    platform::ConfigStore& m_store;
};

}  // namespace quire::app

/*
 * Two layers over a configuration store. Profile reads and writes typed values under the
 * application key of the current-user root, with each section a sub-key. ConfigPaths addresses any
 * value by a path made of "/HKCR/", "/HKLM/" or "/HKCU/", then a key, then "/" and a value name,
 * and Parse splits such paths. The Exchange methods take one direction flag to either load (with a
 * default) or save, so one routine can serve both. Doubles are kept as integers counting
 * thousandths.
 */
#include "app/core/profile.h"

#include <cmath>

#include "platform/paths.h"

namespace quire::app {

using platform::ConfigRoot;
using platform::ConfigValue;

// Example: 1.001 * 1000 is 1000.9999999999999, which would truncate to 1000; adding the nudge
// (1e-7 here) gives 1001. Other values truncate toward zero, so 2.5007 gives 2500 and -1.001 gives
// -1001. Results beyond the int32 range are clamped.
int32_t ToThousandths(double value) {
    double scaled = value * 1000.0;
    // Products such as 1.001 * 1000 land just below the integer they stand for.
    double nudge = std::nextafter(std::fabs(scaled), INFINITY) - std::fabs(scaled);
    // For ordinary magnitudes the 1e-7 floor is larger than eight steps to the next double, so it
    // decides the nudge.
    nudge = std::max(nudge * 8, 1e-7);
    double t = scaled >= 0 ? std::trunc(scaled + nudge) : std::trunc(scaled - nudge);
    if (t > 2147483647.0)
        return INT32_MAX;
    if (t < -2147483648.0)
        return INT32_MIN;
    return int32_t(t);
}

// 1001 gives 1.001, the inverse of ToThousandths up to the truncation.
double FromThousandths(int32_t stored) {
    return stored / 1000.0;
}

// Section "Directories" becomes m_appKey + "/Directories", a key below the application key.
std::string Profile::SectionKey(std::string_view section) const {
    return m_appKey + "/" + std::string(section);
}

int Profile::GetInt(std::string_view section, std::string_view entry, int def) const {
    auto v = m_store.GetValue(ConfigRoot::CurrentUser, SectionKey(section), entry);
    // A value of another type, such as a string, yields def.
    if (!v || v->type != ConfigValue::Type::Dword)
        return def;
    // The stored 32 bits are read as signed, so 0xFFFFFFFF gives -1; PutInt stores
    // uint32_t(value), so negative numbers round-trip.
    return int(int32_t(v->number));
}

bool Profile::PutInt(std::string_view section, std::string_view entry, int value) {
    return m_store.SetValue(ConfigRoot::CurrentUser, SectionKey(section), entry,
                            ConfigValue::Dword(uint32_t(value)));
}

std::string Profile::GetString(std::string_view section, std::string_view entry,
                               std::string_view def) const {
    auto v = m_store.GetValue(ConfigRoot::CurrentUser, SectionKey(section), entry);
    // A Dword value yields def here, whereas ConfigPaths::ReadString formats numbers as text.
    if (!v || v->type != ConfigValue::Type::String)
        return std::string(def);
    return v->text;
}

bool Profile::PutString(std::string_view section, std::string_view entry, std::string_view value) {
    return m_store.SetValue(ConfigRoot::CurrentUser, SectionKey(section), entry,
                            ConfigValue::String(std::string(value)));
}

bool Profile::HasEntry(std::string_view section, std::string_view entry) const {
    // A value of any type counts as present.
    return m_store.GetValue(ConfigRoot::CurrentUser, SectionKey(section), entry).has_value();
}

bool Profile::HasSection(std::string_view section) const {
    return m_store.KeyExists(ConfigRoot::CurrentUser, SectionKey(section));
}

void Profile::ExchangeInt(int direction, std::string_view section, std::string_view entry, int& var,
                          int def) {
    if (direction == kLoad)
        var = GetInt(section, entry, def);
    else
        PutInt(section, entry, var);
}

void Profile::ExchangeString(int direction, std::string_view section, std::string_view entry,
                             std::string& var, std::string_view def) {
    if (direction == kLoad)
        var = GetString(section, entry, def);
    else
        PutString(section, entry, var);
}

void Profile::ExchangeThousandths(int direction, std::string_view section, std::string_view entry,
                                  double& var, double def) {
    if (direction == kLoad)
        var = FromThousandths(GetInt(section, entry, ToThousandths(def)));
    else
        PutInt(section, entry, ToThousandths(var));
}

void Profile::ExchangeColour(int direction, std::string_view section, std::string_view entry,
                             uint32_t& var) {
    if (direction == kLoad)
        var = uint32_t(GetInt(section, entry, int(var)));
    else
        PutInt(section, entry, int(var));
}

// ---- path layer ----

bool ConfigPaths::Parse(std::string_view path, Parsed& out) {
    // Each prefix ends in "/", so a path like "/HKCUX/..." matches none, and every caller returns
    // false for it.
    static const std::pair<std::string_view, ConfigRoot> kRoots[] = {
        {"/HKCR/", ConfigRoot::ClassesRoot},
        {"/HKLM/", ConfigRoot::LocalMachine},
        {"/HKCU/", ConfigRoot::CurrentUser},
    };
    for (const auto& [prefix, root] : kRoots) {
        if (path.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view rest = path.substr(prefix.size());
        // Splits at the last slash into key and value name. "/HKCU/Console/FullScreen" gives key
        // "Console" and value "FullScreen"; "/HKCR/.tex/PersistentHandler/" gives key
        // ".tex/PersistentHandler" and an empty value name.
        auto slash = rest.rfind('/');
        out.root = root;
        if (slash == std::string_view::npos) {
            out.key.clear();
            out.value = std::string(rest);
        } else {
            out.key = std::string(rest.substr(0, slash));
            out.value = std::string(rest.substr(slash + 1));
        }
        return true;
    }
    return false;
}

std::string ConfigPaths::AppPath(std::string_view relative) {
    // The relative part is passed through ForwardSlashes before being joined under the application
    // key.
    return "/HKCU/" + std::string(kAppKey) + "/" + platform::ForwardSlashes(relative);
}

std::string ConfigPaths::ShellFolderPath(std::string_view which) {
    const std::string tail = "Software/Microsoft/Windows/CurrentVersion/Explorer/Shell Folders/";
    // Only "Common AppData" lives under the local-machine root; every other name goes under the
    // current user.
    if (which == "Common AppData")
        return "/HKLM/" + tail + "Common AppData";
    return "/HKCU/" + tail + std::string(which);
}

bool ConfigPaths::ReadString(std::string_view path, std::string& out) const {
    Parsed p;
    if (!Parse(path, p))
        return false;
    auto v = m_store.GetValue(p.root, p.key, p.value);
    if (!v)
        return false;
    // Any non-string value is returned as decimal text, so a Dword 0 reads as "0".
    out = v->type == ConfigValue::Type::String ? v->text : std::to_string(v->number);
    return true;
}

bool ConfigPaths::WriteString(std::string_view path, std::string_view text) {
    Parsed p;
    if (!Parse(path, p))
        return false;
    return m_store.SetValue(p.root, p.key, p.value, ConfigValue::String(std::string(text)));
}

bool ConfigPaths::ReadDword(std::string_view path, uint32_t& out) const {
    Parsed p;
    if (!Parse(path, p))
        return false;
    auto v = m_store.GetValue(p.root, p.key, p.value);
    if (!v || v->type != ConfigValue::Type::Dword)
        return false;
    out = v->number;
    return true;
}

bool ConfigPaths::WriteDword(std::string_view path, uint32_t value) {
    Parsed p;
    if (!Parse(path, p))
        return false;
    return m_store.SetValue(p.root, p.key, p.value, ConfigValue::Dword(value));
}

bool ConfigPaths::CreateKey(std::string_view path) {
    Parsed p;
    if (!Parse(path, p))
        return false;
    std::string key = p.key;
    // For key operations the value part is rejoined to the key, so "/HKCU/A/B" and "/HKCU/A/B/"
    // name the same key.
    if (!p.value.empty())
        key += (key.empty() ? "" : "/") + p.value;
    // A bare root such as "/HKCU/" leaves an empty key, which is refused.
    if (key.empty())
        return false;
    return m_store.CreateKey(p.root, key);
}

bool ConfigPaths::DeleteKey(std::string_view path) {
    Parsed p;
    if (!Parse(path, p))
        return false;
    std::string key = p.key;
    if (!p.value.empty())
        key += (key.empty() ? "" : "/") + p.value;
    return m_store.DeleteKey(p.root, key);
}

bool ConfigPaths::DeleteValue(std::string_view path) {
    Parsed p;
    if (!Parse(path, p))
        return false;
    // Unlike the key operations, the last path component stays the value name.
    return m_store.DeleteValue(p.root, p.key, p.value);
}

bool ConfigPaths::ListSubKeys(std::string_view path, std::vector<std::string>& out) const {
    Parsed p;
    if (!Parse(path, p))
        return false;
    std::string key = p.key;
    if (!p.value.empty())
        key += (key.empty() ? "" : "/") + p.value;
    auto list = m_store.SubKeys(p.root, key);
    if (!list)
        return false;
    for (auto& name : *list)
        out.push_back(name.substr(0, 1024));
    return true;
}

bool ConfigPaths::ListValues(std::string_view path, std::vector<std::string>& out) const {
    Parsed p;
    if (!Parse(path, p))
        return false;
    std::string key = p.key;
    if (!p.value.empty())
        key += (key.empty() ? "" : "/") + p.value;
    auto list = m_store.Values(p.root, key);
    if (!list)
        return false;
    for (auto& [name, value] : *list)
        out.push_back(name.substr(0, 1024));
    return true;
}

}  // namespace quire::app

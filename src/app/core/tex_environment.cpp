/*
 * Prepares the environment that TeX child processes inherit. Inherited TEX* variables are removed,
 * then the application's trees and search folders are published as variables in its own process.
 * SetChildEnvironment publishes them all, SetUserTexInput refreshes only the user input list, and
 * ClearChildEnvironment empties two of them. SystemValuesText reads several of the same variables
 * back for display.
 */
#include "app/core/tex_environment.h"

#include <cstdlib>

#include "platform/paths.h"

extern char** environ;

namespace quire::app {

using platform::ForwardSlashes;

void RemoveInheritedTexVariables() {
    std::vector<std::string> names;
    // Names are collected first and unset afterwards, because unsetenv changes the environ array
    // being walked. An entry without "=" counts as a name in full.
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('='));
        if (platform::StartsWithNoCase(name, "TEX"))
            names.emplace_back(name);
    }
    for (const auto& name : names)
        unsetenv(name.c_str());
}

std::string UserTexInputValue(const std::vector<std::string>& extraTexInput,
                              const std::vector<std::string>& tfm,
                              const std::vector<std::string>& figure, std::string_view userTree) {
    std::string value;
    // The folders are listed in a fixed order: extra inputs, then TFM, then figure folders. With
    // lists {"a"}, {} and {"."} and tree "t" (no backslashes) the value is "a;.;t/".
    for (const auto* list : {&extraTexInput, &tfm, &figure})
        for (const auto& folder : *list)
            value += ForwardSlashes(folder) + ";";
    return value + ForwardSlashes(userTree) + "/";
}

void SetUserTexInput(const DataPaths& paths, const Settings& settings) {
    std::string value = UserTexInputValue(settings.extraTexInputPath, settings.tfmPath,
                                          settings.figurePath, paths.UserTree());
    setenv("QUIRE_USERTEXINPUT", value.c_str(), 1);
}

void SetChildEnvironment(const DataPaths& paths, const Settings& settings) {
    // Each setenv overwrites any existing value.
    setenv("TEXMFLOCAL", ForwardSlashes(paths.MakerTree()).c_str(), 1);
    setenv("MYTEXMF", ForwardSlashes(paths.UserTree()).c_str(), 1);
    setenv("QUIRE_TEXMF", ForwardSlashes(paths.TdsPath() + "texmf").c_str(), 1);
    // Our texmf.cnf first; the trailing ":" adds TeX Live's own configuration after it.
    setenv("TEXMFCNF", (ForwardSlashes(paths.MakerTree()) + "/web2c:").c_str(), 1);
    SetUserTexInput(paths, settings);
}

void ClearChildEnvironment() {
    // The variables are set to empty strings, not removed; MYTEXMF, QUIRE_TEXMF and
    // QUIRE_USERTEXINPUT stay as they are.
    setenv("TEXMFLOCAL", "", 1);
    setenv("TEXMFCNF", "", 1);
}

std::string SystemValuesText(const DataPaths& paths) {
    std::string text = "\nSystem values:\n";
    text += "Path: TDSPath = " + paths.TdsPath() + "\n";
    text += "Path: VarDataPath = " + paths.VarDataPath() + "\n";
    for (const char* name :
         {"TEXMFMAIN", "TEXMFDIST", "VARTEXMF", "TEXMFLOCAL", "MYTEXMF", "QUIRE_USERTEXINPUT"}) {
        const char* v = std::getenv(name);
        // Each value is capped at 8192 characters, and an unset variable is shown as empty.
        std::string value = v ? std::string(v).substr(0, 8192) : std::string();
        text += std::string("EVar: ") + name + " = " + value + "\n";
    }
    return text;
}

}  // namespace quire::app

#pragma once
// The environment that makes every TeX program the application starts see
// the same trees: inherited TeX settings are removed, and the variables read
// by the maker tree's texmf.cnf are set in the application's own process, so
// that every child inherits them.

#include <string>
#include <string_view>
#include <vector>

#include "app/core/data_paths.h"
#include "app/core/settings.h"

namespace quire::app {

/// Removes every variable whose name begins with "TEX" (any case) from this process.
void RemoveInheritedTexVariables();

/// Each folder of the three lists followed by ";", then the user tree and "/".
std::string UserTexInputValue(const std::vector<std::string>& extraTexInput,
                              const std::vector<std::string>& tfm,
                              const std::vector<std::string>& figure, std::string_view userTree);
/// Sets QUIRE_USERTEXINPUT from the settings (at start-up and before every typeset run).
void SetUserTexInput(const DataPaths& paths, const Settings& settings);

/// Sets TEXMFLOCAL, MYTEXMF, QUIRE_TEXMF, TEXMFCNF and QUIRE_USERTEXINPUT for the children.
void SetChildEnvironment(const DataPaths& paths, const Settings& settings);
/// Empties TEXMFLOCAL and TEXMFCNF (at exit).
void ClearChildEnvironment();

/// The system-values text written to the console when the Directories dialog opens.
std::string SystemValuesText(const DataPaths& paths);

}  // namespace quire::app

#pragma once
// The Package Manager dialog: the installed and the available packages, their
// descriptions, installing and removing them, the package sources, their documentation,
// and where the TeX system finds a file.

#include <string>

namespace quire::packages::ui {

/// The dialog as the Packages command opens it; afterwards the Internet access setting takes
/// the value of the dialog's check box (switching it on asks again before missing files
/// are installed).
void OpenPackageBrowser();

/// The dialog after a package file was installed, with its package selected; the Internet
/// access setting takes the value of the dialog's check box.
void OpenPackageBrowserFor(const std::string& nameToSelect);

}  // namespace quire::packages::ui

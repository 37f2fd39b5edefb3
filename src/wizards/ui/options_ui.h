#pragma once
// The class and package options wizard: the list of known classes and packages, the dialog
// that configures the options of one of them, Insert Package, the Help lists and the clicks
// on \documentclass and \usepackage in the editor.

#include <memory>
#include <optional>
#include <string>

#include "wizards/core/options_wizard.h"

class wxWindow;

namespace quire::app {
class Subsystem;
}

namespace quire::wizards::ui {

/// The options subsystem: Insert > Package, Help > LaTeX Packages and the linked-command
/// wizard of \documentclass and \usepackage (other linked commands pass on to the wizards
/// set before it).
std::unique_ptr<app::Subsystem> MakeOptionsSubsystem();

/// The list of classes (classes) or packages; the chosen name, nullopt after Cancel.
std::optional<std::string> SelectClassOrPackage(wxWindow* parent, bool classes,
                                                const std::string& preselected);

/// The wizard on a class or package and the text between the brackets of its command; the
/// command text, nullopt when cancelled or when the options cannot be read (said in a
/// message). With original the command the wizard replaces: unchanged options give its text
/// back as it stood.
std::optional<std::string> ConfigureClassOrPackage(wxWindow* parent, bool classes,
                                                   const std::string& name,
                                                   const std::string& optionsText,
                                                   const OptionsCommand* original = nullptr);

/// Opens the documentation of a class or package file (NAME.cls or NAME.sty).
void ShowDocumentation(const std::string& file);

}  // namespace quire::wizards::ui

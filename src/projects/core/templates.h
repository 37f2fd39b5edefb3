#pragma once
// New files from templates: the template folders and their tree, the checks
// of the New File dialog, making the new file from the chosen template, and
// saving a document as one of the user's templates.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/profile.h"
#include "platform/console_sink.h"
#include "platform/prompter.h"

namespace quire::projects {

/// The pseudo-template of an empty file; also the text of its tree item.
inline constexpr std::string_view kEmptyFileTemplate = "Empty File";
inline constexpr std::string_view kNewFileCaption = "New File";
inline constexpr std::string_view kNewProjectCaption = "New Project";
inline constexpr std::string_view kMiscTemplatesLabel = "Misc Templates";
inline constexpr std::string_view kUserTemplatesName = "My Templates";
inline constexpr std::string_view kProgramTemplatesName = "Templates";
/// The folder below the documents folder that new files go to by default.
inline constexpr std::string_view kDefaultNewFolder = "My Quire Files";

inline constexpr std::string_view kEmptyNameText = "The New Filename box is empty";
inline constexpr std::string_view kInvalidLocationText =
    "The directory name %s is invalid\nPlease enter a valid Location.";
inline constexpr std::string_view kCreateLocationText =
    "The directory %s does not exist\nDo you want to create it?";
inline constexpr std::string_view kReplaceFileText =
    "%s already exists\nDo you want to replace it?";
inline constexpr std::string_view kCopyWarningText = "Warning: could not copy '%s' to '%s'\n";
inline constexpr std::string_view kSaveTemplateTitle = "Saving as a 'New File' Template";
inline constexpr std::string_view kSaveTemplatePrompt =
    "What would you like to call this template?";
inline constexpr std::string_view kTemplateExistsText = "This template already exists.  Overwrite?";
inline constexpr std::string_view kExploreTemplatesText =
    "Quire will now open the user template directory in Windows Explorer.\nYou may use the "
    "standard windows interface to rename, delete, or open and edit any of your templates.\n"
    "Close the Explorer window when finished to return to Quire.";

/// Replaces the "%s" markers of a message, in order.
std::string FormatMessage(std::string_view text, const std::vector<std::string>& values);

/// The three template folders in the order the dialog shows them.
struct TemplateFolders {
    /// "My Templates" below the per-user data folder.
    std::string user;
    /// "templates" below the local data folder (packages install templates there).
    std::string misc;
    /// "Templates" in the program directory.
    std::string program;

    static TemplateFolders For(const std::string& localDataPath,
                               const std::string& programDirectory);
};

/// One item of the template tree.
struct TemplateNode {
    std::string label;
    /// The template file ("" for a folder item).
    std::string path;
    bool folder = false;
    /// Open when the dialog starts (only the program's folder).
    bool expanded = false;
    std::vector<TemplateNode> children;
};

/// The items below one template folder: sub-folders (recursively, appended in name order) and
/// ".tex"/".ltx" files labelled without their extension, each file inserted in alphabetical
/// position among the items already there. Folder links that lead back into a folder already
/// shown are left out, and unreadable folders give no items.
std::vector<TemplateNode> ListTemplates(const std::string& folder);
/// The whole tree: "Empty File", then "My Templates", "Misc Templates" and "Templates".
std::vector<TemplateNode> BuildTemplateTree(const TemplateFolders& folders);

/// The location the dialog starts with: NewLocation, else the documents folder (the program
/// directory when there is none) with "My Quire Files".
std::string InitialLocation(const app::Profile& profile, const std::string& documentsFolder,
                            const std::string& programDirectory);

/// What the dialog does after its OK button.
struct NewFileCheck {
    enum class Result { Accept, FocusName, FocusLocation, Stay };
    Result result = Result::Stay;
    /// The new file's path when accepted.
    std::string path;
};

/// The checks of OK in their order; on Accept the location folder exists and NewLocation and
/// NewTemplate are stored.
NewFileCheck CheckNewFile(const std::string& fileName, const std::string& location,
                          const std::string& chosenTemplate, platform::Prompter& prompter,
                          app::Profile& profile);

/// Copies a file over target (made in a temporary file beside it and renamed over it, so a
/// failed copy leaves target as it was); the copy is writable by its owner. False when
/// source cannot be read, is target itself, or target cannot be written.
bool CopyTemplateFile(const std::string& source, const std::string& target);

/// Makes the new file from the chosen template: an empty file, or a copy of the template; a
/// failed copy writes the warning to the console. True when the file is ready to open.
bool CreateFromTemplate(const std::string& path, const std::string& chosenTemplate,
                        platform::ConsoleSink& console);

/// Where "Save As New-File Template" puts a template of this name: the user template folder
/// joined with the name, its extension made ".tex". nullopt for an empty name or one that would
/// leave the folder (an absolute path, a "." or ".." part).
std::optional<std::string> UserTemplatePath(const std::string& userFolder, std::string_view name);

/// "Save As New-File Template" for a saved document: asks for the name, asks before it
/// replaces a template, and copies. True when the template was written.
bool SaveAsTemplate(const std::string& documentPath, const std::string& userFolder,
                    platform::Prompter& prompter, platform::ConsoleSink& console);

}  // namespace quire::projects

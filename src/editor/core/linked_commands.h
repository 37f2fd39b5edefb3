#pragma once
// Clicks on linked commands (\includegraphics, \documentclass, \usepackage and
// commands naming "ref" or "cite"): the command's text is matched at the
// clicked backslash and handed to the wizard that edits it.

#include <optional>
#include <string>
#include <string_view>

#include "editor/core/text_buffer.h"
#include "platform/prompter.h"

namespace quire::editor {

/// The kinds of linked commands.
enum class LinkedKind { None, IncludeGraphics, DocumentClass, UsePackage, Reference, Citation };

/// The sizes and file of an \includegraphics command.
struct GraphicInclusion {
    std::string width;
    std::string widthUnit;
    std::string height;
    std::string heightUnit;
    bool keepAspectRatio = false;
    std::string file;
};

/// A clicked command and what its pattern found.
struct LinkedCommandMatch {
    LinkedKind kind = LinkedKind::None;
    int start = 0;         // offset of the backslash in the line
    int length = 0;        // bytes matched from the backslash
    bool matched = false;  // the pattern matched at the backslash
    std::string options;   // class or package options
    std::string argument;  // class, package, label or citation keys
    GraphicInclusion graphic;
};

/// Finds the command at offset of a line (the nearest backslash at or before it) and matches it.
LinkedCommandMatch MatchLinkedCommand(std::string_view lineText, int offset);

/// The dialogs a linked command opens.
class LinkedCommandWizards {
public:
    virtual ~LinkedCommandWizards() = default;
    /// Opens the graphics wizard on an existing inclusion (the command is selected).
    virtual void EditGraphic(const GraphicInclusion& graphic) = 0;
    /// The class or package wizard; the new command text, or nullopt when cancelled.
    virtual std::optional<std::string> ConfigureClassOrPackage(bool isClass,
                                                               const std::string& name,
                                                               const std::string& options) = 0;
    /// The reference dialog; the chosen label, or nullopt when cancelled.
    virtual std::optional<std::string> ChooseReference(const std::string& label,
                                                       const std::string& auxPath) = 0;
    /// The citation dialog; the chosen keys, or nullopt when cancelled.
    virtual std::optional<std::string> ChooseCitation(const std::string& keys,
                                                      const std::string& auxPath) = 0;
};

/// Acts on a click at position in a document at documentPath; false when nothing was done.
bool HandleLinkedCommandClick(TextBuffer& buffer, int position, const std::string& documentPath,
                              LinkedCommandWizards& wizards, platform::Prompter& prompter);

}  // namespace quire::editor

#pragma once
// The options of a document class or package: their descriptions (".tpx" XML files of the
// program directory), the options text between the brackets of \documentclass[...]{...} and
// \usepackage[...]{...}, and the command text composed from the chosen options. A command the
// user did not change is written back exactly as it stood.

#include <optional>
#include <string>
#include <vector>

#include "platform/console_sink.h"

namespace quire::wizards {

/// How an option's value is typed; only Bool (no value field) differs in use.
enum class OptionKind { Any = 0, Bool = 1, Alpha = 2, Num = 3 };

/// One option as the wizard holds it.
struct OptionDefinition {
    std::string key;
    std::string value;
    /// "^" + kvpattern + "$" as read from a description; empty when the value is free.
    std::string pattern;
    /// The example value of the prompt.
    std::string defaultValue;
    OptionKind kind = OptionKind::Bool;
    /// The option's text as it stood in the command (blanks around it removed), and the key and
    /// value read from it; empty for options the wizard made. While key and value are unchanged
    /// the option is written back as this text.
    std::string source;
    std::string sourceKey;
    std::string sourceValue;
};

/// One line of a group's choices list.
struct OptionChoice {
    /// The option text the choice stands for: "a4paper", "fontsize=11pt", "" (nothing from
    /// this group) or "HEADER" (a heading line).
    std::string value;
    std::string name;
    std::string desc;
    bool IsHeader() const { return value == "HEADER"; }
};

/// One group of a description.
struct OptionGroup {
    std::string name;
    std::string desc;
    /// A heading: listed, without choices.
    bool header = false;
    /// The typed value of the group's option (key, kind, pattern, default), when it has one.
    std::optional<OptionDefinition> keyval;
    std::vector<OptionChoice> choices;
};

/// The options description of one class or package.
struct OptionDescription {
    std::string path;
    std::string name;
    std::string title;
    std::vector<OptionGroup> groups;
};

/// Reads a description from its XML text (UTF-8). nullopt when the text is not well-formed XML.
std::optional<OptionDescription> ParseOptionDescription(const std::string& xml);
/// Reads a description file; nullopt when it cannot be read or does not parse.
std::optional<OptionDescription> LoadOptionDescription(const std::string& path);

/// The folder of the class descriptions, and the description file of a package.
std::string ClassDescriptionFolder(const std::string& programDirectory);
std::string PackageDescriptionPath(const std::string& programDirectory, const std::string& name);
/// The descriptions the wizard loads: every .tpx of the class folder (sorted by file name), or
/// the one file of the package. A file that does not parse writes "Couldn't load: <path>\n" to
/// the console and is skipped; a missing package file is no error.
std::vector<OptionDescription> LoadDescriptions(const std::string& programDirectory, bool classes,
                                                const std::string& name,
                                                platform::ConsoleSink& console);
/// The description for a name: the first whose name begins with it regardless of case,
/// searching from the second description and taking the first one last. nullptr when none.
const OptionDescription* FindDescription(const std::vector<OptionDescription>& descriptions,
                                         const std::string& name);

/// Whether a choice's name marks the group's default: its only "*" is its last character.
bool MarksDefault(const std::string& choiceName);

/// The key of an option text: its leading run of letters and digits ("fontsize" of
/// "fontsize=11pt", "" when it starts otherwise).
std::string OptionKey(const std::string& optionText);
/// The value of an option text: what follows the key, blanks, any number of "=" and blanks.
std::string OptionValue(const std::string& optionText);

/// Whether a value matches an option's pattern (advanced regular expression syntax); false
/// when the pattern does not compile.
bool MatchesPattern(const std::string& pattern, const std::string& value);

/// The definitions of a description's keyval groups, in group order. A pattern that does not
/// compile writes "*** Bad RE for <key>\n" to the console and is cleared.
std::vector<OptionDefinition> DefinitionsOf(const OptionDescription* description,
                                            platform::ConsoleSink& console);

/// Splits the text between the brackets into option texts at the commas outside braces
/// (margin={1in,2in} is one option) and outside comments; each part is returned with its
/// blanks removed, and parts that hold only blanks are left out. A comment stays in the part
/// it stands in and does not count in its key or value.
std::vector<std::string> SplitOptionsText(const std::string& text);

/// The result of reading an options text.
struct OptionsRead {
    bool ok = false;
    std::vector<OptionDefinition> selected;
    /// "Cannot read the value for '<key>'.\n  Please correct and try again." on failure.
    std::string message;
};
/// Reads the options of a command with the definitions of its description. Each option takes
/// the pattern, default and kind of the definition of its key. A value that does not match the
/// pattern fails the read; a bare key (no value) is always accepted.
OptionsRead ReadOptionsText(const std::string& text,
                            const std::vector<OptionDefinition>& definitions);

/// An option as it is written: its source text when key and value are the ones read from it,
/// else the key followed by "=" + value when the value is not empty.
std::string OptionText(const OptionDefinition& option);
/// "\\%s%s{%s}" filled with "documentclass" or "usepackage", "[" + the options joined by the
/// separator + "]" (nothing when there is none) and the name.
std::string ComposeCommand(bool classes, const std::vector<OptionDefinition>& selected,
                           const std::string& name, const std::string& separator);

/// A \documentclass or \usepackage command as it stands in a document.
struct OptionsCommand {
    bool classes = false;
    /// The whole command text, from the backslash to the closing brace of the name.
    std::string text;
    /// Whether it has brackets, and the text between them.
    bool hasBrackets = false;
    std::string optionsText;
    std::string name;
};
/// Reads the command at the start of text ("\documentclass" or "\usepackage", blanks and line
/// breaks allowed between its parts, braces nested in the options). nullopt when text does not
/// start with such a command or it is not closed.
std::optional<OptionsCommand> ParseOptionsCommand(const std::string& text);

/// The text that replaces a command after the wizard: the command's own text when the name and
/// the options are the ones read from it (order, keys and values), else ComposeCommand with ",".
std::string ComposeReplacement(const OptionsCommand& command,
                               const std::vector<OptionDefinition>& selected,
                               const std::string& name);

}  // namespace quire::wizards

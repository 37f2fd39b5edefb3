#pragma once
// The program's command line: options introduced by "-" or "/" and files to open.

#include <string>
#include <vector>

#include "platform/prompter.h"

namespace quire::app {

struct CommandLine {
    bool noSplash = false;
    bool printRequest = false;
    std::string printPath;
    bool typesetRequest = false;
    std::string typesetPath;
    int interactionMode = 0;  // 3 batch, 2 nonstop, 1 scroll, 0 none
    std::string formatName;   // upper-cased
    std::string workDirectory;
    int orientation = 0;  // 1 portrait, 2 landscape
    int paper = 0;        // 1 letter, 2 legal, 3 executive, 4 A4, 5 custom
    int customWidth = 0;  // thousandths
    int customHeight = 0;
    int customUnits = -1;  // -1 unset or invalid, 0 inches, 1 centimetres
    bool justUpdated = false;
    std::vector<std::string> files;
};

struct ParseResult {
    CommandLine line;
    /// False when an error ends start-up (the message has been shown).
    bool proceed = true;
};

/// Parses the arguments (without the program name). Every message goes
/// through the prompter. On Linux a leading "/" also starts every absolute
/// path, so an argument beginning with "/" is an option only when it names
/// one; otherwise it is a file.
ParseResult ParseCommandLine(const std::vector<std::string>& args, platform::Prompter& prompter);

struct Settings;
/// Applies orientation and paper of the command line to the loaded settings.
void ApplyCommandLine(const CommandLine& line, Settings& settings);

}  // namespace quire::app

#pragma once
// The command line and environment of a TeX engine run, for typeset runs
// and for format runs (INITeX).

#include <string>
#include <string_view>
#include <vector>

namespace quire::typeset {

/// Written when the configured engine is not in the program directory.
inline constexpr std::string_view kEngineMissingText =
    "TeX engine: %s is missing, resetting to regular 'tex'\n";

/// Everything the command of one engine run is built from.
struct CommandRequest {
    std::string programDirectory;  ///< with a trailing "/"
    std::string engine;            ///< the engine actually used ("tex" after a fall-back)
    bool eightBit = true;          ///< Settings/TeXEngine8bit
    std::string extraOptions;
    std::string file;        ///< the source file, or the macro file of a format run
    std::string formatName;  ///< typeset runs: the format's file name without ".fmt"
    bool formatRun = false;
    std::string texScheme;      ///< the internal option "texscheme"
    std::string formatsFolder;  ///< working folder of format runs
};

struct EngineCommand {
    std::string commandLine;
    std::string folder;
};

/// Builds the engine's command line and working folder. Format runs of "latex.ltx" get
/// "-etex" before "-ini" unless the engine is "tex": TeX Live's engines build LaTeX only
/// with the e-TeX extensions on.
EngineCommand BuildEngineCommand(const CommandRequest& request);

/// The value of TEXEDIT: a shell command that prints "*** ERROR Line <line> in <file>". The
/// engine replaces %d and %s and runs it through /bin/sh when the user answers "e" at an
/// error; the quoted here-document keeps the file name from being read by the shell.
std::string TexEditValue();

/// True for the macro file of the LaTeX format ("latex.ltx" in any case and folder).
bool IsLatexMacroFile(std::string_view file);

}  // namespace quire::typeset

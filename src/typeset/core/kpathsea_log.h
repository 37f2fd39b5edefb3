#pragma once
// The engine's file-search log. With KPATHSEA_DEBUG set, kpathsea writes
// "kdebug:" lines to the engine's standard error, which reaches us on the
// same pipe as the engine's terminal output (TeX Live's kpathsea honours
// KPATHSEA_DEBUG_OUTPUT only on Windows). The splitter takes those lines out
// of the stream, so the console shows what it would show without debugging,
// and they go to the run's log file, which is read after the run for the
// list of files the run used.

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_sink.h"

namespace quire::typeset {

/// Written for a file the log names that is not there.
inline constexpr std::string_view kMissingUsedFileText =
    "TeX reported that it used %s, but that file doesn't exist.\n";

/// Separates kpathsea's debug lines from an engine's output, chunk by chunk. A debug line
/// starts at "kdebug:" (also in the middle of a terminal line, whose start the engine has
/// flushed earlier) and runs to the next line feed. Text that might begin "kdebug:" is held
/// back until the next chunk shows what it is.
class KpathseaDebugSplitter {
public:
    /// Appends the chunk's terminal text to console and its debug text to debug.
    void Feed(std::string_view chunk, std::string& console, std::string& debug);
    /// End of output: hands out what was held back.
    void Finish(std::string& console, std::string& debug);

private:
    enum class State { Text, Debug };
    void EndDebugLine();

    State m_state = State::Text;
    size_t m_matched = 0;         // characters of "kdebug:" matched and held back
    std::string m_line;           // the debug line being collected
    bool m_openResult = false;    // a search result was cut off by nested debug lines
    bool m_start = true;          // nothing has arrived yet
    bool m_heldLineFeed = false;  // the stream's first character, a line feed, held back
};

/// What the log says about a run.
struct UsedFiles {
    /// Paths as the log gives them (relative ones are relative to the engine's folder),
    /// each once, converted graphics replaced by the user's graphics.
    std::vector<std::string> files;
    /// The run read "latex.ltx" (it made the LaTeX format).
    bool loadedLatexLtx = false;
};

/// Reads a kpathsea log: the result of every file search (lines beginning "kdebug:search",
/// or kpathsea's "kdebug:returning from ... search(...) => path"), except searches for all
/// matches, which kpathsea makes only for its own configuration files. Relative paths are
/// checked against folder; a missing file writes kMissingUsedFileText unless "latex.ltx" was
/// read before it. mainFile locates the converted-graphics folder.
UsedFiles ReadKpathseaLog(std::istream& log, const std::string& folder, const std::string& mainFile,
                          platform::ConsoleSink& console);

}  // namespace quire::typeset

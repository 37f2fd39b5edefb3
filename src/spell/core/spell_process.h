#pragma once
// The spelling program in pipe mode ("ispell -a"): started once, fed one word
// per request line, answered with one or more lines and an empty line.
//
// Every request line begins with "^", so a word that begins with one of the
// program's command characters ("*", "@", "#", ...) is checked, never obeyed.
// A dictionary reads words in the character set of its string type: with
// "latin1" words go out in Latin-1 and suggestions come back converted to
// UTF-8; otherwise ("utf8", or a dictionary whose own characters are UTF-8)
// the editor's UTF-8 goes out as it is.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace quire::spell {

/// What the program said about one word.
struct IspellAnswer {
    bool correct = false;
    std::vector<std::string> suggestions;
};

/// Reads the first line of an answer: "*" or "+" correct, "&" misspelled with near misses
/// after ": " separated by ", ", anything else misspelled without suggestions.
IspellAnswer ParseAnswer(std::string_view firstLine);

/// How long an answer may keep the program silent before it counts as dead.
inline constexpr int kAnswerTimeoutMs = 10000;

/// The running spelling program of the application.
class SpellProcess {
public:
    /// Starts program with "-d dictionary [-T stringType] -a" in folder and reads the banner;
    /// false when the start fails or the banner does not begin with "@(#)".
    bool Start(const std::string& program, const std::string& folder, const std::string& dictionary,
               const std::string& stringType);
    /// The first line the program wrote (or "" when it wrote none).
    const std::string& Banner() const { return m_banner; }
    /// True while the program runs and answers.
    bool Running();
    /// Looks a word up; nothing when the program died or stayed silent (it is then stopped).
    /// A word with a character the dictionary's 8-bit set lacks counts as correct.
    std::optional<IspellAnswer> Ask(std::string_view word);
    /// Looks several words up with one write and the answers read in order (no wait for each
    /// word); nothing when the program died or stayed silent.
    std::optional<std::vector<IspellAnswer>> AskMany(const std::vector<std::string>& words);
    /// The program's process id (0 when none runs).
    pid_t Pid() const { return m_started ? m_process.Pid() : 0; }
    /// Ends the program.
    void Stop();

private:
    bool ReadAnswer(IspellAnswer& answer);

    platform::PipeProcess m_process;
    std::string m_banner;
    bool m_latin1 = false;
    bool m_started = false;
};

}  // namespace quire::spell

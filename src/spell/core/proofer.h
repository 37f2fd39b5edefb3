#pragma once
// The checker's own word lists on top of the dictionary (personal words,
// ignore-throughout words, replace-throughout pairs), its options, the
// personal dictionary file, and the program-wide spelling service that keeps
// the spelling program running for the current language.

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core/profile.h"
#include "platform/console_sink.h"
#include "platform/prompter.h"
#include "spell/core/spell_process.h"
#include "spell/core/tex_words.h"

namespace quire::spell {

/// The checker's options, kept as 32-bit values below the application key's "Proofer".
struct ProoferOptions {
    int ignoreTeX = 1;
    int ignoreComments = 0;
    int ignoreMath = 1;
    int makeBackup = 1;
    int findRepeated = 1;
    int ignoreCmdArgs = 1;

    ScanOptions Scan() const { return {ignoreComments != 0, ignoreMath != 0, ignoreCmdArgs != 0}; }
    bool operator==(const ProoferOptions&) const = default;
};

/// "/HKCU/Software/Marlowe Inc/Quire6/Proofer/" followed by the value name.
std::string ProoferOptionPath(std::string_view name);
/// Reads the options; when the key cannot be opened the console says so and the defaults stay.
void ReadProoferOptions(app::ConfigPaths& paths, ProoferOptions& options,
                        platform::ConsoleSink& console);
/// Writes the options; when the key cannot be opened the console says so.
void WriteProoferOptions(app::ConfigPaths& paths, const ProoferOptions& options,
                         platform::ConsoleSink& console);

/// Words one per line up to the first empty line; a carriage return before a line feed is
/// dropped. Lines may be of any length.
std::vector<std::string> ReadWordList(std::istream& in);
/// The words of a personal dictionary file (none when it is missing or unreadable).
std::vector<std::string> ReadPersonalDictionary(const std::string& path);
/// Writes the words, each followed by a line feed, through a temporary file in the same
/// folder renamed over the file; creates the folder. Empty words and words holding a line end
/// are left out (they would end the list when it is read back).
bool WritePersonalDictionary(const std::string& path, const std::vector<std::string>& words);
/// localDataPath + "ispell/ispell_" + language + ".dic".
std::string PersonalDictionaryPath(const std::string& localDataPath, const std::string& language);
/// Copies the program folder's "CUSTOM.DIC" to the American personal dictionary when that
/// does not exist yet.
void MigrateCustomDictionary(const std::string& programDirectory, const std::string& localDataPath);

/// Where words are looked up: nothing when no spelling program answers.
class WordLookup {
public:
    virtual ~WordLookup() = default;
    virtual std::optional<IspellAnswer> Lookup(std::string_view word) = 0;
    /// Several words at once, for their verdicts (the answers may lack the near misses);
    /// nothing when no spelling program answers.
    virtual std::optional<std::vector<IspellAnswer>> LookupMany(
        const std::vector<std::string>& words) {
        std::vector<IspellAnswer> answers;
        for (const std::string& word : words) {
            std::optional<IspellAnswer> answer = Lookup(word);
            if (!answer)
                return std::nullopt;
            answers.push_back(std::move(*answer));
        }
        return answers;
    }
};

/// The per-view state of the checker: options, word lists and counters.
class Proofer {
public:
    Proofer(WordLookup& lookup, ProoferOptions options, std::string personalPath);

    ProoferOptions& Options() { return m_options; }
    const ProoferOptions& Options() const { return m_options; }

    /// The non-interactive look-up: counts the word and tells whether it is correct (a
    /// command with IgnoreTeX, a single character, an ignored or personal word, no
    /// spelling program, or the dictionary's yes).
    bool CheckWord(std::string_view word);
    /// The same test without counting.
    bool IsCorrect(std::string_view word);
    /// CheckWord for several words, with one request to the spelling program.
    std::vector<bool> CheckWords(const std::vector<std::string_view>& words);
    /// The spelling program's near misses.
    std::vector<std::string> GetSuggestions(std::string_view word);

    /// The replacement of a replace-throughout pair whose word matches, as stored.
    std::optional<std::string> ReplacementFor(std::string_view word) const;
    void AddIgnore(std::string_view word);
    void AddReplacePair(std::string_view word, std::string_view replacement);
    /// Adds a personal word (once) and marks the personal dictionary changed.
    void AddPersonal(std::string_view word);
    bool IsPersonal(std::string_view word) const;
    bool IsIgnored(std::string_view word) const;

    const std::vector<std::string>& PersonalWords() const { return m_personal; }
    bool PersonalChanged() const { return m_personalChanged; }
    const std::string& PersonalPath() const { return m_personalPath; }
    /// Reads the personal dictionary again (changes not saved are dropped).
    void LoadPersonal();
    /// Adds the words added here to the personal dictionary file as it is now (another window
    /// or the dictionary editor may have changed it meanwhile); false when writing failed.
    bool SavePersonal();

    int WordsLookedUp() const { return m_lookedUp; }
    int WordsCorrected() const { return m_corrected; }
    void CountCorrection() { ++m_corrected; }
    void ResetCounters() { m_lookedUp = m_corrected = 0; }

private:
    // The verdict of the checker's own rules and lists, when they decide.
    std::optional<bool> LocalVerdict(std::string_view word) const;

    WordLookup& m_lookup;
    ProoferOptions m_options;
    std::string m_personalPath;
    std::vector<std::string> m_personal;
    std::vector<std::string> m_added;
    bool m_personalChanged = false;
    std::vector<std::string> m_ignore;
    std::vector<std::string> m_replaceWords;
    std::vector<std::string> m_replacements;
    int m_lookedUp = 0;
    int m_corrected = 0;
};

/// The next misspelled word of a piece of text from pos on, as offsets into it; pos moves
/// past it. Scanning starts outside math and comments.
std::optional<WordSpan> FindNextMisspelled(std::string_view text, size_t& pos, Proofer& proofer);

/// Where the spelling program and the dictionaries are.
struct SpellSetup {
    std::string programDirectory;  // ends with "/"
    std::string tdsPath;           // ends with "/"
    std::string localDataPath;     // ends with "/"
    /// Installs a TeX-tree file by name (the missing-file installer); empty: not available.
    std::function<bool(const std::string& fileName)> installFile;
};

/// The spelling program of the application, shared by all views.
class SpellService final : public WordLookup {
public:
    SpellService(SpellSetup setup, platform::Prompter& prompter, platform::ConsoleSink& console);
    ~SpellService() override;

    /// Makes sure the program runs for the language. failedLanguage is the view's record of
    /// a failed start: no retry for the same language. False when checking cannot go on.
    bool Ensure(const std::string& language, std::string& failedLanguage);
    /// The language the program runs for ("" when none runs).
    const std::string& Language() const { return m_language; }
    /// Counts successful starts, so that views can tell when to check every line again.
    int Generation() const { return m_generation; }
    /// Stops the program (the next Ensure starts it again).
    void Stop();

    /// Looks a word up; a program that has died or stays silent is started again once for the
    /// word, then given up with a console line (words then count as correct).
    std::optional<IspellAnswer> Lookup(std::string_view word) override;
    std::optional<std::vector<IspellAnswer>> LookupMany(
        const std::vector<std::string>& words) override;
    /// The spelling program's process id (0 when none runs).
    pid_t ProcessId() const { return m_process.Pid(); }

    const SpellSetup& Setup() const { return m_setup; }
    /// tdsPath + "texmf/ispell/" + language + ".hash"; beside it, a ".hash-type" file makes
    /// the program start with "-T" and the string type it names ("latin1" when it is empty).
    std::string HashPath(const std::string& language) const;
    /// The dictionaries below the TeX root, by name, sorted.
    std::vector<std::string> Languages() const;

private:
    bool StartFor(const std::string& language);
    std::optional<std::vector<IspellAnswer>> AskWithRestart(const std::vector<std::string>& words);

    SpellSetup m_setup;
    platform::Prompter& m_prompter;
    platform::ConsoleSink& m_console;
    SpellProcess m_process;
    std::string m_language;
    std::string m_deadLanguage;
    int m_generation = 0;
    // The program's verdicts so far: a line checked again after an edit asks only for its
    // new words (a misspelled word costs the program its near misses every time).
    std::unordered_map<std::string, bool> m_verdicts;
};

}  // namespace quire::spell

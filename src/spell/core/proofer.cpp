/*
 * Spell-checking support built around an external ispell process. Proofer options are stored as
 * DWORD values under the "Proofer/" configuration key, and a personal dictionary is kept as a file
 * with one word per line. Proofer decides a word locally first: a TeX command when ignoreTeX is
 * set, a single character, or a word on the ignore or personal list. Only the remaining words go
 * to a WordLookup. SpellService runs one ispell process per language. It must be prepared with
 * Ensure before Lookup or LookupMany answer. It caches verdicts and, if the process stops
 * answering, restarts it once before giving that language up.
 */
#include "spell/core/proofer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "spell/core/word_text.h"

namespace quire::spell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOptionNames[] = {"IgnoreTeX",  "IgnoreComments", "IgnoreMath",
                                             "MakeBackup", "FindRepeated",   "IgnoreCmdArgs"};

// The order must match kOptionNames, since both are indexed by the same i, and i must be below
// six.
int* OptionSlot(ProoferOptions& o, size_t i) {
    int* slots[] = {&o.ignoreTeX,  &o.ignoreComments, &o.ignoreMath,
                    &o.makeBackup, &o.findRepeated,   &o.ignoreCmdArgs};
    return slots[i];
}

constexpr std::string_view kOptionsFailed = "Could not register Proofer options.\n";

bool InList(const std::vector<std::string>& list, std::string_view word) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return MatchesEntry(entry, word); });
}

// The string type named by a dictionary's ".hash-type" file: "" without the file, "latin1"
// when the file is empty, else its first word.
std::string StringType(const std::string& markerPath) {
    std::ifstream in(markerPath, std::ios::binary);
    if (!in)
        return {};
    std::string type;
    in >> type;
    if (type.empty())
        return "latin1";
    // Only a plain name reaches the command line.
    for (char c : type)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return "latin1";
    return type;
}

}  // namespace

std::string ProoferOptionPath(std::string_view name) {
    return app::ConfigPaths::AppPath("Proofer/") + std::string(name);
}

void ReadProoferOptions(app::ConfigPaths& paths, ProoferOptions& options,
                        platform::ConsoleSink& console) {
    // The key is created first; on failure a message is written and the options keep their current
    // values. A value missing from the store also leaves that option unchanged.
    if (!paths.CreateKey(ProoferOptionPath(""))) {
        console.Write(kOptionsFailed);
        return;
    }
    for (size_t i = 0; i < std::size(kOptionNames); ++i) {
        uint32_t value = 0;
        if (paths.ReadDword(ProoferOptionPath(kOptionNames[i]), value))
            *OptionSlot(options, i) = static_cast<int>(value);
    }
}

void WriteProoferOptions(app::ConfigPaths& paths, const ProoferOptions& options,
                         platform::ConsoleSink& console) {
    if (!paths.CreateKey(ProoferOptionPath(""))) {
        console.Write(kOptionsFailed);
        return;
    }
    // Copied because OptionSlot hands out non-const pointers.
    ProoferOptions copy = options;
    for (size_t i = 0; i < std::size(kOptionNames); ++i)
        paths.WriteDword(ProoferOptionPath(kOptionNames[i]),
                         static_cast<uint32_t>(*OptionSlot(copy, i)));
}

// Reading stops at the first empty line, and a trailing CR is removed so files with CRLF line ends
// read the same.
std::vector<std::string> ReadWordList(std::istream& in) {
    std::vector<std::string> words;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        words.push_back(line);
    }
    return words;
}

std::vector<std::string> ReadPersonalDictionary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return ReadWordList(in);
}

bool WritePersonalDictionary(const std::string& path, const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        // An empty word or a word with a line break would break the one-word-per-line format and
        // end ReadWordList early, so such words are skipped.
        if (word.empty() || word.find_first_of("\r\n") != std::string::npos)
            continue;
        text += word;
        text += '\n';
    }
    std::string target = path;
    std::error_code ec;
    // A symlink is resolved so the file it points to is replaced, not the link. Missing folders
    // are created before writing.
    if (fs::is_symlink(target, ec))
        target = fs::weakly_canonical(target, ec).string();
    const std::string folder = platform::FolderPart(target);
    if (!folder.empty() && !platform::IsFolder(folder) && !platform::CreateFolders(folder))
        return false;
    return platform::ReplaceFileContents(target, text);
}

std::string PersonalDictionaryPath(const std::string& localDataPath, const std::string& language) {
    return localDataPath + "ispell/ispell_" + language + ".dic";
}

void MigrateCustomDictionary(const std::string& programDirectory,
                             const std::string& localDataPath) {
    // The old file is copied only when the american personal dictionary does not exist yet, so it
    // never overwrites one. Copy errors are ignored.
    const std::string custom = programDirectory + "CUSTOM.DIC";
    const std::string american = PersonalDictionaryPath(localDataPath, "american");
    if (!platform::PathExists(custom) || platform::PathExists(american))
        return;
    platform::CreateFolders(platform::FolderPart(american));
    std::error_code ec;
    fs::copy_file(custom, american, ec);
}

// ---- Proofer ----

Proofer::Proofer(WordLookup& lookup, ProoferOptions options, std::string personalPath)
    : m_lookup(lookup), m_options(options), m_personalPath(std::move(personalPath)) {}

std::optional<bool> Proofer::LocalVerdict(std::string_view word) const {
    if (m_options.ignoreTeX && !word.empty() && word.front() == '\\')
        return true;
    char32_t cp = 0;
    // Single characters count as correct, whether one byte or one UTF-8 sequence that decoding
    // from position 0 consumes entirely.
    if (word.size() == 1 || (word.size() > 1 && DecodeUtf8(word, 0, cp) == word.size()))
        return true;
    if (IsIgnored(word) || IsPersonal(word))
        return true;
    return std::nullopt;
}

bool Proofer::IsCorrect(std::string_view word) {
    if (std::optional<bool> verdict = LocalVerdict(word))
        return *verdict;
    // The verdict alone (a word seen before is not asked again).
    const std::optional<std::vector<IspellAnswer>> answer =
        m_lookup.LookupMany({std::string(word)});
    // If the lookup fails, the word counts as correct, so a stopped checker marks nothing.
    return !answer || answer->front().correct;
}

std::vector<bool> Proofer::CheckWords(const std::vector<std::string_view>& words) {
    // Every word counts toward m_lookedUp, including words decided locally.
    m_lookedUp += int(words.size());
    std::vector<bool> correct(words.size(), true);
    std::vector<std::string> asked;
    std::vector<size_t> where;
    for (size_t i = 0; i < words.size(); ++i) {
        if (std::optional<bool> verdict = LocalVerdict(words[i])) {
            correct[i] = *verdict;
        } else {
            asked.emplace_back(words[i]);
            where.push_back(i);
        }
    }
    if (asked.empty())
        return correct;
    // All undecided words go in one batch; where maps each answer back to its word. If the lookup
    // fails, those words stay marked correct.
    if (std::optional<std::vector<IspellAnswer>> answers = m_lookup.LookupMany(asked))
        for (size_t k = 0; k < where.size(); ++k)
            correct[where[k]] = (*answers)[k].correct;
    return correct;
}

bool Proofer::CheckWord(std::string_view word) {
    ++m_lookedUp;
    return IsCorrect(word);
}

std::vector<std::string> Proofer::GetSuggestions(std::string_view word) {
    std::optional<IspellAnswer> answer = m_lookup.Lookup(word);
    return answer ? std::move(answer->suggestions) : std::vector<std::string>{};
}

std::optional<std::string> Proofer::ReplacementFor(std::string_view word) const {
    // m_replaceWords and m_replacements are parallel vectors that AddReplacePair keeps the same
    // length. The first matching entry wins.
    for (size_t i = 0; i < m_replaceWords.size(); ++i)
        if (MatchesEntry(m_replaceWords[i], word))
            return m_replacements[i];
    return std::nullopt;
}

void Proofer::AddIgnore(std::string_view word) {
    if (!IsIgnored(word))
        m_ignore.emplace_back(word);
}

void Proofer::AddReplacePair(std::string_view word, std::string_view replacement) {
    m_replaceWords.emplace_back(word);
    m_replacements.emplace_back(replacement);
}

void Proofer::AddPersonal(std::string_view word) {
    // Duplicates are tested by exact equality, while IsPersonal matches through MatchesEntry.
    // m_added records what was added since the last load or save.
    if (word.empty() || std::find(m_personal.begin(), m_personal.end(), word) != m_personal.end())
        return;
    m_personal.emplace_back(word);
    m_added.emplace_back(word);
    m_personalChanged = true;
}

bool Proofer::IsPersonal(std::string_view word) const {
    return InList(m_personal, word);
}

bool Proofer::IsIgnored(std::string_view word) const {
    return InList(m_ignore, word);
}

void Proofer::LoadPersonal() {
    m_personal = ReadPersonalDictionary(m_personalPath);
    m_added.clear();
    m_personalChanged = false;
}

bool Proofer::SavePersonal() {
    if (!m_personalChanged)
        return true;
    // The file is read again and only the words added since then are merged in, so words already
    // in the file are kept. If the write fails, m_added and the changed flag stay set for the next
    // try.
    std::vector<std::string> words = ReadPersonalDictionary(m_personalPath);
    for (const std::string& word : m_added)
        if (std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
    if (!WritePersonalDictionary(m_personalPath, words))
        return false;
    m_personal = std::move(words);
    m_added.clear();
    m_personalChanged = false;
    return true;
}

std::optional<WordSpan> FindNextMisspelled(std::string_view text, size_t& pos, Proofer& proofer) {
    // A fresh ScanState is used on each call. pos is handed to NextWord, so a caller can continue
    // from where the last misspelling was found.
    ScanState state;
    const ScanOptions options = proofer.Options().Scan();
    while (std::optional<WordSpan> word = NextWord(text, pos, state, options))
        if (!proofer.CheckWord(text.substr(word->start, word->end - word->start)))
            return word;
    return std::nullopt;
}

// ---- SpellService ----

SpellService::SpellService(SpellSetup setup, platform::Prompter& prompter,
                           platform::ConsoleSink& console)
    : m_setup(std::move(setup)), m_prompter(prompter), m_console(console) {}

SpellService::~SpellService() {
    Stop();
}

std::string SpellService::HashPath(const std::string& language) const {
    return m_setup.tdsPath + "texmf/ispell/" + language + ".hash";
}

std::vector<std::string> SpellService::Languages() const {
    std::vector<std::string> names;
    std::error_code ec;
    // Lists the stems of the *.hash files in sorted order; a missing folder gives an empty list
    // because the error is captured in ec.
    for (const auto& entry : fs::directory_iterator(m_setup.tdsPath + "texmf/ispell", ec))
        if (entry.path().extension() == ".hash")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

void SpellService::Stop() {
    m_process.Stop();
    m_language.clear();
    // Cached verdicts belong to the language just stopped, so they are dropped with it.
    m_verdicts.clear();
}

bool SpellService::StartFor(const std::string& language) {
    const std::string folder = m_setup.programDirectory + "ispell";
    const std::string dictionary = m_setup.tdsPath + "texmf/ispell/" + language;
    // The marker read is "<language>.hash-type"; an empty result adds no -T option.
    const std::string stringType = StringType(HashPath(language) + "-type");
    if (m_process.Start(platform::JoinPath(folder, "ispell"), folder, dictionary, stringType)) {
        m_language = language;
        return true;
    }
    m_console.Write("Could not start spell checker - " + language + "\n");
    m_console.Write("Banner = " + m_process.Banner() +
                    ", option = " + (stringType.empty() ? "" : " -T " + stringType) +
                    ", wordlist = " + dictionary + "\n");
    m_process.Stop();
    m_language.clear();
    return false;
}

bool SpellService::Ensure(const std::string& language, std::string& failedLanguage) {
    // failedLanguage is the caller's memo, so a language that has already failed does not bring up
    // the message box again. m_deadLanguage blocks a language for the rest of this service's life.
    if (!failedLanguage.empty() && failedLanguage == language)
        return false;
    if (language == m_deadLanguage)
        return false;
    if (language != m_language && !m_language.empty())
        Stop();
    // The process is started only when no language is active or the process has died. When the
    // .hash file is missing, the installFile callback gets one chance to provide it. m_generation
    // counts each fresh start.
    if (m_language.empty() || !m_process.Running()) {
        m_process.Stop();
        m_language.clear();
        if (!platform::PathExists(HashPath(language)) &&
            !(m_setup.installFile && m_setup.installFile(language + ".hash"))) {
            m_prompter.MessageBox("Could not load spell check dictionary - " + language);
            failedLanguage = language;
            return false;
        }
        if (!StartFor(language)) {
            failedLanguage = language;
            return false;
        }
        ++m_generation;
    }
    failedLanguage.clear();
    return true;
}

std::optional<IspellAnswer> SpellService::Lookup(std::string_view word) {
    std::optional<std::vector<IspellAnswer>> answers = AskWithRestart({std::string(word)});
    if (!answers)
        return std::nullopt;
    return std::move(answers->front());
}

std::optional<std::vector<IspellAnswer>> SpellService::AskWithRestart(
    const std::vector<std::string>& words) {
    if (m_language.empty())
        return std::nullopt;
    if (m_process.Running())
        if (std::optional<std::vector<IspellAnswer>> answers = m_process.AskMany(words))
            return answers;
    // Died or fell silent: one fresh start for these words, then give up on the language.
    const std::string language = m_language;
    // After a failed restart the language is recorded as dead and Stop clears m_language. From
    // then on, lookups return none and Ensure refuses that language.
    if (StartFor(language))
        if (std::optional<std::vector<IspellAnswer>> answers = m_process.AskMany(words))
            return answers;
    m_console.Write("The spell checker stopped answering - " + language + "\n");
    m_deadLanguage = language;
    Stop();
    return std::nullopt;
}

std::optional<std::vector<IspellAnswer>> SpellService::LookupMany(
    const std::vector<std::string>& words) {
    if (m_language.empty())
        return std::nullopt;
    // Cached words get only a verdict and no suggestions. Lookup bypasses the cache, so its
    // suggestions always come from the process.
    std::vector<IspellAnswer> answers(words.size());
    std::vector<std::string> asked;
    std::vector<size_t> where;
    for (size_t i = 0; i < words.size(); ++i) {
        if (auto known = m_verdicts.find(words[i]); known != m_verdicts.end()) {
            answers[i].correct = known->second;
        } else {
            asked.push_back(words[i]);
            where.push_back(i);
        }
    }
    if (asked.empty())
        return answers;
    std::optional<std::vector<IspellAnswer>> fresh = AskWithRestart(asked);
    if (!fresh)
        return std::nullopt;
    constexpr size_t kMaxVerdicts = 200000;
    // The cache is cleared all at once when the new words would push it past the limit. With
    // 199990 cached and 20 asked, it is emptied and then holds those 20.
    if (m_verdicts.size() + asked.size() > kMaxVerdicts)
        m_verdicts.clear();
    for (size_t k = 0; k < where.size(); ++k) {
        m_verdicts[asked[k]] = (*fresh)[k].correct;
        answers[where[k]] = std::move((*fresh)[k]);
    }
    return answers;
}

}  // namespace quire::spell

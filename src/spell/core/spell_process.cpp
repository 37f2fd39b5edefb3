/*
 * Runs the spelling program in pipe mode through a PipeProcess. Start launches it and accepts it
 * only after a banner beginning with "@(#)". AskMany writes all requests at once and reads the
 * answers back in the same order, and ParseAnswer turns each answer's first line into a verdict. A
 * failed write, or a read that fails or times out, stops the program, so later asks return nothing
 * until Start runs again.
 */
#include "spell/core/spell_process.h"

#include "spell/core/word_text.h"

namespace quire::spell {

IspellAnswer ParseAnswer(std::string_view firstLine) {
    IspellAnswer answer;
    // An empty line leaves the answer misspelled with no suggestions.
    if (firstLine.empty())
        return answer;
    const char code = firstLine.front();
    if (code == '*' || code == '+') {
        answer.correct = true;
        return answer;
    }
    if (code != '&')
        return answer;
    // For "& teh 3 0: the, ten, tea" the suggestions are the, ten and tea; empty items are
    // skipped.
    const size_t colon = firstLine.find(": ");
    if (colon == std::string_view::npos)
        return answer;
    std::string_view rest = firstLine.substr(colon + 2);
    while (!rest.empty()) {
        const size_t comma = rest.find(", ");
        std::string_view item = rest.substr(0, comma);
        if (!item.empty())
            answer.suggestions.emplace_back(item);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 2);
    }
    return answer;
}

bool SpellProcess::Start(const std::string& program, const std::string& folder,
                         const std::string& dictionary, const std::string& stringType) {
    Stop();
    m_banner.clear();
    // Only the type "latin1" turns on conversion; any other type sends UTF-8 as it is.
    m_latin1 = stringType == "latin1";
    std::vector<std::string> argv = {program, "-d", dictionary};
    if (!stringType.empty()) {
        argv.push_back("-T");
        argv.push_back(stringType);
    }
    argv.push_back("-a");
    if (!m_process.StartArgs(argv, folder))
        return false;
    // The program is marked started before the banner is read, so that the Stop below ends a
    // program that started but gave no proper banner.
    m_started = true;
    std::string line;
    if (!m_process.ReadLine(line, kAnswerTimeoutMs) || !line.starts_with("@(#)")) {
        m_banner = line;
        Stop();
        return false;
    }
    m_banner = line;
    return true;
}

bool SpellProcess::Running() {
    return m_started && m_process.IsRunning();
}

std::optional<IspellAnswer> SpellProcess::Ask(std::string_view word) {
    std::optional<std::vector<IspellAnswer>> answers = AskMany({std::string(word)});
    if (!answers)
        return std::nullopt;
    return std::move(answers->front());
}

std::optional<std::vector<IspellAnswer>> SpellProcess::AskMany(
    const std::vector<std::string>& words) {
    if (!Running())
        return std::nullopt;
    // asked marks the words that were sent; only they have answers to read, which keeps answers
    // aligned with requests.
    std::vector<IspellAnswer> answers(words.size());
    std::vector<bool> asked(words.size(), false);
    std::string requests;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string request;
        if (m_latin1) {
            std::optional<std::string> converted = ToLatin1(words[i]);
            if (!converted) {
                // Not in the dictionary's character set: it cannot be judged.
                answers[i].correct = true;
                continue;
            }
            request = std::move(*converted);
        } else {
            request = words[i];
        }
        // A request is one line: line ends inside the text would start further requests.
        for (char& c : request)
            if (c == '\n' || c == '\r')
                c = ' ';
        requests += '^';
        requests += request;
        requests += '\n';
        asked[i] = true;
    }
    if (requests.empty())
        return answers;
    if (!m_process.Write(requests)) {
        Stop();
        return std::nullopt;
    }
    for (size_t i = 0; i < words.size(); ++i) {
        if (!asked[i])
            continue;
        // One missing answer fails the whole batch, because later answers could no longer be
        // matched to their words.
        if (!ReadAnswer(answers[i])) {
            Stop();
            return std::nullopt;
        }
    }
    return answers;
}

// The first line decides; the answer ends with an empty line. A request without a word gets
// the empty line alone.
bool SpellProcess::ReadAnswer(IspellAnswer& answer) {
    std::string first;
    std::string line;
    bool haveFirst = false;
    while (true) {
        if (!m_process.ReadLine(line, kAnswerTimeoutMs))
            return false;
        // A request line with several words gets one line for each; all are read up to the empty
        // line and the first one decides.
        if (line.empty())
            break;
        if (!haveFirst) {
            first = line;
            haveFirst = true;
        }
    }
    // An answer with no line before the empty line counts as correct.
    if (!haveFirst) {
        answer = IspellAnswer{true, {}};
        return true;
    }
    answer = ParseAnswer(first);
    if (m_latin1)
        for (std::string& s : answer.suggestions)
            s = FromLatin1(s);
    return true;
}

void SpellProcess::Stop() {
    // The flag makes a second Stop return at once.
    if (!m_started)
        return;
    m_started = false;
    if (m_process.IsRunning()) {
        m_process.CloseInput();
        m_process.Terminate();
    }
    m_process.Close();
}

}  // namespace quire::spell

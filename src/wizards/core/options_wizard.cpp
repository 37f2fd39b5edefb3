#include "wizards/core/options_wizard.h"

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/regex.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/paths.h"

namespace quire::wizards {
namespace {

namespace fs = std::filesystem;

// The six whitespace characters of the C locale, tested without calling into the locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsAlnum(char c) {
    // The cast to unsigned char keeps bytes above 0x7F, such as UTF-8 sequences, from reaching
    // isalnum as negative values, which is undefined.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
// Key characters for SplitOption: letters, digits and underscore.
bool IsWord(char c) {
    return IsAlnum(c) || c == '_';
}

std::string Trim(std::string_view s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return std::string(s.substr(begin, end - begin));
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Utf8(const wxString& s) {
    // Copies by the buffer's length, so the result is exactly the UTF-8 bytes of the string.
    wxScopedCharBuffer buffer = s.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

// The text of an element: the content of its first child node.
std::string TextOf(const wxXmlNode* node) {
    // Only the first child is read, so an element with no children gives "", and text after a
    // nested element is ignored.
    if (node == nullptr || node->GetChildren() == nullptr)
        return "";
    return Utf8(node->GetChildren()->GetContent());
}

// The first direct element child with this tag; text and comment nodes are skipped. node must not
// be null, while TextOf accepts the null this returns when nothing matches.
const wxXmlNode* Child(const wxXmlNode* node, const char* name) {
    for (const wxXmlNode* c = node->GetChildren(); c != nullptr; c = c->GetNext()) {
        if (c->GetType() == wxXML_ELEMENT_NODE && c->GetName() == name)
            return c;
    }
    return nullptr;
}

// Any other text gives Any, and ReadGroup also gives Any when kvtype is missing, so a read
// definition is Bool only for an explicit "bool".
OptionKind KindOf(const std::string& text) {
    if (text == "bool")
        return OptionKind::Bool;
    if (text == "alpha")
        return OptionKind::Alpha;
    if (text == "num")
        return OptionKind::Num;
    return OptionKind::Any;
}

OptionGroup ReadGroup(const wxXmlNode* node) {
    OptionGroup group;
    // A group is a heading only when its value attribute is exactly "HEADER".
    group.header = Utf8(node->GetAttribute("value")) == "HEADER";
    group.name = TextOf(Child(node, "name"));
    group.desc = TextOf(Child(node, "desc"));
    if (const wxXmlNode* keyval = Child(node, "keyval")) {
        OptionDefinition definition;
        definition.key = Utf8(keyval->GetAttribute("key"));
        const wxXmlNode* type = Child(keyval, "kvtype");
        definition.kind = type ? KindOf(TextOf(type)) : OptionKind::Any;
        if (const wxXmlNode* pattern = Child(keyval, "kvpattern"))
            definition.pattern = "^" + Trim(TextOf(pattern)) + "$";
        definition.defaultValue = TextOf(Child(keyval, "kvdefault"));
        group.keyval = definition;
    }
    // The choice list starts at the first <choice> element. Elements before it (name, desc,
    // keyval) are skipped, and from there on every element child, whatever its tag, is read as a
    // choice.
    bool inChoices = false;
    for (const wxXmlNode* c = node->GetChildren(); c != nullptr; c = c->GetNext()) {
        if (c->GetType() != wxXML_ELEMENT_NODE)
            continue;
        if (!inChoices && c->GetName() != "choice")
            continue;
        inChoices = true;
        OptionChoice choice;
        choice.value = Utf8(c->GetAttribute("value"));
        choice.name = TextOf(Child(c, "name"));
        choice.desc = TextOf(Child(c, "desc"));
        group.choices.push_back(std::move(choice));
    }
    return group;
}

bool Matches(const std::string& pattern, const std::string& value) {
    // wxLogNull silences the error wxRegEx would log for a bad pattern; an invalid pattern then
    // just gives false.
    wxLogNull quiet;
    wxRegEx re(wxString::FromUTF8(pattern.data(), pattern.size()), wxRE_ADVANCED);
    return re.IsValid() && re.Matches(wxString::FromUTF8(value.data(), value.size()));
}

// Used by DefinitionsOf to find patterns that cannot compile.
bool Compiles(const std::string& pattern) {
    wxLogNull quiet;
    wxRegEx re(wxString::FromUTF8(pattern.data(), pattern.size()), wxRE_ADVANCED);
    return re.IsValid();
}

// The text without its comments (from an unescaped "%" to the end of its line).
std::string WithoutComments(const std::string& text) {
    // A backslash is copied together with the next character, so "\%" stays literal text. A
    // comment is dropped up to its newline, which the next step copies. A comment on the last line
    // drops the rest of the text. Example: "a=1 % x\nb" gives "a=1 \nb".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text.substr(i, 2);
            ++i;
        } else if (text[i] == '%') {
            std::size_t end = text.find('\n', i);
            if (end == std::string::npos)
                break;
            i = end - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits one option text as the reader does: blanks, a run of word characters (the key),
// blanks, any number of "=", blanks, and the value (blanks at its end removed). Comments do
// not count.
void SplitOption(const std::string& source, std::string& key, std::string& value) {
    // Comments are removed first, so "size = 11pt % note" gives key "size" and value "11pt".
    // Without any "=", the text after the key's blanks is still the value: "a b" gives "a" and
    // "b".
    const std::string text = WithoutComments(source);
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    std::size_t keyStart = i;
    while (i < text.size() && IsWord(text[i]))
        ++i;
    key = text.substr(keyStart, i - keyStart);
    // A part whose first non-blank is not a word character, such as "{x}", yields an empty key and
    // an empty value.
    if (key.empty()) {
        value.clear();
        return;
    }
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    while (i < text.size() && text[i] == '=')
        ++i;
    // The value keeps braces and commas: "margin={1in,2in}" gives "{1in,2in}".
    value = Trim(std::string_view(text).substr(i));
}

// The end of a group opened at text[open] ('{' or '['), counting nested braces; npos when it
// is not closed.
std::size_t Closing(const std::string& text, std::size_t open, char close) {
    // A backslash skips the next character. Braces nest whatever close is. A "}" at depth zero
    // ends a brace group but leaves a bracket group unclosed. In "[a={x]y},b]" the "]" inside the
    // braces is passed over and the last "]" is returned.
    int depth = 0;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}') {
            if (depth == 0)
                return close == '}' ? i : std::string::npos;
            --depth;
        } else if (c == close && depth == 0)
            return i;
    }
    return std::string::npos;
}

std::size_t SkipBlanks(const std::string& text, std::size_t i) {
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

}  // namespace

std::optional<OptionDescription> ParseOptionDescription(const std::string& xml) {
    // Parse errors go to the silenced log. A failed load or a missing root gives nullopt; the
    // root's own tag is not checked.
    wxLogNull quiet;
    wxMemoryInputStream stream(xml.data(), xml.size());
    wxXmlDocument document;
    if (!document.Load(stream, "UTF-8") || document.GetRoot() == nullptr)
        return std::nullopt;
    const wxXmlNode* root = document.GetRoot();
    OptionDescription description;
    description.name = TextOf(Child(root, "name"));
    description.title = TextOf(Child(root, "title"));
    // Each element child of <options> becomes one group, in document order; without <options> the
    // description has no groups.
    if (const wxXmlNode* options = Child(root, "options")) {
        for (const wxXmlNode* g = options->GetChildren(); g != nullptr; g = g->GetNext()) {
            if (g->GetType() == wxXML_ELEMENT_NODE)
                description.groups.push_back(ReadGroup(g));
        }
    }
    return description;
}

std::optional<OptionDescription> LoadOptionDescription(const std::string& path) {
    // Binary mode hands the bytes to the XML parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::optional<OptionDescription> description = ParseOptionDescription(buffer.str());
    // path is set only when the text parsed.
    if (description)
        description->path = path;
    return description;
}

std::string ClassDescriptionFolder(const std::string& programDirectory) {
    return platform::JoinPath(programDirectory, "texmf-wyn/wizards/documentclass");
}

std::string PackageDescriptionPath(const std::string& programDirectory, const std::string& name) {
    return platform::JoinPath(programDirectory, "texmf-wyn/wizards/packages/" + name + ".tpx");
}

std::vector<OptionDescription> LoadDescriptions(const std::string& programDirectory, bool classes,
                                                const std::string& name,
                                                platform::ConsoleSink& console) {
    std::vector<std::string> paths;
    if (classes) {
        // With the error_code overloads, a missing or unreadable folder ends the loop quietly: no
        // class descriptions and no console message.
        std::error_code ec;
        for (fs::directory_iterator it(ClassDescriptionFolder(programDirectory), ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".tpx")
                paths.push_back(it->path().string());
        }
        // Sorting the full paths of one folder orders them by file name, which fixes the order
        // that FindDescription searches.
        std::sort(paths.begin(), paths.end());
    } else {
        // A name is one file of the folder, never a path leading out of it.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            return {};
        std::string path = PackageDescriptionPath(programDirectory, name);
        // A missing package file leaves paths empty, so the result is empty and nothing is written
        // to the console.
        if (fs::exists(path))
            paths.push_back(path);
    }
    std::vector<OptionDescription> descriptions;
    // A file that fails is reported and skipped; the others still load.
    for (const std::string& path : paths) {
        std::optional<OptionDescription> description = LoadOptionDescription(path);
        if (description)
            descriptions.push_back(std::move(*description));
        else
            console.Write("Couldn't load: " + path + "\n");
    }
    return descriptions;
}

const OptionDescription* FindDescription(const std::vector<OptionDescription>& descriptions,
                                         const std::string& name) {
    // Guards the modulo below against division by zero.
    if (descriptions.empty())
        return nullptr;
    std::string wanted = Lower(name);
    // The index n % size visits 1, 2, …, size-1 and then 0. With "article", "book" and "report",
    // the name "" matches at once and gives "book", while "a" reaches "article" only after the
    // other two fail.
    for (std::size_t n = 1; n <= descriptions.size(); ++n) {
        const OptionDescription& d = descriptions[n % descriptions.size()];
        // Compares a prefix of the lowered d.name; a wanted name longer than d.name compares
        // unequal.
        if (Lower(d.name).compare(0, wanted.size(), wanted) == 0)
            return &d;
    }
    return nullptr;
}

bool MarksDefault(const std::string& choiceName) {
    // Only the first star is found, so "a*b*" gives false even though it ends with a star.
    std::size_t star = choiceName.find('*');
    return star != std::string::npos && star + 1 == choiceName.size();
}

std::string OptionKey(const std::string& optionText) {
    std::size_t i = 0;
    // Only letters and digits count here, while SplitOption also takes "_": for "paper_size=x"
    // this gives "paper".
    while (i < optionText.size() && IsAlnum(optionText[i]))
        ++i;
    return optionText.substr(0, i);
}

std::string OptionValue(const std::string& optionText) {
    std::size_t i = 0;
    while (i < optionText.size() && IsAlnum(optionText[i]))
        ++i;
    // Trailing blanks are kept. "fontsize = 11pt" gives "11pt", and "a4paper" gives "".
    while (i < optionText.size() && std::isspace(static_cast<unsigned char>(optionText[i])))
        ++i;
    while (i < optionText.size() && optionText[i] == '=')
        ++i;
    while (i < optionText.size() && std::isspace(static_cast<unsigned char>(optionText[i])))
        ++i;
    return optionText.substr(i);
}

bool MatchesPattern(const std::string& pattern, const std::string& value) {
    return Matches(pattern, value);
}

std::vector<OptionDefinition> DefinitionsOf(const OptionDescription* description,
                                            platform::ConsoleSink& console) {
    std::vector<OptionDefinition> definitions;
    if (description == nullptr)
        return definitions;
    for (const OptionGroup& group : description->groups) {
        if (!group.keyval)
            continue;
        OptionDefinition definition = *group.keyval;
        // The pattern is cleared, so ReadOptionsText and the model treat the value as free instead
        // of rejecting every value.
        if (!definition.pattern.empty() && !Compiles(definition.pattern)) {
            console.Write("*** Bad RE for " + definition.key + "\n");
            definition.pattern.clear();
        }
        definitions.push_back(std::move(definition));
    }
    return definitions;
}

std::vector<std::string> SplitOptionsText(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    int depth = 0;
    // i runs one past the end, where a virtual comma flushes the last part even while a brace is
    // open: "a,{b" gives "a" and "{b".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ',';
        // An escaped character is stepped over, so "\," does not split and "\{" does not nest. A
        // trailing backslash is kept as plain text.
        if (c == '\\' && i + 1 < text.size()) {
            ++i;
            continue;
        }
        if (c == '%') {
            // A comment runs to the end of its line; its commas split nothing.
            std::size_t end = text.find('\n', i);
            // The scan resumes at the newline, or at the end when there is none, so the virtual
            // comma still ends the last part. start does not move, so the comment text stays
            // inside its part.
            i = (end == std::string::npos ? text.size() : end) - 1;
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}' && depth > 0)
            --depth;
        else if (c == ',' && (depth == 0 || i == text.size())) {
            // Example: "a4paper, margin={1in,2in} ,, 11pt" gives "a4paper", "margin={1in,2in}" and
            // "11pt"; the empty part between the two commas is dropped.
            std::string part = Trim(std::string_view(text).substr(start, i - start));
            if (!part.empty())
                parts.push_back(std::move(part));
            start = i + 1;
        }
    }
    return parts;
}

OptionsRead ReadOptionsText(const std::string& text,
                            const std::vector<OptionDefinition>& definitions) {
    OptionsRead read;
    for (const std::string& part : SplitOptionsText(text)) {
        OptionDefinition option;
        SplitOption(part, option.key, option.value);
        // The first definition of the key supplies pattern, default and kind. An option with no
        // definition keeps kind Bool and an empty pattern, so any value passes.
        for (const OptionDefinition& d : definitions) {
            if (d.key == option.key) {
                option.pattern = d.pattern;
                option.defaultValue = d.defaultValue;
                option.kind = d.kind;
                break;
            }
        }
        // The value is tried as written and with one outer pair of braces removed: with pattern
        // "^[0-9]+pt$", both "11pt" and "{11pt}" pass. A failure discards every option read so
        // far.
        if (!option.pattern.empty() && !option.value.empty()) {
            std::string inner = option.value;
            if (inner.size() >= 2 && inner.front() == '{' && inner.back() == '}')
                inner = inner.substr(1, inner.size() - 2);
            if (!Matches(option.pattern, option.value) && !Matches(option.pattern, inner)) {
                read.selected.clear();
                read.message = "Cannot read the value for '" + option.key +
                               "'.\n  Please correct and try again.";
                return read;
            }
        }
        // Remembering the part and the key and value read from it lets OptionText write the option
        // back verbatim, comments and spacing included, until it is edited.
        option.source = part;
        option.sourceKey = option.key;
        option.sourceValue = option.value;
        read.selected.push_back(std::move(option));
    }
    read.ok = true;
    return read;
}

std::string OptionText(const OptionDefinition& option) {
    // Example: key "fontsize" edited to value "12pt" gives "fontsize=12pt". A bare key gives just
    // the key, and an option with no source and no key gives "", which ComposeCommand skips.
    if (!option.source.empty() && option.key == option.sourceKey &&
        option.value == option.sourceValue)
        return option.source;
    return option.value.empty() ? option.key : option.key + "=" + option.value;
}

std::string ComposeCommand(bool classes, const std::vector<OptionDefinition>& selected,
                           const std::string& name, const std::string& separator) {
    std::string bracket;
    for (const OptionDefinition& option : selected) {
        std::string text = OptionText(option);
        if (text.empty())
            continue;
        bracket += (bracket.empty() ? "" : separator) + text;
    }
    if (!bracket.empty())
        bracket = "[" + bracket + "]";
    // Example: classes, "a4paper" and "fontsize=11pt", separator ", " and name "article" give
    // "\documentclass[a4paper, fontsize=11pt]{article}"; with no options the result is
    // "\documentclass{article}".
    return std::string("\\") + (classes ? "documentclass" : "usepackage") + bracket + "{" + name +
           "}";
}

std::optional<OptionsCommand> ParseOptionsCommand(const std::string& text) {
    OptionsCommand command;
    std::size_t i;
    // rfind at position 0 is a prefix test.
    if (text.rfind("\\documentclass", 0) == 0) {
        command.classes = true;
        i = std::string("\\documentclass").size();
    } else if (text.rfind("\\usepackage", 0) == 0) {
        i = std::string("\\usepackage").size();
    } else {
        return std::nullopt;
    }
    if (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        return std::nullopt;
    i = SkipBlanks(text, i);
    // The brackets are optional, but unclosed brackets fail the whole parse.
    if (i < text.size() && text[i] == '[') {
        std::size_t close = Closing(text, i, ']');
        if (close == std::string::npos)
            return std::nullopt;
        command.hasBrackets = true;
        command.optionsText = text.substr(i + 1, close - i - 1);
        i = SkipBlanks(text, close + 1);
    }
    if (i >= text.size() || text[i] != '{')
        return std::nullopt;
    std::size_t close = Closing(text, i, '}');
    if (close == std::string::npos)
        return std::nullopt;
    command.name = text.substr(i + 1, close - i - 1);
    // text ends at the name's closing brace; anything after it is not part of the command. The
    // name keeps any blanks inside its braces.
    command.text = text.substr(0, close + 1);
    return command;
}

std::string ComposeReplacement(const OptionsCommand& command,
                               const std::vector<OptionDefinition>& selected,
                               const std::string& name) {
    std::vector<std::string> parts = SplitOptionsText(command.optionsText);
    // The command counts as unchanged only with the same name, the same number of parts and,
    // position by position, an option that still holds that part's source text with its key and
    // value unedited. Then the original text is returned, line breaks and blanks included; any
    // difference recomposes the whole command.
    bool unchanged = name == command.name && parts.size() == selected.size();
    for (std::size_t i = 0; unchanged && i < parts.size(); ++i) {
        const OptionDefinition& o = selected[i];
        unchanged = o.source == parts[i] && o.key == o.sourceKey && o.value == o.sourceValue;
    }
    if (unchanged)
        return command.text;
    return ComposeCommand(command.classes, selected, name, ",");
}

}  // namespace quire::wizards

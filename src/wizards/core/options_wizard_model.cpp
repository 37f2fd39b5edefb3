#include "wizards/core/options_wizard_model.h"

#include <algorithm>
#include <cctype>

namespace quire::wizards {
namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The extra choice line for a group with no empty-valued choice; a user pick of it removes the
// group's options.
const char* const kDefaultLine = "(default)";

}  // namespace

OptionsWizardModel::OptionsWizardModel(bool classes, std::vector<OptionDescription> descriptions)
    : m_classes(classes), m_descriptions(std::move(descriptions)) {}

// m_current points into m_descriptions, which no method here changes after construction.
void OptionsWizardModel::Describe(const std::string& name, platform::ConsoleSink& console) {
    m_current = FindDescription(m_descriptions, name);
    // A found description's own name replaces the typed one, so "art" can become "article"; an
    // unknown name is kept as typed.
    m_name = m_current ? m_current->name : name;
    // Rebuilt on each call, so a bad pattern is reported again every time.
    m_definitions = DefinitionsOf(m_current, console);
}

bool OptionsWizardModel::Open(const std::string& name, const std::string& optionsText,
                              platform::ConsoleSink& console, std::string& message) {
    Describe(name, console);
    OptionsRead read = ReadOptionsText(optionsText, m_definitions);
    // On failure the description, name and definitions already follow the new name, while
    // m_selected and the group keep their earlier state.
    if (!read.ok) {
        message = read.message;
        return false;
    }
    m_selected = std::move(read.selected);
    // Group 0 when the description has groups, else -1, which Group turns into nullptr.
    SelectGroup(m_current && !m_current->groups.empty() ? 0 : -1);
    return true;
}

void OptionsWizardModel::ChangeName(const std::string& name, platform::ConsoleSink& console) {
    // m_selected is kept, so options chosen under the old name carry over.
    Describe(name, console);
    SelectGroup(m_current && !m_current->groups.empty() ? 0 : -1);
}

std::string OptionsWizardModel::Title(const std::vector<IndexEntry>& index) const {
    // Without a description, the title comes from IndexTitleFor with the current name.
    return m_current ? m_current->title : IndexTitleFor(index, m_name);
}

std::vector<std::string> OptionsWizardModel::GroupLines() const {
    if (!m_current)
        return {"No options data available."};
    std::vector<std::string> lines;
    for (const OptionGroup& g : m_current->groups)
        lines.push_back(g.name);
    return lines;
}

const OptionGroup* OptionsWizardModel::Group() const {
    if (!m_current || m_group < 0 || m_group >= static_cast<int>(m_current->groups.size()))
        return nullptr;
    return &m_current->groups[m_group];
}

OptionDefinition* OptionsWizardModel::FindSelected(const std::string& key) {
    // An empty key never matches, so options read without a key are never found here.
    if (key.empty())
        return nullptr;
    for (OptionDefinition& o : m_selected) {
        if (o.key == key)
            return &o;
    }
    return nullptr;
}

void OptionsWizardModel::SelectGroup(int group) {
    // Everything shown for a group is cleared first, so a missing group leaves every field empty.
    m_group = group;
    m_groupDesc.clear();
    m_choiceDesc.clear();
    m_choiceLines.clear();
    m_choice = -1;
    m_valueShown = false;
    m_prompt.clear();
    m_valueText.clear();
    m_validity.clear();
    m_definition = OptionDefinition{};
    const OptionGroup* g = Group();
    if (!g)
        return;

    std::string shown, defaultText;
    bool hasEmpty = false;
    bool exact = false;
    m_groupDesc = g->desc;
    // A heading group lists no choices and gets no "(default)" line, so it stops at the
    // empty-lines check below with only its description set.
    if (g->header) {
        hasEmpty = true;
    } else {
        // The group's typed definition is the starting point; a selected option that matches a
        // choice replaces it below.
        if (g->keyval) {
            for (const OptionDefinition& d : m_definitions) {
                if (d.key == g->keyval->key) {
                    m_definition = d;
                    break;
                }
            }
        }
        for (const OptionChoice& c : g->choices) {
            m_choiceLines.push_back(c.name);
            if (c.IsHeader())
                continue;
            // The choice standing for a selected option; one with the option's value too wins
            // over one that only shares its key.
            std::string key = OptionKey(c.value);
            // exact persists across choices: once one choice matched both key and value, later
            // choices are not checked. With choices "fontsize=10pt" and "fontsize=11pt" and
            // fontsize=11pt selected, the first is shown, then the second, and it stays.
            for (const OptionDefinition& o : m_selected) {
                if (exact)
                    break;
                if (key.empty() || o.key != key)
                    continue;
                shown = c.name;
                m_definition = o;
                exact = o.value == OptionValue(c.value);
            }
            // With no matching selection, the first choice that has an empty value or a name
            // ending in "*" becomes the shown line, whichever comes first.
            if (!hasEmpty && c.value.empty()) {
                hasEmpty = true;
                if (shown.empty()) {
                    shown = c.name;
                    defaultText = c.value;
                }
            }
            if (MarksDefault(c.name) && shown.empty()) {
                shown = c.name;
                defaultText = c.value;
            }
        }
    }
    // A group without an empty-valued choice gets "(default)" as its last line, shown when nothing
    // else was picked.
    if (!hasEmpty) {
        m_choiceLines.push_back(kDefaultLine);
        if (shown.empty())
            shown = kDefaultLine;
    }
    if (m_definition.key.empty()) {
        // With no definition and no matching selection, the default choice supplies the key and
        // value: "a4paper" gives key "a4paper" and an empty value.
        m_definition.key = OptionKey(defaultText);
        m_definition.value = OptionValue(defaultText);
    }
    if (m_choiceLines.empty())
        return;
    std::string wanted = Lower(shown);
    int line = 0;
    for (std::size_t n = 1; n <= m_choiceLines.size(); ++n) {
        std::size_t i = n % m_choiceLines.size();
        if (Lower(m_choiceLines[i]).compare(0, wanted.size(), wanted) == 0) {
            line = static_cast<int>(i);
            break;
        }
    }
    // user false sets only the display and leaves the selection alone.
    SelectChoice(line, false);
}

void OptionsWizardModel::SelectChoice(int line, bool user) {
    const OptionGroup* g = Group();
    // The "(default)" index is accepted too; it matches no choice in the loop below.
    if (!g || line < 0 || line >= static_cast<int>(m_choiceLines.size()))
        return;
    m_choice = line;
    // A user pick starts from an empty key and value; kind, pattern and default stay as
    // SelectGroup set them.
    if (user) {
        m_definition.key.clear();
        m_definition.value.clear();
    }
    for (std::size_t i = 0; i < g->choices.size(); ++i) {
        const OptionChoice& c = g->choices[i];
        if (c.IsHeader()) {
            if (static_cast<int>(i) == line)
                m_choiceDesc = c.desc;
            continue;
        }
        std::string key = OptionKey(c.value);
        if (static_cast<int>(i) == line) {
            // For the picked choice with a value, the option of its key takes the new value;
            // otherwise one is appended unless the choice has no key. An empty-valued choice adds
            // nothing.
            if (user && !c.value.empty()) {
                std::string value = OptionValue(c.value);
                OptionDefinition* k = FindSelected(key);
                if (k) {
                    // The choice replaces the option of its key in place, so the others keep
                    // their order.
                    if (k->value != value)
                        k->value = value;
                    m_definition = *k;
                } else {
                    m_definition.key = key;
                    m_definition.value = value;
                    if (!key.empty())
                        m_selected.push_back(m_definition);
                }
            }
            m_choiceDesc = c.desc;
        } else if (user) {
            // Another choice's option is removed unless it equals m_definition as it stands at
            // this point of the loop. Picking "(default)", an empty-valued choice or a heading
            // removes all the group's options.
            OptionDefinition* k = FindSelected(key);
            if (k && !(k->key == m_definition.key && k->value == m_definition.value))
                m_selected.erase(m_selected.begin() + (k - m_selected.data()));
        }
    }
    // A typed value can be given again after the group's option was taken away.
    if (user && m_definition.key.empty() && g->keyval)
        m_definition.key = g->keyval->key;

    // The field shows for a typed option, or for a Bool one that carries a value: a choice
    // "fontsize=11pt" in a group without keyval shows "11pt".
    if (m_definition.kind != OptionKind::Bool || !m_definition.value.empty()) {
        m_valueShown = true;
        m_valueText = m_definition.value;
        m_prompt = "Enter a value";
        if (!m_definition.defaultValue.empty())
            m_prompt += " like " + m_definition.defaultValue;
        m_validity.clear();
    } else {
        m_valueShown = false;
        m_valueText.clear();
        m_prompt.clear();
        m_validity.clear();
    }
}

void OptionsWizardModel::SetValueText(const std::string& text) {
    m_valueText = text;
    // Without a key there is nothing to edit, so the text is only stored.
    if (m_definition.key.empty())
        return;
    // The entry is found by key and current value first, then by key alone, and appended when
    // absent, so typing updates a single entry.
    auto it = std::find_if(m_selected.begin(), m_selected.end(), [&](const OptionDefinition& o) {
        return o.key == m_definition.key && o.value == m_definition.value;
    });
    if (it == m_selected.end()) {
        // An option of the same key with another value is the one being edited.
        it = std::find_if(m_selected.begin(), m_selected.end(),
                          [&](const OptionDefinition& o) { return o.key == m_definition.key; });
    }
    if (it == m_selected.end()) {
        m_selected.push_back(m_definition);
        it = m_selected.end() - 1;
    }
    it->value = text;
    // Keeping m_definition.value in step lets the first search find the same entry on the next
    // keystroke.
    m_definition.value = text;
    // "Valid" appears only on a full match; a mismatch, empty text or an empty pattern leaves it
    // empty.
    if (!m_definition.pattern.empty() && !text.empty())
        m_validity = MatchesPattern(m_definition.pattern, text) ? "Valid" : "";
    else
        m_validity.clear();
    // Clearing a typed option's text removes it; a Bool option stays as a bare key.
    if (m_definition.kind != OptionKind::Bool && text.empty())
        m_selected.erase(it);
}

void OptionsWizardModel::Reset() {
    // Reselecting the same group makes its display fall back to the defaults.
    m_selected.clear();
    SelectGroup(m_group);
}

std::string OptionsWizardModel::ShownCommand() const {
    // The display form separates options with ", ".
    return ComposeCommand(m_classes, m_selected, m_name, ", ");
}

std::string OptionsWizardModel::Result(const OptionsCommand* original) const {
    // An existing command comes back verbatim when untouched; a new one is composed with ",".
    if (original)
        return ComposeReplacement(*original, m_selected, m_name);
    return ComposeCommand(m_classes, m_selected, m_name, ",");
}

}  // namespace quire::wizards

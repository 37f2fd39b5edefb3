#pragma once
// The state of the options wizard without its window: the description of the class or
// package, the options the command carries, the group and choice shown and the value being
// typed. The dialog shows what the model holds and forwards the user's actions to it.

#include <string>
#include <vector>

#include "platform/console_sink.h"
#include "wizards/core/options_index.h"
#include "wizards/core/options_wizard.h"

namespace quire::wizards {

class OptionsWizardModel {
public:
    /// classes: \documentclass (true) or \usepackage (false); descriptions as LoadDescriptions
    /// gives them.
    OptionsWizardModel(bool classes, std::vector<OptionDescription> descriptions);
    // The current description points into the model's own list: moving keeps it valid,
    // copying would not.
    OptionsWizardModel(const OptionsWizardModel&) = delete;
    OptionsWizardModel& operator=(const OptionsWizardModel&) = delete;
    OptionsWizardModel(OptionsWizardModel&&) = default;
    OptionsWizardModel& operator=(OptionsWizardModel&&) = default;

    /// Opens on a name and the text between the command's brackets. false (with the message to
    /// show) when the options cannot be read; the wizard then ends as cancelled.
    bool Open(const std::string& name, const std::string& optionsText,
              platform::ConsoleSink& console, std::string& message);
    /// "Change class": another name; the chosen options stay.
    void ChangeName(const std::string& name, platform::ConsoleSink& console);

    bool Classes() const { return m_classes; }
    const std::string& Name() const { return m_name; }
    /// The description for the name, or nullptr ("No options data available.").
    const OptionDescription* Current() const { return m_current; }
    /// The title beside the name: the description's, else the index entry's for the name
    /// ("** Unknown package **" when none).
    std::string Title(const std::vector<IndexEntry>& index) const;
    /// The lines of the groups list ("No options data available." without a description) and
    /// whether it is enabled.
    std::vector<std::string> GroupLines() const;
    bool GroupsEnabled() const { return m_current != nullptr; }

    /// Shows a group (-1: none): its description, its choices and the choice that stands for the
    /// selected options.
    void SelectGroup(int group);
    /// A choice of the shown group, by its line (the "(default)" line is the last one). user:
    /// clicked by the user, which changes the selected options.
    void SelectChoice(int line, bool user);
    /// The value field's text changed while it has the focus.
    void SetValueText(const std::string& text);
    /// "Reset Options": no option selected, the group shown again.
    void Reset();

    int SelectedGroup() const { return m_group; }
    const std::string& GroupDescription() const { return m_groupDesc; }
    const std::vector<std::string>& ChoiceLines() const { return m_choiceLines; }
    int SelectedChoice() const { return m_choice; }
    const std::string& ChoiceDescription() const { return m_choiceDesc; }
    /// The value prompt and field: shown or hidden, the prompt text, the field's text and the
    /// validity label ("Valid" or empty).
    bool ValueShown() const { return m_valueShown; }
    const std::string& Prompt() const { return m_prompt; }
    const std::string& ValueText() const { return m_valueText; }
    const std::string& Validity() const { return m_validity; }

    const std::vector<OptionDefinition>& Selected() const { return m_selected; }
    const OptionDefinition& CurrentDefinition() const { return m_definition; }
    /// The command text shown while the wizard is open (options joined by ", ").
    std::string ShownCommand() const;
    /// The command text "OK" returns: joined by ","; a command the user did not change comes
    /// back as it stood (original may be nullptr when nothing is replaced).
    std::string Result(const OptionsCommand* original) const;

private:
    void Describe(const std::string& name, platform::ConsoleSink& console);
    const OptionGroup* Group() const;
    OptionDefinition* FindSelected(const std::string& key);

    bool m_classes;
    std::vector<OptionDescription> m_descriptions;
    const OptionDescription* m_current = nullptr;
    std::string m_name;
    std::vector<OptionDefinition> m_definitions;
    std::vector<OptionDefinition> m_selected;
    OptionDefinition m_definition;

    int m_group = -1;
    std::string m_groupDesc;
    std::vector<std::string> m_choiceLines;
    int m_choice = -1;
    std::string m_choiceDesc;
    bool m_valueShown = false;
    std::string m_prompt;
    std::string m_valueText;
    std::string m_validity;
};

}  // namespace quire::wizards

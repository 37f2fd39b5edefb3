// The options wizard's state: opening on a command, the groups and choices shown, choosing,
// typing values and the command text it gives back.

#include "wizards/core/options_wizard_model.h"

#include <gtest/gtest.h>

#include "recording_console.h"

namespace quire::wizards {
namespace {

using testing::RecordingConsole;

// The Paper group has an empty-valued choice marked as the default. The Sides group has no empty
// choice, so the model adds a "(default)" line to it. The Font size group pairs a keyval with an
// empty choice and an example choice.
const char* const kDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<documentclass>
  <name>article</name>
  <title>Standard article</title>
  <options>
    <group value="HEADER"><name>Page</name><desc>Page settings</desc></group>
    <group>
      <name>Paper</name><desc>Paper size</desc>
      <choice value=""><name>letterpaper*</name><desc>US letter</desc></choice>
      <choice value="a4paper"><name>a4paper</name><desc>A4</desc></choice>
      <choice value="a5paper"><name>a5paper</name><desc>A5</desc></choice>
    </group>
    <group>
      <name>Sides</name><desc>One or two sides</desc>
      <choice value="twoside"><name>twoside</name><desc>Two sides</desc></choice>
      <choice value="twoside=semi"><name>semi</name><desc>Semi</desc></choice>
    </group>
    <group>
      <name>Font size</name><desc>Body size</desc>
      <keyval key="fontsize"><kvtype>alpha</kvtype><kvpattern>[0-9]+pt</kvpattern><kvdefault>11pt</kvdefault></keyval>
      <choice value=""><name>not set*</name><desc>Default size</desc></choice>
      <choice value="fontsize=11pt"><name>fontsize=...</name><desc>A size</desc></choice>
    </group>
  </options>
</documentclass>
)";

// Group indexes in the order the description lists them.
enum { kHeading = 0, kPaper = 1, kSides = 2, kFontsize = 3 };

// Passing true as the first argument makes the model write \documentclass commands. The
// description list may be left empty to test the case with no option data.
OptionsWizardModel Model(bool withDescription = true) {
    std::vector<OptionDescription> descriptions;
    if (withDescription)
        descriptions.push_back(*ParseOptionDescription(kDescription));
    return OptionsWizardModel(true, std::move(descriptions));
}

TEST(OptionsWizardModel, OpensOnACommandWithItsOptionsSelected) {
    OptionsWizardModel model = Model();
    RecordingConsole console;
    std::string message;
    std::optional<OptionsCommand> command =
        ParseOptionsCommand("\\documentclass[a4paper,twoside]{ART}");
    // "ART" finds the article description ignoring case, and the shown name and command use the
    // description's "article".
    ASSERT_TRUE(model.Open("ART", command->optionsText, console, message));
    EXPECT_EQ(model.Name(), "article");
    EXPECT_EQ(model.Title({}), "Standard article");
    EXPECT_EQ(model.GroupLines(),
              (std::vector<std::string>{"Page", "Paper", "Sides", "Font size"}));
    // Opening selects the first group. Here that is the header group, which has no choices.
    EXPECT_EQ(model.SelectedGroup(), kHeading);
    EXPECT_EQ(model.GroupDescription(), "Page settings");
    EXPECT_TRUE(model.ChoiceLines().empty());
    // The shown command joins options with ", " even though the source used ",".
    EXPECT_EQ(model.ShownCommand(), "\\documentclass[a4paper, twoside]{article}");

    model.SelectGroup(kPaper);
    EXPECT_EQ(model.ChoiceLines()[model.SelectedChoice()], "a4paper");
    EXPECT_EQ(model.ChoiceDescription(), "A4");
    model.SelectGroup(kSides);
    // Sides has no empty-valued choice, so "(default)" is appended as a third line.
    EXPECT_EQ(model.ChoiceLines(), (std::vector<std::string>{"twoside", "semi", "(default)"}));
    EXPECT_EQ(model.ChoiceLines()[model.SelectedChoice()], "twoside");
    EXPECT_EQ(model.Selected().size(), 2u);

    OptionsCommand same = *ParseOptionsCommand("\\documentclass[a4paper,twoside]{article}");
    // With nothing changed, Result gives back the command's own text byte for byte.
    EXPECT_EQ(model.Result(&same), "\\documentclass[a4paper,twoside]{article}");
}

TEST(OptionsWizardModel, ChoosingReplacesTheGroupsOption) {
    OptionsWizardModel model = Model();
    RecordingConsole console;
    std::string message;
    OptionsCommand command = *ParseOptionsCommand("\\documentclass[a4paper, twoside]{article}");
    ASSERT_TRUE(model.Open("article", command.optionsText, console, message));
    // Choosing the group's shown choice again changes nothing.
    model.SelectGroup(kPaper);
    model.SelectChoice(1, true);
    EXPECT_EQ(model.Result(&command), command.text);
    // Choosing a5paper removes the group's a4paper and appends a5paper at the end, after twoside.
    model.SelectChoice(2, true);
    EXPECT_EQ(model.ShownCommand(), "\\documentclass[twoside, a5paper]{article}");
    // Choice 0 has an empty value, so it only removes the group's option.
    model.SelectChoice(0, true);
    EXPECT_EQ(model.ShownCommand(), "\\documentclass[twoside]{article}");
    // "(default)" takes the group's option away; a choice of the same key replaces it.
    model.SelectGroup(kSides);
    // twoside=semi has the same key as twoside, so it replaces it in place instead of adding a
    // second option.
    model.SelectChoice(1, true);
    EXPECT_EQ(model.ShownCommand(), "\\documentclass[twoside=semi]{article}");
    model.SelectChoice(0, true);
    EXPECT_EQ(model.ShownCommand(), "\\documentclass[twoside]{article}");
    model.SelectChoice(2, true);
    EXPECT_EQ(model.ShownCommand(), "\\documentclass{article}");
    model.SelectGroup(kSides);
    // With no option from this group left, reopening the group selects the "(default)" line.
    EXPECT_EQ(model.ChoiceLines()[model.SelectedChoice()], "(default)");
    model.SelectGroup(kPaper);
    model.SelectChoice(1, true);
    model.SelectGroup(kSides);
    model.SelectChoice(0, true);
    // The options are the same as the source's, but they were edited, so the result is recomposed
    // with "," rather than taken from the command's text.
    EXPECT_EQ(model.Result(&command), "\\documentclass[a4paper,twoside]{article}");
    // With no source command, Result composes from the selection.
    EXPECT_EQ(model.Result(nullptr), "\\documentclass[a4paper,twoside]{article}");
    // Reset drops every option, leaving a command with no brackets.
    model.Reset();
    EXPECT_EQ(model.Result(&command), "\\documentclass{article}");
}

TEST(OptionsWizardModel, TypedValues) {
    OptionsWizardModel model = Model();
    RecordingConsole console;
    std::string message;
    ASSERT_TRUE(model.Open("article", "a4paper", console, message));
    model.SelectGroup(kFontsize);
    // A keyval group shows a value field, and its prompt is built from kvdefault.
    EXPECT_TRUE(model.ValueShown());
    EXPECT_EQ(model.Prompt(), "Enter a value like 11pt");
    // No fontsize option is set, so the empty-valued choice is selected.
    EXPECT_EQ(model.ChoiceLines()[model.SelectedChoice()], "not set*");
    model.SetValueText("12pt");
    EXPECT_EQ(model.Validity(), "Valid");
    EXPECT_EQ(model.ShownCommand(), "\\documentclass[a4paper, fontsize=12pt]{article}");
    model.SetValueText("12");
    // "12" fails the pattern, so the validity text is empty, but the value is still written into
    // the command.
    EXPECT_EQ(model.Validity(), "");
    EXPECT_EQ(model.ShownCommand(), "\\documentclass[a4paper, fontsize=12]{article}");
    // An empty value removes the option.
    model.SetValueText("");
    EXPECT_EQ(model.ShownCommand(), "\\documentclass[a4paper]{article}");
    // The example choice, then "not set", then typing again.
    model.SelectChoice(1, true);
    EXPECT_EQ(model.ValueText(), "11pt");
    EXPECT_EQ(model.ShownCommand(), "\\documentclass[a4paper, fontsize=11pt]{article}");
    model.SelectChoice(0, true);
    EXPECT_EQ(model.ShownCommand(), "\\documentclass[a4paper]{article}");
    model.SetValueText("10pt");
    EXPECT_EQ(model.ShownCommand(), "\\documentclass[a4paper, fontsize=10pt]{article}");
    // Reopening the group shows the option's value.
    model.SelectGroup(kPaper);
    model.SelectGroup(kFontsize);
    EXPECT_EQ(model.ValueText(), "10pt");
    // The set option has key fontsize but a value no choice lists, so the choice whose key is
    // fontsize is selected.
    EXPECT_EQ(model.ChoiceLines()[model.SelectedChoice()], "fontsize=...");
}

TEST(OptionsWizardModel, UnreadableOptionsRefuseToOpen) {
    OptionsWizardModel model = Model();
    RecordingConsole console;
    std::string message;
    // Open fails when any option's value does not match its definition. The message is returned
    // through the out parameter.
    EXPECT_FALSE(model.Open("article", "a4paper,fontsize=abc", console, message));
    EXPECT_EQ(message, "Cannot read the value for 'fontsize'.\n  Please correct and try again.");
}

TEST(OptionsWizardModel, WithoutADescriptionOptionsSurvive) {
    OptionsWizardModel model(false, {});
    RecordingConsole console;
    std::string message;
    OptionsCommand command = *ParseOptionsCommand("\\usepackage[foo, bar = {1,2}]{bar}");
    ASSERT_TRUE(model.Open("bar", command.optionsText, console, message));
    // Without a description, a single placeholder line stands in for the groups, and the groups
    // are disabled.
    EXPECT_EQ(model.GroupLines(), (std::vector<std::string>{"No options data available."}));
    EXPECT_FALSE(model.GroupsEnabled());
    // The title comes from an index entry with the same name, and an empty title counts as
    // unknown.
    EXPECT_EQ(model.Title({{"bar", "", "x"}}), "** Unknown package **");
    EXPECT_EQ(model.Title({{"bar", "Bars", "x"}}), "Bars");
    // The options are still read and kept: an unchanged result is the source text, and a composed
    // one rejoins them with ",".
    EXPECT_EQ(model.Result(&command), command.text);
    EXPECT_EQ(model.Result(nullptr), "\\usepackage[foo,bar = {1,2}]{bar}");
}

}  // namespace
}  // namespace quire::wizards

// The options descriptions and option-wizard indexes the program ships.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "recording_console.h"
#include "wizards/core/options_index.h"
#include "wizards/core/options_wizard.h"

namespace quire::wizards {
namespace {

namespace fs = std::filesystem;
using testing::RecordingConsole;

// The source tree's data folder has the layout of the program directory.
const std::string kProgramDirectory = QUIRE_TEST_DATA "/../../data";

// Returns the file's bytes unchanged, read in binary mode.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// For each .tpx description, checks that it loads and that its name equals the file's stem. Its
// title and groups must be present, building its definitions must print nothing, and each choice's
// text must read back as exactly one option. The index entries must all start with
// kWizardTitleMark, and their names must equal the described names, so no description is missing
// from the index and no index entry lacks a file.
void CheckFolder(bool classes) {
    fs::path folder = fs::path(WizardIndexPath(kProgramDirectory, classes)).parent_path();
    std::set<std::string> described;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".tpx")
            continue;
        std::optional<OptionDescription> d = LoadOptionDescription(e.path().string());
        ASSERT_TRUE(d) << e.path();
        EXPECT_EQ(d->name, e.path().stem().string()) << e.path();
        EXPECT_FALSE(d->title.empty()) << e.path();
        EXPECT_FALSE(d->groups.empty()) << e.path();
        RecordingConsole console;
        std::vector<OptionDefinition> definitions = DefinitionsOf(&*d, console);
        EXPECT_EQ(console.Text(), "") << e.path();
        for (const OptionGroup& g : d->groups) {
            EXPECT_FALSE(g.name.empty()) << e.path();
            // Every choice's option text reads back as an option of this description.
            for (const OptionChoice& c : g.choices) {
                // Headers and choices with no value are not options, so there is nothing to read
                // back.
                if (c.IsHeader() || c.value.empty())
                    continue;
                OptionsRead read = ReadOptionsText(c.value, definitions);
                EXPECT_TRUE(read.ok) << e.path() << " " << c.value;
                ASSERT_EQ(read.selected.size(), 1u) << e.path() << " " << c.value;
                // For key=value groups, the single option read must carry the group's key.
                if (g.keyval)
                    EXPECT_EQ(read.selected[0].key, g.keyval->key) << e.path() << " " << c.value;
            }
        }
        described.insert(d->name);
    }
    std::set<std::string> indexed;
    for (const IndexEntry& entry :
         ParseIndexText(Read(WizardIndexPath(kProgramDirectory, classes)), true)) {
        EXPECT_EQ(entry.title.rfind(kWizardTitleMark, 0), 0u);
        indexed.insert(entry.name);
    }
    EXPECT_EQ(indexed, described);
}

TEST(OptionsData, ClassDescriptions) {
    CheckFolder(true);
    RecordingConsole console;
    // An empty name loads every class description; each listed class must be found among them by
    // name.
    std::vector<OptionDescription> all = LoadDescriptions(kProgramDirectory, true, "", console);
    EXPECT_EQ(console.Text(), "");
    for (const char* name :
         {"article", "report", "book", "letter", "memoir", "scrartcl", "beamer"}) {
        const OptionDescription* d = FindDescription(all, name);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->name, name);
    }
}

TEST(OptionsData, PackageDescriptions) {
    CheckFolder(false);
    for (const char* name :
         {"geometry", "hyperref", "graphicx", "babel", "inputenc", "fontenc", "amsmath", "xcolor",
          "natbib", "biblatex", "listings", "caption", "booktabs"}) {
        RecordingConsole console;
        // With a package name given, exactly one description is loaded, and it is that package's.
        std::vector<OptionDescription> d =
            LoadDescriptions(kProgramDirectory, false, name, console);
        ASSERT_EQ(d.size(), 1u) << name;
        EXPECT_EQ(d[0].name, name);
    }
}

}  // namespace
}  // namespace quire::wizards

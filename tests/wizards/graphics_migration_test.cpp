/*
 * Tests the backup step of the graphics migration. MigrationBackupName derives a backup path
 * beside the document, and MigrateGraphics asks kMigrationQuestion through a scripted prompter. On
 * a yes it writes the unsaved text to a backup name not yet in use and reports each write or
 * failure to a console sink. The saved document itself is left as it was.
 */
#include "wizards/core/graphics_migration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scripted_prompter.h"
#include "temp_dir.h"

namespace quire::wizards {
namespace {

namespace fs = std::filesystem;

// Appends everything written into one string, so a test can compare the whole console output at
// once; Clear empties it.
class CollectingConsole final : public platform::ConsoleSink {
public:
    void Write(std::string_view t) override { text += t; }
    void Clear() override { text.clear(); }
    std::string text;
};

// Returns the file's bytes unchanged, read in binary mode so line endings are compared exactly.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GraphicsMigration, BackupNames) {
    // The marker goes before the last extension only. "paper.tex" gives
    // "paper.migrategraphics.tex", and "a.b.ltx" gives "a.b.migrategraphics.ltx". "README" has no
    // extension, so its name ends in a bare dot, and the dot in the folder "v1.2" is not taken as
    // one.
    EXPECT_EQ(MigrationBackupName("/nowhere/paper.tex"), "/nowhere/paper.migrategraphics.tex");
    EXPECT_EQ(MigrationBackupName("/nowhere/v1.2/README"), "/nowhere/v1.2/README.migrategraphics.");
    EXPECT_EQ(MigrationBackupName("/nowhere/a.b.ltx"), "/nowhere/a.b.migrategraphics.ltx");
}

TEST(GraphicsMigration, EachRunLeavesItsOwnBackupAndNoOverwrites) {
    testing::TempDir dir;
    const fs::path doc = dir.path() / "paper.tex";
    std::ofstream(doc) << "saved";
    testing::ScriptedPrompter prompter;
    CollectingConsole console;

    prompter.Expect(kMigrationQuestion, platform::kNo);
    // Answering no returns false and writes nothing: the folder still holds only paper.tex.
    EXPECT_FALSE(MigrateGraphics(doc.string(), "first", prompter, console));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    prompter.Expect(kMigrationQuestion, platform::kYes);
    EXPECT_TRUE(MigrateGraphics(doc.string(), "unsaved text 1", prompter, console));
    prompter.Expect(kMigrationQuestion, platform::kYes);
    // The plain backup name now exists, so this run takes "paper.migrategraphics.1.tex".
    EXPECT_TRUE(MigrateGraphics(doc.string(), "unsaved text 2", prompter, console));
    // A name that exists, even unreadable or as a dangling link, is never taken.
    const fs::path two = dir.path() / "paper.migrategraphics.2.tex";
    fs::create_symlink(dir.path() / "gone", two);
    prompter.Expect(kMigrationQuestion, platform::kYes);
    EXPECT_TRUE(MigrateGraphics(doc.string(), "third", prompter, console));

    EXPECT_EQ(Read(dir.path() / "paper.migrategraphics.tex"), "unsaved text 1");
    EXPECT_EQ(Read(dir.path() / "paper.migrategraphics.1.tex"), "unsaved text 2");
    EXPECT_FALSE(fs::exists(dir.path() / "gone"));
    EXPECT_EQ(Read(dir.path() / "paper.migrategraphics.3.tex"), "third");
    EXPECT_EQ(Read(doc), "saved");
    const std::string base = (dir.path() / "paper.migrategraphics").string();
    // One line per backup actually written, in run order; the declined run adds nothing.
    EXPECT_EQ(console.text, "wrote backup file " + base + ".tex\nwrote backup file " + base +
                                ".1.tex\nwrote backup file " + base + ".3.tex\n");
}

TEST(GraphicsMigration, FailuresAreReported) {
    testing::ScriptedPrompter prompter;
    CollectingConsole console;
    prompter.Expect(kMigrationQuestion, platform::kYes);
    // The folder cannot be written, so the call returns false and reports the backup path it
    // tried.
    EXPECT_FALSE(MigrateGraphics("/nonexistent-folder/paper.tex", "x", prompter, console));
    EXPECT_EQ(console.text,
              "writing backup /nonexistent-folder/paper.migrategraphics.tex failed\n");
    // An untitled document has no place for a backup.
    prompter.Expect(kMigrationQuestion, platform::kYes);
    prompter.Expect("Save the document first: its backup is made next to it.");
    EXPECT_FALSE(MigrateGraphics("", "x", prompter, console));
    EXPECT_TRUE(prompter.AllAnswered());
}

}  // namespace
}  // namespace quire::wizards

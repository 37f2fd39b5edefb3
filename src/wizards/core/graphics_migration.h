#pragma once
// The graphics migration command: after the user's consent, a backup copy of
// the TeX source is written next to it under a name no file has yet.

#include <string>

#include "platform/console_sink.h"
#include "platform/prompter.h"

namespace quire::wizards {

/// The question asked before the migration.
extern const char* const kMigrationQuestion;
/// The status-bar text of the command.
inline constexpr const char* kMigrationStatusText =
    "Convert this TeX file to use modern graphic inclusions techniques";

/// The first free backup name of a document: "paper.tex" gives "paper.migrategraphics.tex",
/// then "paper.migrategraphics.1.tex", ... A name counts as taken when anything exists there,
/// even a file that cannot be read.
std::string MigrationBackupName(const std::string& documentPath);

/// Asks, then writes text to a new backup beside the document (never replacing a file) and
/// reports it on the console. False when declined, untitled or not written.
bool MigrateGraphics(const std::string& documentPath, const std::string& text,
                     platform::Prompter& prompter, platform::ConsoleSink& console);

}  // namespace quire::wizards

/*
 * Creates each subsystem through its factory and hands it to the application. The list here fixes
 * which subsystems the program contains and the order in which they are added.
 */
#include "app/subsystems.h"

#include "app/ui/quire_app.h"
#include "crash/ui/feedback_ui.h"
#include "editor/ui/editor_subsystem.h"
#include "fonts/ui/fonts_ui.h"
#include "packages/ui/packages_ui.h"
#include "preview/ui/preview_subsystem.h"
#include "projects/ui/new_file_ui.h"
#include "projects/ui/projects_ui.h"
#include "spell/ui/spell_subsystem.h"
#include "typeset/ui/tools_ui.h"
#include "typeset/ui/typeset_subsystem.h"
#include "wizards/ui/command_helper_ui.h"
#include "wizards/ui/graphics_ui.h"
#include "wizards/ui/language_ui.h"
#include "wizards/ui/options_ui.h"
#include "wizards/ui/references_ui.h"

namespace quire::app {

// main calls this before wxEntry, so every subsystem is added before the application's own
// start-up runs.
void AddSubsystems(QuireApp& app) {
    // Each factory's result is passed straight to AddSubsystem, and the calls run in this order
    // from the editor to the feedback subsystem; adding a subsystem to the program means adding a
    // line here.
    app.AddSubsystem(editor::ui::MakeEditorSubsystem());
    app.AddSubsystem(preview::ui::MakePreviewSubsystem());
    app.AddSubsystem(projects::ui::MakeProjectsSubsystem());
    app.AddSubsystem(typeset::ui::MakeTypesetSubsystem());
    app.AddSubsystem(typeset::ui::MakeToolsSubsystem());
    app.AddSubsystem(projects::ui::MakeNewFileSubsystem());
    app.AddSubsystem(spell::ui::MakeSpellSubsystem());
    app.AddSubsystem(packages::ui::MakePackagesSubsystem());
    app.AddSubsystem(wizards::ui::MakeReferencesSubsystem());
    app.AddSubsystem(wizards::ui::MakeGraphicsSubsystem());
    app.AddSubsystem(wizards::ui::MakeOptionsSubsystem());
    app.AddSubsystem(wizards::ui::MakeLanguageSubsystem());
    app.AddSubsystem(fonts::ui::MakeFontsSubsystem());
    app.AddSubsystem(wizards::ui::MakeCommandHelperSubsystem());
    app.AddSubsystem(crash::ui::MakeFeedbackSubsystem());
}

}  // namespace quire::app

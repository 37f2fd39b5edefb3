/*
 * Holds the program-wide editor hooks, the replaceable set of linked-command wizards and the flag
 * for the save-all phase of typesetting, all as statics. The wizard slot is never left empty: when
 * nothing else is set it holds a NoWizards object that only reports in the status bar. Subsystems
 * can layer their wizards by exchanging them for the current set and passing on what they do not
 * handle.
 */
#include "editor/ui/editor_hooks.h"

#include <wx/app.h>
#include <wx/frame.h>

#include "app/ui/main_frame.h"
#include "app/ui/quire_app.h"

namespace quire::editor::ui {

namespace {

// InSaveAllBeforeTypesetting reads this flag; only SaveAllBeforeTypesetting sets and restores it.
bool g_saveAllPhase = false;

// Until the wizards exist a click on a linked command only says so in the status bar.
class NoWizards final : public LinkedCommandWizards {
public:
    void EditGraphic(const GraphicInclusion&) override { Report(); }
    std::optional<std::string> ConfigureClassOrPackage(bool, const std::string&,
                                                       const std::string&) override {
        return Report();
    }
    std::optional<std::string> ChooseReference(const std::string&, const std::string&) override {
        return Report();
    }
    std::optional<std::string> ChooseCitation(const std::string&, const std::string&) override {
        return Report();
    }

private:
    // Writes to field 0 of the main frame's status bar when the app and its frame exist. It yields
    // nullopt in every case, so callers get no result.
    static std::nullopt_t Report() {
        if (auto* app = dynamic_cast<app::QuireApp*>(wxTheApp))
            if (app::MainFrame* frame = app->Frame())
                frame->SetStatusText("No wizard is available for this command.", 0);
        return std::nullopt;
    }
};

// Created on first use. Set and Take put a NoWizards back whenever the slot would be empty, so
// Wizards can dereference it.
std::unique_ptr<LinkedCommandWizards>& WizardSlot() {
    static std::unique_ptr<LinkedCommandWizards> wizards = std::make_unique<NoWizards>();
    return wizards;
}

}  // namespace

EditorHooks& Hooks() {
    static EditorHooks hooks;
    return hooks;
}

void SetLinkedCommandWizards(std::unique_ptr<LinkedCommandWizards> wizards) {
    // A null argument puts NoWizards back instead of leaving the slot empty.
    WizardSlot() = wizards ? std::move(wizards) : std::make_unique<NoWizards>();
}

std::unique_ptr<LinkedCommandWizards> TakeLinkedCommandWizards() {
    std::unique_ptr<LinkedCommandWizards> taken = std::move(WizardSlot());
    WizardSlot() = std::make_unique<NoWizards>();
    return taken;
}

std::unique_ptr<LinkedCommandWizards> ExchangeLinkedCommandWizards(
    std::unique_ptr<LinkedCommandWizards> wizards) {
    // Taking first means the old set is handed back whole, even when it is NoWizards.
    std::unique_ptr<LinkedCommandWizards> previous = TakeLinkedCommandWizards();
    SetLinkedCommandWizards(std::move(wizards));
    return previous;
}

LinkedCommandWizards& Wizards() {
    return *WizardSlot();
}

// Keeps the flag as it was, so nested objects restore the outer state; the flag returns to false
// only when the outermost one is destroyed.
SaveAllBeforeTypesetting::SaveAllBeforeTypesetting() : m_saved(g_saveAllPhase) {
    g_saveAllPhase = true;
}

SaveAllBeforeTypesetting::~SaveAllBeforeTypesetting() {
    g_saveAllPhase = m_saved;
}

bool InSaveAllBeforeTypesetting() {
    return g_saveAllPhase;
}

}  // namespace quire::editor::ui

#pragma once
// Recovery copies of the modified editor documents: a timer copies each modified
// document into the recovery folder, a save or close drops its copy, and the start
// after a crash or a killed session offers the copies that were left.

class wxDocument;

namespace quire::app {
class QuireApp;
}

namespace quire::editor::ui {

/// Starts copying modified documents (once the main frame exists). The interval is a
/// minute; QUIRE_RECOVERY_SECONDS sets another one.
void StartRecovery(app::QuireApp& app);
/// Reports damaged copies of an earlier session and offers the others back: Yes opens each
/// as a modified document holding its text, No discards them.
void OfferRecoveredDocuments(app::QuireApp& app);
/// The document was saved or is going away: its copy is no longer needed.
void ForgetRecoveryCopy(wxDocument* doc);
/// The normal end of the program: removes the copies of this session and stops.
void StopRecovery();

}  // namespace quire::editor::ui

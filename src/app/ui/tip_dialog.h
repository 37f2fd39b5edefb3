#pragma once
// Tip of the Day.

namespace quire::app {
class QuireApp;
/// Shows the dialog modally (reports a missing or unreadable tips file instead).
void ShowTipDialog(QuireApp& app);
}  // namespace quire::app

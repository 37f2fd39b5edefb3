#pragma once
// Tip of the Day: tips are the lines of "tips.txt" that do not begin with a
// blank, a tab, a line feed or ";". The position of the next tip is kept in
// the settings together with the file's modification time.

#include <string>

namespace quire::app {

class Profile;

inline constexpr const char* kTipsMissing = "Tips file does not exist in the prescribed directory";
inline constexpr const char* kTipsUnreadable = "Trouble reading the tips file";

struct TipResult {
    bool ok = false;
    std::string tip;
    std::string error;  // one of the two messages above when !ok
};

/// Reads the next tip from file, starting at `Tip`/`FilePos` (restarted at 0
/// when the file's time differs from `Tip`/`TimeStamp`), and stores the
/// position after it.
TipResult NextTip(const std::string& file, Profile& profile);

}  // namespace quire::app

/*
 * Decides when to remind the user about updates and builds the addresses used by the update page
 * and the update program. UpdateReminder reads and rewrites the LastUpdate stamp in the profile.
 * The address helpers all start from UpdateBase, so the environment override and the trimming of
 * trailing slashes apply to each of them.
 */
#include "app/core/updates.h"

#include <cstdlib>

#include "app/core/profile.h"

namespace quire::app {

std::optional<std::string> UpdateReminder(Profile& profile, int64_t now) {
    // A missing stamp reads as 0, and a stamp of 0 selects the first-use wording below.
    int64_t last = profile.GetInt("Settings", "LastUpdate", 0);
    if (now - last < kUpdateInterval)
        return std::nullopt;
    // The stamp is renewed before the NetAccess check, so a user without Internet access is also
    // left alone for another interval.
    profile.PutInt("Settings", "LastUpdate", int(now));
    if (!profile.GetInt("Settings", "NetAccess", 1))
        return std::nullopt;
    std::string text =
        last == 0 ? "We recommend that you check for updates upon first using our product.\n\n"
                  : "It has been four weeks since you last checked for updates.\n\n";
    text +=
        "Quire is constantly improving - fixes and features may have been added.\n\n"
        "Would you like to see if any updates have been posted?\n\n"
        "You may manually check for updates at any time from the Help Menu.";
    return text;
}

std::string UpdateBase() {
    const char* own = std::getenv("QUIRE_UPDATE_BASE");
    std::string base = own && *own ? own : "https://updates.quire-tex.org";
    // Trailing slashes are dropped so that each path appended below starts with exactly one slash;
    // a base ending in "/" or "//" loses all of them.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string UpdatePage() {
    return UpdateBase() + "/update_v6.html";
}

std::string UpdaterArguments(const std::string& channel) {
    // An empty channel becomes "release", giving base + "/update/6/release/".
    return "--url " + UpdateBase() + "/update/6/" + (channel.empty() ? "release" : channel) + "/";
}

std::string OfflineUpdateText() {
    return "Updating Quire\n\nSince you are working offline, visit\n" + UpdatePage() +
           ",\ndownload the latest standalone updater\nand run it on your offline system.";
}

}  // namespace quire::app

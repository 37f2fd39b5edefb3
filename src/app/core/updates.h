#pragma once
// The update reminder and the command line of the update program.

#include <cstdint>
#include <optional>
#include <string>

namespace quire::app {

class Profile;

/// Four weeks in seconds.
inline constexpr int64_t kUpdateInterval = 2419200;

/// Checks `Settings`/`LastUpdate`; when four weeks have passed it is set to
/// now and, with Internet access allowed, the question to ask is returned.
std::optional<std::string> UpdateReminder(Profile& profile, int64_t now);

/// The base address of the update server (QUIRE_UPDATE_BASE overrides it).
std::string UpdateBase();
/// The page that explains manual updates.
std::string UpdatePage();
/// The arguments of the update program: "--url" and base + "/update/6/" + channel + "/".
std::string UpdaterArguments(const std::string& channel);
/// The text shown instead of opening the update page while working offline.
std::string OfflineUpdateText();

}  // namespace quire::app

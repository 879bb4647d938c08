// Where the player's files live on a Linux desktop: game.ini (beside the program, else in the user's
// configuration folder), the player's own settings (settings.ini in the user's configuration folder,
// never game.ini) and the save folder of a game whose folder cannot be written.
#pragma once

#include <string>

namespace vobe {

// game.ini to read: beside the program when there, else the user's (player path; it may not exist).
std::string GameIniToRead(const std::string& exeFolder);
// game.ini to write: where it was found; when it is nowhere, beside the program if that folder can be
// written, else the user's configuration folder (made when missing).
std::string GameIniToWrite(const std::string& exeFolder);

// The folder for save.dat (player path with a trailing '\') of a game in the given real folder: the
// folder itself when it can be written, else its folder under the user's data folder (made).
std::string SaveFolderFor(const std::string& gameRealFolder);

// The player's own settings (settings.ini; player path): the scale filter, and [Desktop] Wallpaper,
// the consent to let a game change the desktop's wallpaper (off unless the user writes 1).
std::string PlayerSettingsPath();

// The player's own settings.
struct TPlayerSettings {
    bool SmoothScaling = false; // --scale-filter linear
};
TPlayerSettings LoadPlayerSettings();
// False when the file cannot be written.
bool StorePlayerSettings(const TPlayerSettings& settings);

} // namespace vobe

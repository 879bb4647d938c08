/*
 * Chooses where the player's files go. Reading and writing game.ini both prefer the copy beside
 * the program and then the user's copy. When neither exists, reading still returns the path beside
 * the program. Writing falls back to the user's configuration folder only when the program's
 * folder cannot be written. Settings live in settings.ini alone, and ScaleFilter is stored as
 * "linear" or "nearest".
 */
#include "shell/player_files.h"

#include "platform/file.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/user_dirs.h"

namespace vobe {

namespace {

std::string UserGameIni() {
    return PlayerPath(UserConfigFolder() + "/game.ini");
}

std::string SettingsIni() {
    return PlayerPath(UserConfigFolder() + "/settings.ini");
}

} // namespace

std::string GameIniToRead(const std::string& exeFolder) {
    const std::string beside = exeFolder + "game.ini";
    if (FileExists(beside)) return beside;
    const std::string user = UserGameIni();
    return FileExists(user) ? user : beside;
}

std::string GameIniToWrite(const std::string& exeFolder) {
    const std::string beside = exeFolder + "game.ini";
    if (FileExists(beside)) return beside;
    const std::string user = UserGameIni();
    if (FileExists(user)) return user;
    // The writable test runs on the real path of the program's folder. The file itself goes at the
    // given path.
    if (FolderWritable(RealPath(exeFolder))) return beside;
    // The user's folder is made before its path is returned, so a later write has a folder to land
    // in.
    MakeUserFolder(UserConfigFolder());
    return user;
}

std::string SaveFolderFor(const std::string& gameRealFolder) {
    if (FolderWritable(gameRealFolder)) return IncludeTrailingBackslash(PlayerPath(gameRealFolder));
    const std::string data = GameDataFolder(gameRealFolder);
    MakeUserFolder(data);
    return IncludeTrailingBackslash(PlayerPath(data));
}

std::string PlayerSettingsPath() {
    return SettingsIni();
}

TPlayerSettings LoadPlayerSettings() {
    TPlayerSettings s;
    const std::string path = SettingsIni();
    if (!FileExists(path)) return s;
    TIniFile ini(path);
    // Anything other than "linear" reads as false, including a missing key or an odd value.
    s.SmoothScaling = ini.ReadString("View", "ScaleFilter", "nearest") == "linear";
    return s;
}

bool StorePlayerSettings(const TPlayerSettings& settings) {
    // False comes back before the ini file is opened when the configuration folder cannot be made.
    if (!MakeUserFolder(UserConfigFolder())) return false;
    TIniFile ini(SettingsIni());
    return ini.WriteString("View", "ScaleFilter", settings.SmoothScaling ? "linear" : "nearest");
}

} // namespace vobe

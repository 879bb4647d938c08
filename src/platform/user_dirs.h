// The user's own folders on a Linux desktop (real paths, without a trailing '/'): where the player keeps
// its settings, the saves of games whose folder cannot be written, and the pictures F12 takes.
#pragma once

#include <string>

namespace vobe {

// $XDG_CONFIG_HOME/vobeplayer (default ~/.config/vobeplayer).
std::string UserConfigFolder();
// The desktop's pictures folder (XDG_PICTURES_DIR of user-dirs.dirs, else ~/Pictures).
std::string UserPicturesFolder();
// Makes the folder and its parents (mode 0700 for new ones); true when it exists afterwards.
bool MakeUserFolder(const std::string& realPath);
// True when a file can be created in the folder (it is tried, then removed).
bool FolderWritable(const std::string& realPath);
// The folder under the data folder (UserDataFolder of paths.h) that keeps the saves of a game folder that
// cannot be written: the folder's own name, a '-' and 8 hexadecimal digits of a hash of its full path, so
// that two games of the same name never share saves.
std::string GameDataFolder(const std::string& gameRealFolder);

// The local date and time as "YYYY-MM-DD HH-MM-SS" (for file names).
std::string LocalTimeStamp();

} // namespace vobe

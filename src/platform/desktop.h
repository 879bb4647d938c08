// The desktop around the player: handing a web address to the user's browser, and the wallpaper.
#pragma once

#include <string>

namespace vobe {

// Starts `xdg-open` on an http or https address (Shift-JIS, turned into UTF-8) without waiting for it;
// any other address, and every address in a headless run, is refused. True when it was started.
bool OpenWebAddress(const std::string& sjisUrl);

// Sets the picture file (a player path) as the desktop's wallpaper, style 0 centred, 1 tiled, 2
// stretched, through the desktop's settings tool: only with the player's consent
// (AllowDesktopWallpaper) and a display. True when the desktop took it.
bool SetDesktopWallpaper(const std::string& playerPath, int32_t style);

} // namespace vobe

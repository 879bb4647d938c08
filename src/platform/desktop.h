// The desktop around the player: handing a web address to the user's browser.
#pragma once

#include <string>

namespace vobe {

// Starts `xdg-open` on an http or https address (Shift-JIS, turned into UTF-8) without waiting for it;
// any other address, and every address in a headless run, is refused. True when it was started.
bool OpenWebAddress(const std::string& sjisUrl);

} // namespace vobe

// The player's own words in the user's language: its texts are written in Japanese (the system's own)
// and looked up in a gettext message catalogue (.mo, compiled from po/en.po by msgfmt) when the user's
// locale names another language. Texts a game supplies never pass through here, and neither does a
// headless run.
#pragma once

#include <string>
#include <string_view>

namespace vobe {

// The language the user's environment asks for, gettext's way: the first of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG that is set ("" when none, or "C"/"POSIX").
std::string UserLanguage();
// True when that language is one the player translates into (anything but Japanese, "C" and unset).
bool WantsTranslation(const std::string& language);

// Reads a catalogue (real path); false, and no catalogue, when it is missing or damaged.
bool LoadMessageCatalog(const std::string& moRealPath);
// Reads a catalogue from its bytes (tests).
bool LoadMessageCatalogBytes(std::string_view bytes);
void UnloadMessageCatalog();

// The translation of a UTF-8 text, or the text itself.
std::string Tr(std::string_view utf8);

} // namespace vobe

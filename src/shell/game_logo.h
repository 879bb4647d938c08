// The start-up logo: the film of the logo archive the program carries (resource MADEWITH of type DATA),
// played by a cinema component centred on the front base before the game. A click or Space or Enter
// removes it; a click on the film's label (the link) opens the logo's web address instead.
#pragma once

#include <cstdint>
#include <string>

#include "framework/vobe_object.h"
#include "shell/game_services.h"

namespace vobe {

class TVobeCinema;

class TGameLogo : public IGameLogo {
public:
    // The film and the link's pointer inside the logo archive.
    static const std::string FilmName;   // "MadeWithNorbaneLogo\QKロゴ.vcm"
    static const std::string CursorName; // "MadeWithNorbaneLogo\Hand.cur"
    // Where the link leads; empty: the link is not followed.
    static const std::string WebAddress;

    // The program carries a logo archive.
    static bool Available();

    ~TGameLogo() override;
    bool Step(IGameScene& scene) override;

private:
    bool FStarted = false;
    int32_t FArchive = -1;
    TObjectLink<TVobeCinema> FCinema;
};

} // namespace vobe

// How the game's client area reaches a window of any size: a band of rows at the top (the tool bar's
// dock) is shown as it is, and the panel (the game picture) is scaled into the rest with its aspect
// kept, by whole multiples where they fit (sharp pixels), centred between bars. Pointer positions are
// mapped back to the client area exactly.
#pragma once

#include <cstdint>

#include "core/containers.h"

namespace vobe {

struct TViewLayout {
    int32_t RealWidth = 0, RealHeight = 0; // the window's drawable size
    TRect Panel;                           // the panel in client coordinates
    int32_t Band = 0;                      // rows at the top shown unscaled (0 in full screen)
    bool Smooth = false;                   // fill the space (smooth filter) instead of whole multiples

    // Where the panel is shown, in real pixels.
    TRect ViewRect() const;
    // A real position in client coordinates: inside the band unchanged, elsewhere through the panel's
    // scale (positions on the bars fall outside the panel).
    void RealToClient(int32_t rx, int32_t ry, int32_t& cx, int32_t& cy) const;
    // The real pixel at the middle of a client pixel's scaled area (moving the pointer there).
    void ClientToReal(int32_t cx, int32_t cy, int32_t& rx, int32_t& ry) const;
};

} // namespace vobe

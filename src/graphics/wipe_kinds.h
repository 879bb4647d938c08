// What the transition kinds share inside the graphics layer: the locked view of a surface, the
// nearest-pixel stretch, rounding, and the factory of the mask kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/wipe.h"

namespace vobe {

// A surface's pixels for one step (null Bits when it holds none).
struct TWipeView {
    uint8_t* Bits = nullptr;
    int32_t Pitch = 0, Width = 0, Height = 0, BitCount = 0, Bpp = 0;
    explicit TWipeView(TCustomDIBX* s);
    uint8_t* Row(int32_t y) const { return Bits + static_cast<ptrdiff_t>(y) * Pitch; }
};

// The three surfaces hold pixels of one format the row kernels know, the pictures cover the target.
bool WipeSurfacesFit(const TWipeView& d, const TWipeView& o, const TWipeView& n);
// Nearest-pixel stretch of the source rectangle over the destination rectangle (see wipe.h).
void WipeStretch(const TWipeView& d, TRect dr, const TWipeView& s, TRect sr);
// round(), half to even.
int32_t RoundHalfEven(double v);

// The mask kinds (2-5, 8-11, 19, 31, 34-38); p0 and p1 receive the defaults. Null for other kinds.
std::unique_ptr<TCustomWipe> CreateMaskWipe(int32_t kind, TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n,
                                            int32_t& p0, int32_t& p1);

} // namespace vobe

// The pointer's pictures as the window shows them: one frame for a still cursor; an animated one shows
// its frames by steps, each for its time, in a loop. The window draws them at the game picture's scale,
// so a cursor keeps its size against the game when the window is scaled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vobe {

struct TCursorFrame {
    std::vector<uint32_t> Pixels; // 0xAARRGGBB, rows top-down
    int32_t Width = 0, Height = 0;
    int32_t HotX = 0, HotY = 0;
};

// One step of an animation: which frame, for how long.
struct TCursorStep {
    int32_t Frame = 0;
    int32_t DurationMs = 0;
};

// The frame at `scale` (1.0 = as stored) by nearest neighbour, the hot spot moved with it; every side is
// at least one pixel.
TCursorFrame ScaleCursorFrame(const TCursorFrame& frame, double scale);

// The step shown `ms` milliseconds after the animation started, looping; 0 for one step or none.
size_t CursorStepAt(const std::vector<TCursorStep>& steps, int64_t ms);

} // namespace vobe

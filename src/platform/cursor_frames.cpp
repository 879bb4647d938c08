/*
 * Scales cursor pictures by nearest neighbour and picks the animation step for an elapsed time.
 * For unusable arguments, both return the input frame or step 0 instead of failing.
 */
#include "platform/cursor_frames.h"

#include <algorithm>
#include <cmath>

namespace vobe {

TCursorFrame ScaleCursorFrame(const TCursorFrame& frame, double scale) {
    // A non-positive or NaN scale, or a pixel count that disagrees with the size, returns the
    // frame unscaled.
    if (!(scale > 0) || frame.Width < 1 || frame.Height < 1 ||
        frame.Pixels.size() != static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height))
        return frame;
    TCursorFrame out;
    out.Width = std::max(1, static_cast<int32_t>(std::lround(frame.Width * scale)));
    out.Height = std::max(1, static_cast<int32_t>(std::lround(frame.Height * scale)));
    // The hot spot is truncated and kept inside the new frame: at scale 0.5, 31 becomes 15.
    out.HotX = std::min(out.Width - 1, static_cast<int32_t>(frame.HotX * scale));
    out.HotY = std::min(out.Height - 1, static_cast<int32_t>(frame.HotY * scale));
    out.Pixels.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height));
    for (int32_t y = 0; y < out.Height; ++y) {
        // The source row is y × H / outH in 64 bits; scaling 32 rows to 16 picks source rows 0, 2,
        // 4 and so on.
        const int64_t sy = std::min<int64_t>(frame.Height - 1, int64_t{y} * frame.Height / out.Height);
        for (int32_t x = 0; x < out.Width; ++x) {
            const int64_t sx = std::min<int64_t>(frame.Width - 1, int64_t{x} * frame.Width / out.Width);
            out.Pixels[static_cast<size_t>(y) * out.Width + x] = frame.Pixels[sy * frame.Width + sx];
        }
    }
    return out;
}

size_t CursorStepAt(const std::vector<TCursorStep>& steps, int64_t ms) {
    if (steps.size() < 2 || ms < 0) return 0;
    int64_t loop = 0;
    // Durations below 1 count as 1 ms, so the modulo never divides by 0. Example: durations 100,
    // 0, 50 give a loop of 151; ms 160 → 9 → step 0; ms 100 → step 1.
    for (const TCursorStep& step : steps) loop += std::max(1, step.DurationMs);
    ms %= loop;
    for (size_t i = 0; i < steps.size(); ++i) {
        const int64_t d = std::max(1, steps[i].DurationMs);
        if (ms < d) return i;
        ms -= d;
    }
    return 0;
}

} // namespace vobe

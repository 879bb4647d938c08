// Process-wide values that every layer reads. The shell owns and writes them; they are declared at
// the bottom of the layering so that components, timers and mixers can read the frame clock without
// reaching upward.
#pragma once

#include <cstdint>

namespace vobe {

// Quit flag: while set, the frame loop and the interpreter do nothing.
extern bool Terminating;

// Sum of all frame deltas, in milliseconds. Waits, timers, motions, reveals and mixers count in it.
extern int32_t GameClock;
// Milliseconds between the starts of the last two frames.
extern int32_t FrameDelta;
// Target frame period of the pacing sleep; particle components also step by it.
constexpr int32_t FrameWait = 16;
// Incremented once per frame after the scene update.
extern int32_t FrameCount;

// The state of the system's random-number generator. The window sets it from the clock at start-up
// (to 0 in deterministic runs, so that they repeat exactly).
extern uint32_t RandSeed;
// The system's generator over RandSeed: RandSeed := RandSeed x 134775813 + 1 (mod 2^32), then
// (RandSeed x range) >> 32, a value in 0 .. range - 1 (0 when range <= 0).
int32_t RandomInt(int32_t range);

// Sound settings from game.ini.
extern bool UseDirectSound;
extern int32_t DelayTime;
// The player's consent to a game setting the desktop wallpaper (settings.ini [Desktop] Wallpaper); off
// unless the player turns it on.
extern bool AllowDesktopWallpaper;

} // namespace vobe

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
// The next number of that generator, uniform in 0 .. range - 1 (0 for a range below 1): the state
// steps by state * 134775813 + 1 and scales into the range by its high bits.
int32_t SystemRandom(int32_t range);

// Sound settings from game.ini.
extern bool UseDirectSound;
extern int32_t DelayTime;
// The player's consent to a game setting the desktop wallpaper (game.ini [Desktop] Wallpaper); off
// unless the player turns it on.
extern bool AllowDesktopWallpaper;

} // namespace vobe

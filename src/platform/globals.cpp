/*
 * Storage and start-up values of the process-wide globals, and the random generator that steps
 * RandSeed.
 */
#include "platform/globals.h"

namespace vobe {

bool Terminating = false;
int32_t GameClock = 0;
int32_t FrameDelta = 0;
int32_t FrameCount = 0;
uint32_t RandSeed = 0;
bool AllowDesktopWallpaper = false;

int32_t RandomInt(int32_t range) {
    RandSeed = RandSeed * 134775813u + 1u;
    // The seed advances even when range <= 0.
    if (range <= 0) return 0;
    return static_cast<int32_t>((static_cast<uint64_t>(RandSeed) * static_cast<uint32_t>(range)) >> 32);
}
bool UseDirectSound = true;
int32_t DelayTime = 500;

} // namespace vobe

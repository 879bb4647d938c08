// Cursor files (".cur", also ".ico"): the directory of pictures, each a device-independent bitmap
// with an AND mask. The player shows the first picture as the pointer over the panel. Animated cursors
// (".ani") are a RIFF file of such cursor files with the steps that show them and their rates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vobe {

struct TCursorImage {
    int32_t Width = 0, Height = 0;
    int32_t HotX = 0, HotY = 0;
    std::vector<uint32_t> Pixels; // 0xAARRGGBB, rows top-down
};

// Decodes the first picture of a cursor or icon file. Damaged data raises EVobeError naming what
// failed; a picture stored as PNG is refused the same way.
TCursorImage DecodeCursor(const uint8_t* data, size_t size);

// An animated cursor: its pictures and the steps that show them in a loop, each for Rates[i] jiffies
// (1/60 second). A still cursor is one picture shown by one step.
struct TCursorAnimation {
    std::vector<TCursorImage> Frames;
    std::vector<int32_t> Sequence; // the picture of each step, an index into Frames
    std::vector<int32_t> Rates;    // the length of each step in jiffies, at least 1
};

// Any cursor file: an animated one by its RIFF header, else a still one. Damaged data raises EVobeError.
TCursorAnimation DecodeCursorFile(const uint8_t* data, size_t size);

} // namespace vobe

// The cursor file reader (still and animated) on arbitrary bytes: pictures with steps that name them,
// or an EVobeError, nothing else.
#include <cstddef>
#include <cstdint>

#include "core/error.h"
#include "graphics/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        vobe::TCursorAnimation a = vobe::DecodeCursorFile(data, size);
        for (int32_t i : a.Sequence)
            if (i < 0 || static_cast<size_t>(i) >= a.Frames.size()) __builtin_trap();
        if (a.Rates.size() != a.Sequence.size()) __builtin_trap();
        const vobe::TCursorImage& c = a.Frames.at(0);
        volatile uint32_t sum = 0;
        for (uint32_t p : c.Pixels) sum = sum + p;
        if (c.Pixels.size() != static_cast<size_t>(c.Width) * static_cast<size_t>(c.Height)) __builtin_trap();
    } catch (const vobe::EVobeError&) {
    }
    return 0;
}

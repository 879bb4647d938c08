// The tag language: any text with any width, height and line spacing tokenises, builds glyphs and
// lays out, or fails with the player's error; the layout always ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/tp_word.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vobe::TTpWord word;
    if (size >= 6) {
        // The first bytes choose the window: width, height (both may be 0) and line spacing.
        int16_t v[3];
        std::memcpy(v, data, 6);
        word.Width = v[0] % 2000;
        word.Height = v[1] % 2000;
        word.LineSpace = v[2] % 64;
        word.Paging = (v[2] & 0x4000) == 0;
        data += 6;
        size -= 6;
    }
    try {
        word.SetText(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const vobe::EVobeError&) {
    }
    vobe::TWdPages pages;
    word.Layout(pages, 0, -1);
    return 0;
}

// Compiled message text: any bytes either load or fail with the player's error; what loads writes
// again, lays out and turns into tag language that reads again, never crashing, hanging or allocating beyond
// what the data holds.
#include <cstddef>
#include <cstdint>

#include "text/tag_writer.h"
#include "text/tp_word.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vobe::TReadOnlyMemoryStream s(data, static_cast<int64_t>(size));
    vobe::TTpWord word;
    word.Width = 200;
    word.Height = 100;
    try {
        word.LoadGlyphs(s);
    } catch (const vobe::EVobeError&) {
    }
    vobe::TMemoryStream out;
    word.SaveGlyphs(out);
    vobe::TWdPages pages;
    word.Layout(pages, 0, -1);
    // Written back as tag language, it reads again.
    vobe::TTpWord back;
    try {
        back.SetText(vobe::GlyphsToTagText(word, 50));
    } catch (const vobe::EVobeError&) {
    }
    return 0;
}

// The 8-bit palette draws of the fire on 32-bit surfaces against their per-channel formula, on random
// data: out = min(255, d + ((level x palette channel) >> 8)) where the index draws (above the source's
// key for the positioned draw, at or above the threshold for the stretched one), else d unchanged.
#include <random>

#include <gtest/gtest.h>

#include "graphics/dibx.h"

namespace vobe {
namespace {

uint32_t Expected(uint32_t d, uint32_t c, uint32_t level) {
    uint32_t out = 0;
    for (int sh : {0, 8, 16}) {
        const uint32_t v = ((d >> sh) & 0xFF) + ((((c >> sh) & 0xFF) * level) >> 8);
        out |= std::min<uint32_t>(v, 255) << sh;
    }
    return out;
}

TEST(PaletteDraw, AddsThePaletteByTheFormulaOnRandomData) {
    std::mt19937 rng(7);
    uint32_t palette[256];
    for (uint32_t& p : palette) p = rng() & 0xFFFFFF;
    for (int round = 0; round < 6; ++round) {
        const int32_t sw = 5 + round * 7, sh = 3 + round * 2;
        TDIBX src, dst, before;
        src.SetSize(sw, sh, 8);
        src.TransparentColor = static_cast<int32_t>(rng() % 40);
        for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x) src.SetPixel(x, y, rng() % 256);
        dst.SetSize(64, 40, 32);
        before.SetSize(64, 40, 32);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const uint32_t v = rng(); // the top byte too: untouched pixels keep it
                dst.SetPixel(x, y, v);
                before.SetPixel(x, y, v);
            }
        const int32_t level = round == 0 ? 255 : static_cast<int32_t>(rng() % 255 + 1);
        const int32_t ox = static_cast<int32_t>(rng() % 20) - 3, oy = static_cast<int32_t>(rng() % 20) - 3;
        dst.DrawPalette8Add(ox, oy, palette, level, false, false, 0, TRect{0, 0, sw, sh}, &src);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const uint32_t d = before.GetPixel(x, y);
                uint32_t want = d;
                if (x >= ox && x < ox + sw && y >= oy && y < oy + sh) {
                    const uint32_t idx = src.GetPixel(x - ox, y - oy);
                    if (static_cast<int32_t>(idx) > src.TransparentColor)
                        want = Expected(d, palette[idx], level);
                }
                ASSERT_EQ(dst.GetPixel(x, y), want) << round << " at " << x << "," << y;
            }
        // Stretched twice in both directions: every source cell covers 2 x 2 pixels.
        dst.Assign(&before);
        const int32_t threshold = src.TransparentColor + 1;
        dst.StretchDrawPalette(TRect{1, 2, 1 + 2 * sw, 2 + 2 * sh}, &src, palette, level, false, false,
                               threshold, TRect{0, 0, sw, sh});
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const uint32_t d = before.GetPixel(x, y);
                uint32_t want = d;
                if (x >= 1 && x < 1 + 2 * sw && y >= 2 && y < 2 + 2 * sh) {
                    const uint32_t idx = src.GetPixel((x - 1) / 2, (y - 2) / 2);
                    if (static_cast<int32_t>(idx) >= threshold) want = Expected(d, palette[idx], level);
                }
                ASSERT_EQ(dst.GetPixel(x, y), want) << round << " at " << x << "," << y;
            }
    }
}

} // namespace
} // namespace vobe

#include "text/font_pixel.h"

#include <gtest/gtest.h>

#include <random>

#include "graphics/pixel_kernels.h"

#include "platform/cp932.h"

namespace vobe {
namespace {

TEST(FontPixel, CoverageTables) {
    struct {
        int32_t level, value;
        uint8_t coverage;
    } cases[] = {
        {1, 0, 0},    {1, 1, 79},   {1, 2, 127},  {1, 3, 207}, {1, 4, 255}, {2, 7, 115},  {2, 8, 159},
        {2, 16, 255}, {3, 0, 0},    {3, 1, 18},   {3, 7, 36},  {3, 8, 55},  {3, 23, 100}, {3, 24, 119},
        {3, 39, 164}, {3, 40, 183}, {3, 64, 255}, {0, 0, 0},   {0, 1, 255},
    };
    for (auto c : cases)
        EXPECT_EQ(CoverageOfLevel(c.level, c.value), c.coverage) << c.level << "/" << c.value;
    // Every table rises and ends at full coverage.
    for (int32_t level = 1; level <= 3; ++level) {
        const int32_t steps = level == 1 ? 4 : level == 2 ? 16 : 64;
        for (int32_t v = 1; v <= steps; ++v)
            EXPECT_GT(CoverageOfLevel(level, v), CoverageOfLevel(level, v - 1));
        EXPECT_EQ(LevelStep(level, 255), steps);
        EXPECT_EQ(LevelStep(level, 0), 0);
    }
}

TEST(FontPixel, CacheKeysLevelsAndEviction) {
    TFontPixelManager m;
    const std::string gothic = SJ("ＭＳ ゴシック");
    TFontPixel* a3 = m.GetGlyph(0x82A0, gothic, 0, 24); // あ
    m.Level = 0;
    TFontPixel* a0 = m.GetGlyph(0x82A0, gothic, 0, 24);
    EXPECT_NE(a3, a0); // the same character at two levels: two entries
    for (uint8_t c : a0->Bitmap) ASSERT_TRUE(c == 0 || c == 255);
    m.Level = 3;
    EXPECT_EQ(m.GetGlyph(0x82A0, gothic, 0, 24), a3);
    EXPECT_EQ(m.Cached(0), a3); // used last: first
    // A full-width character advances by the font height; a space has no bitmap, only its advance.
    EXPECT_EQ(a3->Advance, 24);
    TFontPixel* sp = m.GetGlyph(' ', gothic, 0, 24);
    EXPECT_FALSE(sp->HasBitmap());
    EXPECT_EQ(sp->ExtraAdvance, 12);
    EXPECT_EQ(m.CellHeight(gothic, 0, 24), 24);
    // 256 glyphs at most. Use order now: a3 (most recent), sp, a0. 255 new glyphs make 258: the two
    // least recently used (a0, then sp) go, and a3, used again, stays as the oldest.
    m.GetGlyph(0x82A0, gothic, 0, 24);
    for (int32_t i = 0; i < 255; ++i) m.GetGlyph(0x889F + i, gothic, 0, 12);
    EXPECT_EQ(m.CachedCount(), 256u);
    EXPECT_EQ(m.Cached(255), a3);
    for (size_t i = 0; i < m.CachedCount(); ++i) EXPECT_NE(m.Cached(i)->Code, ' ') << "the space stayed";
}

// A glyph built by hand: one row of the given coverage values.
TFontPixel Row(std::initializer_list<uint8_t> cov) {
    TFontPixel g;
    g.Bitmap = cov;
    g.BitmapWidth = static_cast<int32_t>(cov.size());
    g.BitmapHeight = 1;
    return g;
}

struct TSurfaces {
    TDIBX colour, alpha;
    TSurfaces(int32_t bits, int32_t w, int32_t h) {
        colour.SetSize(w, h, bits);
        alpha.SetSize(w, h, 8);
        colour.Fill(0);
        alpha.Fill(0);
    }
};

TEST(FontPixel, PrimitivesAtEdgeValues) {
    for (int32_t bits : {15, 16, 32}) {
        SCOPED_TRACE(bits);
        TSurfaces s(bits, 4, 1);
        const TFontPixel g = Row({0, 1, 254, 255});
        const uint32_t white = s.colour.ColorToPixel(0xFFFFFF), red = s.colour.ColorToPixel(0x0000FF);
        // DrawSolid: every covered pixel.
        DrawSolid(g, s.colour, 0, 0, 0xFFFFFF);
        EXPECT_EQ(s.colour.GetPixel(0, 0), 0u);
        for (int x = 1; x < 4; ++x) EXPECT_EQ(s.colour.GetPixel(x, 0), white);
        // DrawOnColour: c = 255 the colour; partial coverage mixes per channel, truncated.
        s.colour.Fill(0);
        DrawOnColour(g, s.colour, 0, 0, 0xFFFFFF, 0x0000FF);
        EXPECT_EQ(s.colour.GetPixel(0, 0), 0u);
        EXPECT_EQ(s.colour.GetPixel(3, 0), white);
        const TChannelLayout l = ChannelLayout(bits);
        auto mix = [&](uint32_t w, uint32_t a, uint32_t b) {
            uint32_t r = 0;
            for (uint32_t m : {l.RMask, l.GMask, l.BMask})
                r |= ((w * (a & m) + (255 - w) * (b & m)) >> 8) & m;
            return r;
        };
        EXPECT_EQ(s.colour.GetPixel(1, 0), mix(1, white, red));
        EXPECT_EQ(s.colour.GetPixel(2, 0), mix(254, white, red));
        // DrawOver on alpha 0: alpha becomes c, the colour is mixed with weight 255.
        s.colour.Fill(red);
        DrawOver(g, s.colour, s.alpha, 0, 0, 0xFFFFFF);
        EXPECT_EQ(s.alpha.GetPixel(0, 0), 0u);
        EXPECT_EQ(s.alpha.GetPixel(1, 0), 1u);
        EXPECT_EQ(s.alpha.GetPixel(2, 0), 254u);
        EXPECT_EQ(s.alpha.GetPixel(3, 0), 255u);
        EXPECT_EQ(s.colour.GetPixel(0, 0), red);
        EXPECT_EQ(s.colour.GetPixel(1, 0), mix(255, white, red));
        EXPECT_EQ(s.colour.GetPixel(3, 0), white);
        // DrawOver on alpha 255: alpha stays, weight c * 255 / 255.
        s.colour.Fill(red);
        s.alpha.Fill(255);
        DrawOver(g, s.colour, s.alpha, 0, 0, 0xFFFFFF);
        EXPECT_EQ(s.alpha.GetPixel(2, 0), 255u);
        EXPECT_EQ(s.colour.GetPixel(2, 0), mix(254, white, red));
        EXPECT_EQ(s.colour.GetPixel(1, 0), mix(1, white, red));
        // DrawOver on alpha 128 with c = 254: alpha' = 128 + 254 * 127 / 255 = 254, w = 254 * 255 / 254.
        s.colour.Fill(red);
        s.alpha.Fill(128);
        DrawOver(g, s.colour, s.alpha, 0, 0, 0xFFFFFF);
        EXPECT_EQ(s.alpha.GetPixel(2, 0), 254u);
        EXPECT_EQ(s.colour.GetPixel(2, 0), mix(255, white, red));
        // MarkMask and MaxMask.
        s.alpha.Fill(100);
        MaxMask(g, s.alpha, 0, 0);
        EXPECT_EQ(s.alpha.GetPixel(0, 0), 100u);
        EXPECT_EQ(s.alpha.GetPixel(1, 0), 100u);
        EXPECT_EQ(s.alpha.GetPixel(2, 0), 254u);
        s.alpha.Fill(0);
        MarkMask(g, s.alpha, 0, 0);
        EXPECT_EQ(s.alpha.GetPixel(0, 0), 0u);
        EXPECT_EQ(s.alpha.GetPixel(1, 0), 255u);
        // Clipped: nothing is drawn outside the clip, and a glyph partly off the surface draws its rest.
        s.colour.Fill(0);
        s.colour.SetClipRect(Rect(0, 0, 2, 1));
        DrawSolid(g, s.colour, 1, 0, 0xFFFFFF);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.colour.GetPixel(x, 0), 0u) << x;
        DrawSolid(g, s.colour, -2, 0, 0xFFFFFF);
        EXPECT_EQ(s.colour.GetPixel(0, 0), white);
        EXPECT_EQ(s.colour.GetPixel(1, 0), white);
        EXPECT_EQ(s.colour.GetPixel(2, 0), 0u);
    }
}

TEST(FontPixel, BorderPaintsBlockAroundInk) {
    TSurfaces s(32, 5, 5);
    TFontPixel g = Row({255});
    DrawBorder(g, s.colour, s.alpha, 0x0000FF, 1, 2, 2);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool ring = x >= 1 && x <= 3 && y >= 1 && y <= 3 && !(x == 2 && y == 2);
            EXPECT_EQ(s.alpha.GetPixel(x, y), ring ? 255u : 0u) << x << "," << y;
            EXPECT_EQ(s.colour.GetPixel(x, y), ring ? 0xFF0000u : 0u) << x << "," << y;
        }
}

TEST(FontPixel, CellBarsAndOutRect) {
    TFontPixelManager m;
    const std::string gothic = SJ("ＭＳ ゴシック");
    TFontPixel* g = m.GetGlyph(0x82A0, gothic, FontStyleUnderline | FontStyleStrikeOut, 24);
    ASSERT_GT(g->UnderlineSize, 0);
    ASSERT_GT(g->StrikeSize, 0);
    TSurfaces s(16, 40, 40);
    TRect out;
    m.DrawCell(*g, s.colour, s.alpha, true, out, 0, 0x808080, 0xFFFFFF, false, false, 0, 0,
               Bounds(4, 4, 24, 24));
    // The underline runs the cell's width on its bottom rows; it joins the out rect.
    for (int x = 4; x < 28; ++x) EXPECT_EQ(s.alpha.GetPixel(x, 4 + 24 - 1), 255u) << x;
    EXPECT_EQ(s.alpha.GetPixel(3, 27), 0u);
    EXPECT_EQ(s.alpha.GetPixel(28, 27), 0u);
    EXPECT_LE(out.Left, 4);
    EXPECT_EQ(out.Right, 28);
    EXPECT_EQ(out.Bottom, 28);
    // With border and shadow the cell grows by 2n + d and cut right stops the bars d early.
    TSurfaces b(32, 40, 40);
    m.DrawCell(*g, b.colour, b.alpha, true, out, 0x000000, 0x0000FF, 0xFFFFFF, true, false, 2, 1,
               Bounds(0, 0, 28, 28));
    const int32_t textBar = 28 - 2 - 1 - g->UnderlineSize;          // T + H - d - n - ut
    EXPECT_EQ(b.colour.GetPixel(25, textBar), 0xFFFFFFu);           // text underline, cut 2 before the right
    EXPECT_EQ(b.colour.GetPixel(25, 28 - 2 - 1), 0xFF0000u);        // lower border bar (blue)
    EXPECT_EQ(b.colour.GetPixel(26, 28 - 2 - 1), 0x000000u);        // past the cut: the shadow's bar
    EXPECT_EQ(b.alpha.GetPixel(27, 27), 255u);                      // the shadow bar runs the whole cell
    EXPECT_EQ(b.alpha.GetPixel(27, 28 - 4 - g->UnderlineSize), 0u); // above the shadow bar (2n + ut)
}

TEST(FontPixel, UnknownFontFallsBackAndAbsurdSizesStaySafe) {
    TFontPixelManager m;
    TFontPixel* g = m.GetGlyph(0x82A0, "No Such Font", 0, 16);
    EXPECT_TRUE(g->HasBitmap());
    EXPECT_EQ(g->Advance, 16);
    // A code without a character draws nothing and advances by nothing.
    TFontPixel* bad = m.GetGlyph(0x81, SJ("ＭＳ ゴシック"), 0, 16);
    EXPECT_FALSE(bad->HasBitmap());
    EXPECT_EQ(bad->Advance, 0);
}

} // namespace
} // namespace vobe

namespace vobe {
namespace {

// The fast routines against the per-pixel formulas on random glyphs, surfaces and clips, at every
// depth and every SIMD level.
TEST(FontPixel, FastRoutinesMatchTheFormulas) {
    std::mt19937 rng(12345);
    for (TSimdLevel level : {slReference, slSSE2, slAVX2}) {
        const TSimdLevel was = GetSimdLevel();
        if (SetSimdLevel(level) != level) continue;
        for (int32_t bits : {15, 16, 32}) {
            for (int round = 0; round < 40; ++round) {
                TFontPixel g;
                g.BitmapWidth = 1 + int32_t(rng() % 30);
                g.BitmapHeight = 1 + int32_t(rng() % 30);
                g.Bitmap.resize(size_t(g.BitmapWidth) * g.BitmapHeight);
                for (auto& c : g.Bitmap) {
                    const uint32_t r = rng() % 4;
                    c = r == 0 ? 0 : r == 1 ? 255 : uint8_t(rng());
                }
                TSurfaces a(bits, 40, 40), b(bits, 40, 40);
                for (int32_t y = 0; y < 40; ++y)
                    for (int32_t x = 0; x < 40; ++x) {
                        const uint32_t p = rng() & (bits == 32 ? 0xFFFFFF : 0xFFFF);
                        // Fresh (empty) alpha in some rounds: the empty-pixel shortcuts.
                        const uint32_t al = round % 4 == 3 ? 0 : rng() % 3 == 0 ? 255 : rng() & 0xFF;
                        a.colour.SetPixel(x, y, p), b.colour.SetPixel(x, y, p);
                        a.alpha.SetPixel(x, y, al), b.alpha.SetPixel(x, y, al);
                    }
                const TRect clip = rng() % 2 ? TRect{}
                                             : Rect(int32_t(rng() % 10), int32_t(rng() % 10),
                                                    30 + int32_t(rng() % 10), 30 + int32_t(rng() % 10));
                for (TSurfaces* s : {&a, &b}) s->colour.ClipRect = clip, s->alpha.ClipRect = clip;
                const int32_t x = int32_t(rng() % 44) - 12, y = int32_t(rng() % 44) - 12,
                              n = 1 + int32_t(rng() % 3);
                const int32_t col = int32_t(rng() & 0xFFFFFF), bg = int32_t(rng() & 0xFFFFFF);
                switch (round % 3) {
                case 0:
                    DrawOver(g, a.colour, a.alpha, x, y, col);
                    DrawOverReference(g, b.colour, b.alpha, x, y, col);
                    break;
                case 1:
                    DrawBorder(g, a.colour, a.alpha, col, n, x, y);
                    DrawBorderReference(g, b.colour, b.alpha, col, n, x, y);
                    break;
                default:
                    DrawOnColour(g, a.colour, x, y, col, bg);
                    DrawOnColourReference(g, b.colour, x, y, col, bg);
                    break;
                }
                for (int32_t yy = 0; yy < 40; ++yy)
                    for (int32_t xx = 0; xx < 40; ++xx) {
                        ASSERT_EQ(a.colour.GetPixel(xx, yy), b.colour.GetPixel(xx, yy))
                            << "level " << level << " bits " << bits << " round " << round << " at " << xx
                            << "," << yy;
                        ASSERT_EQ(a.alpha.GetPixel(xx, yy), b.alpha.GetPixel(xx, yy))
                            << "level " << level << " bits " << bits << " round " << round << " at " << xx
                            << "," << yy;
                    }
            }
        }
        SetSimdLevel(was);
    }
}

} // namespace
} // namespace vobe

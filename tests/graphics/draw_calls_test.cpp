// Every drawing call of a surface reaches the pixel routine it names with its own arguments, and a wave
// surface without offsets passes each call on unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graphics/pixel_ops.h"
#include "graphics_test_util.h"

namespace vobe {
namespace {

using test::MakeSurface;
using test::Pixels;

// Builds the view a pixel routine draws through from the surface's own fields: the pointer
// returned by Lock(0, 0), its pitch, width, height and bit count. The test then reads the result
// back from that same surface, so the view must reach the memory the surface shows.
TPixelView ViewOf(TCustomDIBX& s) {
    TPixelView v;
    v.Bits = s.Lock(0, 0);
    v.Pitch = s.Pitch();
    v.Width = s.Width();
    v.Height = s.Height();
    v.BitCount = s.BitCount();
    return v;
}

// Gives the transparent key a routine takes: the surface's TransparentColor when it is zero or
// more, else -1. With TSources, Src yields 0x00FF00FF, Src8 yields 7 and Src4 yields 3.
int64_t KeyOf(const TCustomDIBX& s) {
    return s.TransparentColor >= 0 ? s.TransparentColor : -1;
}

// Writes rng() & mask into every pixel, row by row. The mask keeps each value within the bit
// depth: 0xFF for 8 bits, 0xF for 4 bits and 1 for 1 bit.
void RandomBits(TCustomDIBX& s, std::mt19937& rng, uint32_t mask) {
    for (int32_t y = 0; y < s.Height(); ++y)
        for (int32_t x = 0; x < s.Width(); ++x) s.SetPixel(x, y, rng() & mask);
}

// Random arguments, uneven so that a swapped pair shows.
struct TArgs {
    // Several pairs are passed in Y-before-X order by the calls below, so uneven random values
    // make a swapped pair change the picture.
    int32_t X, Y, Level, Angle, PivotX, PivotY, ZoomX, ZoomY, OriginX, OriginY, GapX, GapY, Sub, Threshold;
    bool FlipV, FlipH, Transparent;
    // Src is a sub-rectangle of the 16x12 sources. Dest is in destination coordinates and may
    // start off the 40x30 surface or be empty.
    TRect Src, Dest;
    uint32_t Value;
    std::array<uint32_t, 3> Colours;
    // All 256 entries are filled, though the 4-bit palette calls tell their routine to use only
    // 16.
    uint32_t Palette[256];
};

// in(lo, hi) is inclusive: in(-10, 40) takes rng() % 51, giving 0..50, then adds -10. The draws
// happen in a fixed order, so one seed always gives the same sequence of argument sets.
TArgs RandomArgs(std::mt19937& rng) {
    auto in = [&](int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(rng() % (hi - lo + 1)); };
    TArgs a{};
    a.X = in(-10, 40);
    a.Y = in(-10, 30);
    a.Level = in(0, 511);
    a.Angle = in(0, 255);
    a.PivotX = in(-4, 12);
    a.PivotY = in(-4, 12);
    a.ZoomX = in(40, 600);
    a.ZoomY = in(40, 600);
    a.OriginX = in(-20, 20);
    a.OriginY = in(-20, 20);
    a.GapX = in(-2, 9);
    a.GapY = in(-2, 9);
    a.Sub = in(1, 3);
    a.Threshold = in(0, 255);
    a.FlipV = rng() & 1;
    a.FlipH = rng() & 1;
    a.Transparent = rng() & 1;
    // Right is drawn from l..16 and bottom from t..12, so Src never inverts but may be empty. For
    // example, l = 6 with right 6 gives zero width, and the right edge can reach the source width
    // of 16.
    const int32_t l = in(0, 6), t = in(0, 5);
    a.Src = TRect{l, t, in(l, 16), in(t, 12)};
    const int32_t dl = in(-8, 30), dt = in(-8, 20);
    // Dest is 0..30 wide and 0..25 high from a corner at -8..30, -8..20, so it can lie partly or
    // wholly outside the destination.
    a.Dest = TRect{dl, dt, dl + in(0, 30), dt + in(0, 25)};
    // Colours are masked to 24 bits.
    a.Value = rng() & 0xFFFFFF;
    for (uint32_t& c : a.Colours) c = rng() & 0xFFFFFF;
    for (uint32_t& p : a.Palette) p = rng() & 0xFFFFFF;
    return a;
}

// One set of sources is built once and shared by every case and iteration: a 32-bit colour image,
// an 8-bit mask, and 8-, 4- and 1-bit indexed images, all 16x12.
struct TSources {
    std::unique_ptr<TDIBX> Src = MakeSurface(16, 12, 32), Mask = MakeSurface(16, 12, 8),
                           Src8 = MakeSurface(16, 12, 8), Src4 = MakeSurface(16, 12, 4),
                           Src1 = MakeSurface(16, 12, 1);
    explicit TSources(std::mt19937& rng) {
        test::Randomize(*Src, rng, {0x00FF00FF, 0x123456});
        // The key is one of the values handed to Randomize, so the keyed calls get a non-negative
        // key from KeyOf.
        Src->TransparentColor = 0x00FF00FF;
        test::RandomMask(*Mask, rng);
        RandomBits(*Src8, rng, 0xFF);
        // Index keys stay inside each depth's range: 7 of 0..255 and 3 of 0..15. Src1 gets no key
        // here, and only the glyph call reads it.
        Src8->TransparentColor = 7;
        RandomBits(*Src4, rng, 0xF);
        Src4->TransparentColor = 3;
        RandomBits(*Src1, rng, 1);
    }
};

// One call through the surface and the same through the pixel routine.
struct TCallCase {
    const char* Name;
    // Draws through the surface method, which takes source surfaces and does its own clipping.
    std::function<void(TCustomDIBX& d, const TArgs& a, TSources& s)> Call;
    // Draws through the px routine, given views, an explicit clip rectangle and, where needed, the
    // source's key.
    std::function<void(const TPixelView& d, const TRect& clip, const TArgs& a, TSources& s)> Routine;
};

// Each pair must pass the same arguments in the same order as the surface method, including its
// Y-before-X pairs (PivotY, PivotX; OriginY, OriginX; ZoomY, ZoomX). Otherwise the two results
// differ.
std::vector<TCallCase> CallCases() {
    using V = const TPixelView&;
    using A = const TArgs&;
    // Copied into the routine lambdas by [=]; it converts a source surface into a view at call
    // time.
    auto view = [](TDIBX& s) { return ViewOf(s); };
    return {
        {"FillRect", [](TCustomDIBX& d, A a, TSources&) { d.FillRect(a.Dest, a.Value); },
         [](V d, const TRect& c, A a, TSources&) { px::FillRect(d, c, a.Dest, a.Value); }},
        {"FillRectAlpha", [](TCustomDIBX& d, A a, TSources&) { d.FillRectAlpha(a.Dest, a.Value, a.Level); },
         [](V d, const TRect& c, A a, TSources&) { px::FillRectAlpha(d, c, a.Dest, a.Value, a.Level); }},
        {"FillRectAdd", [](TCustomDIBX& d, A a, TSources&) { d.FillRectAdd(a.Dest, a.Value); },
         [](V d, const TRect& c, A a, TSources&) { px::FillRectAdd(d, c, a.Dest, a.Value); }},
        {"FillRectSub", [](TCustomDIBX& d, A a, TSources&) { d.FillRectSub(a.Dest, a.Value); },
         [](V d, const TRect& c, A a, TSources&) { px::FillRectSub(d, c, a.Dest, a.Value); }},
        {"Draw",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.Draw(a.X, a.Y, a.FlipV, a.FlipH, a.Transparent, a.Src, s.Src.get());
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             // The surface call hands over Src itself, so the routine is given that surface's key
             // explicitly.
             px::Draw(d, c, a.X, a.Y, a.FlipV, a.FlipH, a.Transparent, a.Src, view(*s.Src), KeyOf(*s.Src));
         }},
        {"DrawMask",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.DrawMask(a.X, a.Y, s.Mask.get(), a.FlipV, a.FlipH, a.Src, s.Src.get());
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             px::DrawMask(d, c, a.X, a.Y, view(*s.Mask), a.FlipV, a.FlipH, a.Src, view(*s.Src));
         }},
        {"DrawAlpha",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.DrawAlpha(a.X, a.Y, a.Level, a.FlipV, a.FlipH, a.Transparent, a.Src, s.Src.get());
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             px::DrawAlpha(d, c, a.X, a.Y, a.Level, a.FlipV, a.FlipH, a.Transparent, a.Src, view(*s.Src),
                           KeyOf(*s.Src));
         }},
        {"DrawMaskAlpha",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.DrawMaskAlpha(a.X, a.Y, a.Level, s.Mask.get(), a.FlipV, a.FlipH, a.Src, s.Src.get());
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             px::DrawMaskAlpha(d, c, a.X, a.Y, a.Level, view(*s.Mask), a.FlipV, a.FlipH, a.Src, view(*s.Src));
         }},
        {"DrawAdd",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.DrawAdd(a.X, a.Y, a.Level, a.FlipV, a.FlipH, a.Src, s.Src.get());
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             px::DrawAdd(d, c, a.X, a.Y, a.Level, a.FlipV, a.FlipH, a.Src, view(*s.Src), KeyOf(*s.Src));
         }},
        {"DrawMaskAdd",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.DrawMaskAdd(a.X, a.Y, a.Level, s.Mask.get(), a.FlipV, a.FlipH, a.Src, s.Src.get());
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             px::DrawMaskAdd(d, c, a.X, a.Y, a.Level, view(*s.Mask), a.FlipV, a.FlipH, a.Src, view(*s.Src));
         }},
        {"FillMask",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.FillMask(a.X, a.Y, a.Level, a.Value, a.FlipV, a.FlipH, a.Src, s.Mask.get());
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             px::FillMask(d, c, a.X, a.Y, a.Level, a.Value, a.FlipV, a.FlipH, a.Src, view(*s.Mask));
         }},
        {"DrawRotate",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.DrawRotate(a.X, a.Y, a.Level, a.FlipV, a.FlipH, a.Transparent, a.Angle, a.PivotY, a.PivotX,
                          a.Src, s.Src.get(), a.ZoomY, a.ZoomX);
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             // A plain rotation is DrawRotate with a null mask pointer.
             px::DrawRotate(d, c, a.X, a.Y, a.Level, a.FlipV, a.FlipH, a.Transparent, a.Angle, a.PivotY,
                            a.PivotX, a.Src, view(*s.Src), KeyOf(*s.Src), a.ZoomY, a.ZoomX, nullptr);
         }},
        {"DrawRotateMask",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.DrawRotateMask(a.X, a.Y, a.Level, a.FlipV, a.FlipH, s.Mask.get(), a.Angle, a.PivotY, a.PivotX,
                              a.Src, s.Src.get(), a.ZoomY, a.ZoomX);
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             // m is a named local because DrawRotate receives its address, and the view must live
             // until the call returns.
             const TPixelView m = view(*s.Mask);
             // The mask form of DrawRotate turns transparency off and passes key -1; the mask view
             // alone decides what is drawn.
             px::DrawRotate(d, c, a.X, a.Y, a.Level, a.FlipV, a.FlipH, false, a.Angle, a.PivotY, a.PivotX,
                            a.Src, view(*s.Src), -1, a.ZoomY, a.ZoomX, &m);
         }},
        {"StretchDrawAlpha",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.StretchDrawAlpha(a.Dest, s.Src.get(), a.Level, a.FlipV, a.FlipH, a.Transparent, a.Src);
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             // All four stretch calls share one routine, chosen by the px::sk selector. The
             // non-mask kinds pass a null mask and the source's key.
             px::StretchDraw(px::skAlpha, d, c, a.Dest, view(*s.Src), a.Level, nullptr, a.FlipV, a.FlipH,
                             a.Transparent, a.Src, KeyOf(*s.Src));
         }},
        {"StretchDrawMaskAlpha",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.StretchDrawMaskAlpha(a.Dest, s.Src.get(), a.Level, s.Mask.get(), a.FlipV, a.FlipH, a.Src);
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             const TPixelView m = view(*s.Mask);
             // As with rotation, the mask kinds pass false for transparency and -1 for the key.
             px::StretchDraw(px::skMaskAlpha, d, c, a.Dest, view(*s.Src), a.Level, &m, a.FlipV, a.FlipH,
                             false, a.Src, -1);
         }},
        {"StretchDrawAdd",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.StretchDrawAdd(a.Dest, s.Src.get(), a.Level, a.FlipV, a.FlipH, a.Transparent, a.Src);
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             px::StretchDraw(px::skAdd, d, c, a.Dest, view(*s.Src), a.Level, nullptr, a.FlipV, a.FlipH,
                             a.Transparent, a.Src, KeyOf(*s.Src));
         }},
        {"StretchDrawMaskAdd",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.StretchDrawMaskAdd(a.Dest, s.Src.get(), a.Level, s.Mask.get(), a.FlipV, a.FlipH, a.Src);
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             const TPixelView m = view(*s.Mask);
             px::StretchDraw(px::skMaskAdd, d, c, a.Dest, view(*s.Src), a.Level, &m, a.FlipV, a.FlipH, false,
                             a.Src, -1);
         }},
        {"DrawGlyph",
         [](TCustomDIBX& d, A a, TSources& s) {
             // Glyphs read the 1-bit source with one colour, Value.
             d.DrawGlyph(a.X, a.Y, a.Sub, a.Level, a.FlipV, a.FlipH, a.Value, a.Src, s.Src1.get());
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             px::DrawGlyph(d, c, a.X, a.Y, a.Sub, a.Level, a.FlipV, a.FlipH, a.Value, a.Src, view(*s.Src1));
         }},
        {"DrawGlyph3",
         [](TCustomDIBX& d, A a, TSources& s) {
             // DrawGlyph3 reads the 4-bit source and colours it from the three Colours.
             d.DrawGlyph3(a.X, a.Y, a.Sub, a.Level, a.FlipV, a.FlipH, a.Colours, a.Src, s.Src4.get());
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             px::DrawGlyph3(d, c, a.X, a.Y, a.Sub, a.Level, a.FlipV, a.FlipH, a.Colours, a.Src,
                            view(*s.Src4));
         }},
        {"DrawPalette4",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.DrawPalette4(a.X, a.Y, a.Palette, a.Level, a.FlipV, a.FlipH, a.Threshold, a.Src, s.Src4.get());
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             // The routine also gets the palette length: 16 entries for the 4-bit source, and 256
             // for the 8-bit calls below.
             px::DrawPalette4(d, c, a.X, a.Y, a.Palette, 16, a.Level, a.FlipV, a.FlipH, a.Src, view(*s.Src4),
                              KeyOf(*s.Src4));
         }},
        {"DrawPalette8Add",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.DrawPalette8Add(a.X, a.Y, a.Palette, a.Level, a.FlipV, a.FlipH, a.Threshold, a.Src,
                               s.Src8.get());
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             px::DrawPalette8Add(d, c, a.X, a.Y, a.Palette, 256, a.Level, a.FlipV, a.FlipH, a.Src,
                                 view(*s.Src8), KeyOf(*s.Src8));
         }},
        {"StretchDrawPalette",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.StretchDrawPalette(a.Dest, s.Src8.get(), a.Palette, a.Level, a.FlipV, a.FlipH, a.Threshold,
                                  a.Src);
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             // Unlike the two calls above, this routine also receives Threshold.
             px::StretchDrawPalette(d, c, a.Dest, view(*s.Src8), a.Palette, 256, a.Level, a.FlipV, a.FlipH,
                                    a.Threshold, a.Src);
         }},
        {"TileZoom",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.TileZoom(a.Dest, a.ZoomX, a.Level, a.FlipV, a.FlipH, a.Transparent, a.OriginY, a.OriginX,
                        s.Src.get(), a.ZoomY);
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             // Tiling without a mask passes nullptr as the last argument and the source's key.
             px::TileZoom(d, c, a.Dest, a.ZoomX, a.Level, a.FlipV, a.FlipH, a.Transparent, a.OriginY,
                          a.OriginX, view(*s.Src), KeyOf(*s.Src), a.ZoomY, nullptr);
         }},
        {"TileZoomMask",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.TileZoomMask(a.Dest, a.ZoomX, a.Level, s.Mask.get(), a.FlipV, a.FlipH, a.OriginY, a.OriginX,
                            s.Src.get(), a.ZoomY);
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             const TPixelView m = view(*s.Mask);
             // The mask form again turns transparency off, passes key -1 and hands over the mask
             // view's address.
             px::TileZoom(d, c, a.Dest, a.ZoomX, a.Level, a.FlipV, a.FlipH, false, a.OriginY, a.OriginX,
                          view(*s.Src), -1, a.ZoomY, &m);
         }},
        {"TileFill",
         [](TCustomDIBX& d, A a, TSources& s) {
             d.TileFill(a.Dest, s.Src.get(), a.FlipV, a.FlipH, a.OriginY, a.OriginX);
         },
         [=](V d, const TRect& c, A a, TSources& s) {
             // TileFill takes no key and no level.
             px::TileFill(d, c, a.Dest, view(*s.Src), a.FlipV, a.FlipH, a.OriginY, a.OriginX);
         }},
    };
}

TEST(DrawCalls, EachCallIsItsPixelRoutineAndPassesThroughAWaveUnchanged) {
    // A fixed seed makes every case and iteration reproducible. The trace names the case and the
    // iteration that failed.
    std::mt19937 rng(20261213);
    TSources s(rng);
    for (const TCallCase& c : CallCases()) {
        // Each call is checked with 24 independent argument sets, all drawn from the same running
        // generator.
        for (int i = 0; i < 24; ++i) {
            SCOPED_TRACE(std::string(c.Name) + " #" + std::to_string(i));
            const TArgs a = RandomArgs(rng);
            // A random 32-bit background means pixels a call must not touch are compared too.
            auto base = MakeSurface(40, 30, 32);
            test::Randomize(*base, rng, {});
            // The clip's left is 0..9, top 0..7, right 30..40 and bottom 22..30. For example,
            // right = 40 reaches the surface's full width.
            const TRect clip{static_cast<int32_t>(rng() % 10), static_cast<int32_t>(rng() % 8),
                             30 + static_cast<int32_t>(rng() % 11), 22 + static_cast<int32_t>(rng() % 9)};
            auto direct = MakeSurface(40, 30, 32), routine = MakeSurface(40, 30, 32),
                 waved = MakeSurface(40, 30, 32);
            // All three targets start as identical copies of base with the same clip, so any
            // difference comes from the drawing alone.
            for (TDIBX* d : {direct.get(), routine.get(), waved.get()}) {
                d->Assign(base.get());
                d->AddClip(clip);
            }
            c.Call(*direct, a, s);
            // The routine is handed the surface's clip cut to its bounds, the area the direct call
            // is expected to keep to.
            c.Routine(ViewOf(*routine), IntersectRect(routine->GetClipRect(), routine->BoundsRect()), a, s);
            // Whole pixel buffers are compared, not just the drawn area.
            EXPECT_TRUE(Pixels(*direct) == Pixels(*routine));

            // The wave wraps waved and is sized to the 40x30 surface with a last argument of 0.
            // Under the header's rule, it must forward each call to waved unchanged.
            TDIBXWave wave(waved.get());
            wave.SetSize(40, 30, 0);
            // The same Call lambda is used because it takes any TCustomDIBX. Matching direct shows
            // the wave altered nothing.
            c.Call(wave, a, s);
            EXPECT_TRUE(Pixels(*direct) == Pixels(*waved));
        }
    }
}

} // namespace
} // namespace vobe

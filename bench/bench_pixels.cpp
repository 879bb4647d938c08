// The hot pixel operations on an 800 x 600 surface at 16 and 32 bits, beside memcpy of the same bytes
// and pixman's nearest equivalent doing the same work: BM_X/bits is ours, BM_pixman_X_OP/bits the
// reference (scripts/bench-report pairs them by these names). Rates are in pixels per second.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/dibx.h"
#include "graphics/pixel_kernels.h"
#include "graphics/pixel_ops.h"

namespace {

using namespace vobe;

// Each benchmark draws over the whole W × H surface unless it sets its own item count, so Done
// turns iterations into pixels per second: 100 iterations give 48,000,000 items.
constexpr int32_t W = 800, H = 600;
// TileW is the side of the square tile surface; BackW × BackH is the area the tiled-backdrop pair
// covers, and those two benchmarks count that area instead of W × H.
constexpr int32_t TileW = 32, BackW = 640, BackH = 480;

// Builds the surfaces one benchmark reads and writes, at the depth taken from st.range(0) (16 or
// 32). It is made before the timed loop, so its filling is never measured, and the fixed seed
// gives the same pixels on every run.
struct TScene {
    std::unique_ptr<TDIBX> dst, src, mask, tile;
    explicit TScene(int32_t bits) {
        dst = std::make_unique<TDIBX>();
        src = std::make_unique<TDIBX>();
        mask = std::make_unique<TDIBX>();
        tile = std::make_unique<TDIBX>();
        dst->SetSize(W, H, bits);
        src->SetSize(W, H, bits);
        mask->SetSize(W, H, 8);
        tile->SetSize(TileW, TileW, bits);
        std::mt19937 rng(7);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                // A fresh random value for each pixel's colour; keyed pixels draw it too but then
                // ignore it.
                const uint32_t r = rng();
                // A picture with a transparent surround, as sprites have.
                const bool key = (x / 40 + y / 40) % 3 == 0;
                // Keyed pixels get 0, the transparent colour set below; all others have their low
                // bit forced on, so a random value that masks to 0 becomes 1 and no visible pixel
                // is mistaken for the key.
                src->SetPixel(x, y, key ? 0 : (r & (bits == 32 ? 0xFFFFFF : 0xFFFF)) | 1);
                // The destination starts as random noise in the same depth's range; unlike src it
                // may hold 0, since it is never a keyed source.
                dst->SetPixel(x, y, rng() & (bits == 32 ? 0xFFFFFF : 0xFFFF));
                // The 8-bit mask is 0 under the keyed blocks and 255 elsewhere, except every
                // seventh column, which takes a random level so the masked kernels also meet
                // partial coverage.
                mask->SetPixel(x, y, key ? 0 : (x % 7 == 0 ? rng() & 0xFF : 255));
            }
        // Makes the zero pixels written above transparent for the keyed copy; src's other pixels
        // can never be 0.
        src->TransparentColor = 0;
        // The tile is filled from src's top-left 32 × 32 pixels through GetPixel and SetPixel, so
        // it has the scene's depth and pixel values.
        for (int32_t y = 0; y < TileW; ++y)
            for (int32_t x = 0; x < TileW; ++x) tile->SetPixel(x, y, src->GetPixel(x, y));
    }
};

// The full surface as a rectangle; the stretch source {100, 100, 500, 400} being called a 400 ×
// 300 part shows the last two values are right and bottom, not width and height.
const TRect All{0, 0, W, H};

// Item count for the benchmarks that touch every pixel of the screen once per iteration.
void Done(benchmark::State& st) {
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * W * H);
}

// Each benchmark builds its scene outside the timed loop and calls ClobberMemory after each draw,
// so the compiler cannot drop or merge the writes to the destination.
void BM_Fill(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // A raw pixel value written as is at either depth.
        s.dst->FillRect(All, 0x1234);
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_Copy(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // The destination is fully overwritten each pass, so every iteration does the same work.
        s.dst->Draw(0, 0, false, false, false, All, s.src.get());
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_KeyedCopy(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // The same call as BM_Copy with only the third flag set, which the benchmark pairs with a
        // keyed copy; about a third of src is the key colour.
        s.dst->Draw(0, 0, false, false, true, All, s.src.get());
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_AlphaBlend(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // The destination is not reset between iterations, so each pass blends at level 128 over
        // the result of the one before.
        s.dst->DrawAlpha(0, 0, 128, false, false, false, All, s.src.get());
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_AddBlend(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        s.dst->DrawAdd(0, 0, 200, false, false, All, s.src.get());
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_MaskAlphaBlend(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // Global level 200 combined with the per-pixel mask; the pixman counterpart gets that
        // product baked into one a8 image.
        s.dst->DrawMaskAlpha(0, 0, 200, s.mask.get(), false, false, All, s.src.get());
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_DrawMask(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        s.dst->DrawMask(0, 0, s.mask.get(), false, false, All, s.src.get());
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_FillRectAlpha(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // Colour 0x4321 at level 128 over the whole screen; the pixman counterpart fills with a
        // colour of its own, so only the rates, not the pixels, compare.
        s.dst->FillRectAlpha(All, 0x4321, 128);
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_MaskAddBlend(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        s.dst->DrawMaskAdd(0, 0, 200, s.mask.get(), false, false, All, s.src.get());
        benchmark::ClobberMemory();
    }
    Done(st);
}
// The stretch at blend 255 (the images' own path) and at 128: a 400 x 300 part doubled to the screen.
void BM_Stretch255(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // Source {100, 100, 500, 400} is 400 × 300 and the target is 800 × 600, so each source
        // pixel is drawn twice across and twice down.
        s.dst->StretchDrawAlpha(All, s.src.get(), 255, false, false, false, TRect{100, 100, 500, 400});
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_Stretch128(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        s.dst->StretchDrawAlpha(All, s.src.get(), 128, false, false, false, TRect{100, 100, 500, 400});
        benchmark::ClobberMemory();
    }
    Done(st);
}
// A quarter-size picture at 30 degrees and double size, opaque: the box covers most of the screen.
constexpr int32_t RotAngle = 21, RotZoom = 512;
// The top-left 400 × 300 of src, the picture turned and zoomed by both the rotate benchmarks.
const TRect RotSrc{0, 0, 400, 300};
// The screen area the turned picture covers, clipped to the screen; the rotate pair count their
// items by this box, since the rest of the screen is not drawn.
TRect RotBox() {
    return IntersectRect(
        px::RotatedBounds(400, 300, 200, 150, false, false, W, H, RotZoom, RotZoom, RotSrc, RotAngle), All);
}
void BM_RotateZoom(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        s.dst->DrawRotate(400, 300, 255, false, false, false, RotAngle, 150, 200, RotSrc, s.src.get(),
                          RotZoom, RotZoom);
        benchmark::ClobberMemory();
    }
    // Items are the box's pixels, not W × H, so the rate compares fairly with the pixman version,
    // which composites only the box.
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * RotBox().Width() * RotBox().Height());
}

// The demo's backdrop: a 32 x 32 masked picture repeated unzoomed over 640 x 480.
void BM_TileZoomMask256(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // Zoom 256 is one to one, as the 384 of BM_TileZoom is 1.5 times, and level 255 is opaque;
        // only the 640 × 480 backdrop area is drawn.
        s.dst->TileZoomMask(TRect{0, 0, BackW, BackH}, 256, 255, s.mask.get(), false, false, 0, 0,
                            s.tile.get(), 256);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * BackW * BackH);
}

// Text: glyph cells of 4 x 4 one-bit samples in one colour, and of 2 x 2 two-bit samples (body, edge,
// shadow) in three, over the whole surface.
struct TGlyphs {
    // Its own scene supplies the destination; the sample surfaces and coverage arrays are built
    // once, before timing.
    TScene s;
    TDIBX bits1, bits4;
    std::vector<uint8_t> cover[3]; // the coverage of each colour, 0..255
    explicit TGlyphs(int32_t bits) : s(bits) {
        // Four one-bit samples per screen pixel each way: 3200 × 2400 samples for an 800 × 600
        // screen.
        bits1.SetSize(W * 4, H * 4, 1);
        // Two four-bit samples per screen pixel each way: 1600 × 1200.
        bits4.SetSize(W * 2, H * 2, 4);
        std::mt19937 rng(3);
        for (int c = 0; c < 3; ++c) cover[c].assign(static_cast<size_t>(W) * H, 0);
        // Counts the ink samples of each screen pixel's 4 × 4 cell, from 0 to 16.
        std::vector<int> inked(static_cast<size_t>(W) * H, 0);
        // Strokes: ink in runs, so that cells are empty, full or partly covered as in real text.
        for (int32_t y = 0; y < H * 4; ++y)
            for (int32_t x = 0; x < W * 4; ++x) {
                // A pattern of diagonal runs broken by the x × y term; at (0, 0) it gives 0, so
                // that sample is ink. Ink is stored as 0 and background as 1.
                const bool ink = ((x / 3 + y / 5 + (x * y) / 97) % 4) == 0;
                bits1.SetPixel(x, y, ink ? 0 : 1);
                if (ink) ++inked[static_cast<size_t>(y / 4) * W + x / 4];
            }
        for (size_t i = 0; i < inked.size(); ++i)
            cover[0][i] = static_cast<uint8_t>(std::min(255, inked[i] * 16));
        for (int c = 1; c < 3; ++c) cover[c].assign(static_cast<size_t>(W) * H, 0);
        std::vector<int> sums[3];
        for (auto& v : sums) v.assign(static_cast<size_t>(W) * H, 0);
        for (int32_t y = 0; y < H * 2; ++y)
            for (int32_t x = 0; x < W * 2; ++x) {
                // Each sample is 0 (empty) or a colour number 1 to 3 picked at random, with every
                // fifth diagonal band left empty.
                uint32_t v = ((x / 2 + y / 3) % 5 == 0) ? 0 : 1 + (rng() % 3);
                // A second, coarser pattern clears a third of the blocks, leaving whole cells
                // empty as between letters.
                if ((x / 7 + y / 5) % 3 == 0) v = 0;
                bits4.SetPixel(x, y, v);
                // Each sample adds 64 to its colour's sum for the cell, so a cell whose four
                // samples are all colour 1 reaches 256, clipped to 255 below.
                if (v) sums[v - 1][static_cast<size_t>(y / 2) * W + x / 2] += 64;
            }
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < sums[c].size(); ++i)
                cover[c][i] = static_cast<uint8_t>(std::min(255, sums[c][i]));
    }
};
void BM_Glyph(benchmark::State& st) {
    TGlyphs g(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // The 4 matches bits1's four samples per pixel each way, and the source rectangle spans
        // all of bits1, so the output is exactly W × H pixels as Done counts.
        g.s.dst->DrawGlyph(0, 0, 4, 255, false, false, 0xFFFF, TRect{0, 0, W * 4, H * 4}, &g.bits1);
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_Glyph3(benchmark::State& st) {
    TGlyphs g(static_cast<int32_t>(st.range(0)));
    // Three raw pixel values, one for each of the sample values 1 to 3.
    const std::array<uint32_t, 3> colours = {0xFFFF, 0x1234, 0x0000};
    for (auto _ : st) {
        // Here the factor is 2, matching bits4's two samples per pixel each way.
        g.s.dst->DrawGlyph3(0, 0, 2, 255, false, false, colours, TRect{0, 0, W * 2, H * 2}, &g.bits4);
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_TileDraw(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // Draws from the 64 × 64 top-left part of src at level 128 over the whole screen.
        s.dst->TileDrawAlpha(All, 0, 13, 17, 128, false, TRect{0, 0, 64, 64}, s.src.get(), 0);
        benchmark::ClobberMemory();
    }
    Done(st);
}

void BM_TileZoom(benchmark::State& st) {
    TScene s(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // The whole picture repeated at 1.5 times its size, half transparent.
        s.dst->TileZoom(All, 384, 128, false, false, false, 13, 17, s.src.get(), 384);
        benchmark::ClobberMemory();
    }
    Done(st);
}

// ---- the same work in plain memcpy and in pixman ----------------------------------------------------

void BM_memcpy(benchmark::State& st) {
    // The same bytes one depth's screen holds: 960,000 at 16 bits, 1,920,000 at 32; Done still
    // counts pixels, so the rate reads against the pixel kernels directly.
    const size_t bytes = static_cast<size_t>(W) * H * (st.range(0) / 8);
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
    Done(st);
}

// Wraps the scene's own surfaces as pixman images over the same memory, so both libraries draw
// into identical pixels. s is declared first and so destroyed last, after the destructor has
// released the images that point into it.
struct TPixman {
    TScene s;
    pixman_image_t *dst, *src, *srcAlpha, *mask;
    explicit TPixman(int32_t bits) : s(bits) {
        // The pixman format matching each depth's pixel layout: 8-bit red, green and blue in 32
        // bits, or 5-6-5 in 16.
        const pixman_format_code_t f = bits == 32 ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5;
        dst = pixman_image_create_bits(f, W, H, reinterpret_cast<uint32_t*>(s.dst->DIB()->Bits()),
                                       s.dst->Pitch());
        src = pixman_image_create_bits(f, W, H, reinterpret_cast<uint32_t*>(s.src->DIB()->Bits()),
                                       s.src->Pitch());
        // The keyed picture as pixman would hold it: alpha 0 where the key is.
        srcAlpha = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, nullptr, 0);
        // pixman allocated this image because no memory was passed; at 800 four-byte pixels its
        // rows are exactly W values apart, which the p[y * W + x] indexing relies on.
        auto* p = pixman_image_get_data(srcAlpha);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                uint32_t v = s.src->GetPixel(x, y);
                // The key colour 0 becomes fully transparent; every other pixel becomes fully
                // opaque.
                p[y * W + x] = v == 0 ? 0 : (0xFF000000u | v);
            }
        // An a8 image over the scene's 8-bit mask, sharing its memory and pitch.
        mask = pixman_image_create_bits(PIXMAN_a8, W, H, reinterpret_cast<uint32_t*>(s.mask->DIB()->Bits()),
                                        s.mask->Pitch());
    }
    // The mask times level / 256, as an a8 image of its own.
    pixman_image_t* ScaledMask(uint32_t level) {
        pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, W, H, nullptr, 0);
        auto* b = reinterpret_cast<uint8_t*>(pixman_image_get_data(m));
        // Rows are addressed by pixman's stride rather than W, since pixman chooses the stride of
        // memory it allocates.
        const int stride = pixman_image_get_stride(m);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                b[y * stride + x] = static_cast<uint8_t>((s.mask->GetPixel(x, y) * level) >> 8);
        // The caller owns the returned image and must unref it.
        return m;
    }
    // Scaled masks and solid images are unref'd by the benchmarks that made them, not here.
    ~TPixman() {
        pixman_image_unref(dst);
        pixman_image_unref(src);
        pixman_image_unref(srcAlpha);
        pixman_image_unref(mask);
    }
};

// A constant mask: only its alpha matters. The 8-bit level is widened to pixman's 16 bits by ×
// 257, so 128 becomes 32,896 and 255 becomes 65,535.
pixman_image_t* SolidAlpha(uint16_t a) {
    pixman_color_t c = {0, 0, 0, static_cast<uint16_t>(a * 257)};
    return pixman_image_create_solid_fill(&c);
}

void BM_pixman_Fill_FILL(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    const int bpp = static_cast<int>(st.range(0));
    for (auto _ : st) {
        // pixman_fill takes its stride in 32-bit units, hence Pitch() / 4; the bpp comes straight
        // from the benchmark argument.
        pixman_fill(reinterpret_cast<uint32_t*>(p.s.dst->DIB()->Bits()), p.s.dst->Pitch() / 4, bpp, 0, 0, W,
                    H, 0x1234);
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_pixman_Copy_SRC(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_SRC, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_pixman_KeyedCopy_OVER(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // The keyed copy done pixman's way: OVER of the a8r8g8b8 copy whose key pixels have alpha
        // 0.
        pixman_image_composite32(PIXMAN_OP_OVER, p.srcAlpha, nullptr, p.dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_pixman_AlphaBlend_OVER(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    // A constant 128 alpha mask turns OVER into a blend at about half, like our level 128.
    pixman_image_t* a = SolidAlpha(128);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_OVER, p.src, a, p.dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(a);
    Done(st);
}
void BM_pixman_AddBlend_ADD(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    pixman_image_t* a = SolidAlpha(200);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_ADD, p.src, a, p.dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(a);
    Done(st);
}
// Our global alpha 200 on top of the mask: pixman takes one mask, so it gets the product ready made.
void BM_pixman_MaskAlphaBlend_OVER(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    pixman_image_t* m = p.ScaledMask(200);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_OVER, p.src, m, p.dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(m);
    Done(st);
}
// pixman's transform maps destination to source, so scale 0.5 makes the source appear doubled.
// With source offset 200, 200, destination (0, 0) reads (100, 100) and (799, 599) reads about
// (499, 399), the same part our stretch draws.
void StretchHalf(pixman_image_t* img) {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(img, &t);
    // Nearest sampling, so no filtering cost is measured.
    pixman_image_set_filter(img, PIXMAN_FILTER_NEAREST, nullptr, 0);
}
void BM_pixman_Stretch255_SRC(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    StretchHalf(p.src);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_SRC, p.src, nullptr, p.dst, 200, 200, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_pixman_Stretch128_OVER(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    StretchHalf(p.src);
    pixman_image_t* a = SolidAlpha(128);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_OVER, p.src, a, p.dst, 200, 200, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(a);
    Done(st);
}
// The same 400 x 300 part turned and doubled by the same angle, nearest sampling, over the same box:
// opaque inside the picture, nothing outside it.
void BM_pixman_RotateZoom_OVER(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    // Wraps the top-left 400 × 300 of src without copying: src's memory and pitch with the smaller
    // size. The format has no alpha, so the picture is opaque, and outside its edges pixman's
    // default no-repeat gives nothing.
    pixman_image_t* part = pixman_image_create_bits(
        st.range(0) == 32 ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5, RotSrc.Width(), RotSrc.Height(),
        reinterpret_cast<uint32_t*>(p.s.src->DIB()->Bits()), p.s.src->Pitch());
    // The angle is in 256ths of a turn: 21 gives about 0.515 radians, roughly 29.5 degrees. z is
    // 0.5 because the transform runs from screen to picture, the inverse of doubling.
    const double w = RotAngle * 2.0 * 3.14159265358979323846 / 256.0, z = 256.0 / RotZoom;
    pixman_f_transform_t f;
    pixman_f_transform_init_identity(&f);
    // Each step composes onto the ones before, in order: screen centre to origin, turn back,
    // halve, then picture centre. Screen (400, 300) thus reads picture (200, 150).
    pixman_f_transform_translate(&f, nullptr, -400, -300);
    pixman_f_transform_rotate(&f, nullptr, std::cos(-w), std::sin(-w));
    pixman_f_transform_scale(&f, nullptr, z, z);
    pixman_f_transform_translate(&f, nullptr, 200, 150);
    pixman_transform_t t;
    // Converts the floating-point matrix to pixman's fixed-point transform.
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(part, &t);
    pixman_image_set_filter(part, PIXMAN_FILTER_NEAREST, nullptr, 0);
    const TRect box = RotBox();
    for (auto _ : st) {
        // Source and destination offsets both start at the box corner, so screen coordinates reach
        // the transform unchanged and only the box is composited.
        pixman_image_composite32(PIXMAN_OP_OVER, part, nullptr, p.dst, box.Left, box.Top, 0, 0, box.Left,
                                 box.Top, box.Width(), box.Height());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(part);
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * box.Width() * box.Height());
}
void BM_pixman_DrawMask_OVER(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_OVER, p.src, p.mask, p.dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    Done(st);
}
void BM_pixman_FillRectAlpha_OVER(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    // Channels are 16-bit; alpha 128 × 257 matches the 128 level of our FillRectAlpha.
    pixman_color_t c = {0x1200, 0x3400, 0x5600, 128 * 257};
    pixman_image_t* solid = pixman_image_create_solid_fill(&c);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, p.dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    Done(st);
}
void BM_pixman_MaskAddBlend_ADD(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    pixman_image_t* m = p.ScaledMask(200);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_ADD, p.src, m, p.dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(m);
    Done(st);
}
void BM_pixman_TileZoomMask256_OVER(benchmark::State& st) {
    TPixman p(static_cast<int32_t>(st.range(0)));
    const pixman_format_code_t f = st.range(0) == 32 ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5;
    pixman_image_t* tile = pixman_image_create_bits(
        f, TileW, TileW, reinterpret_cast<uint32_t*>(p.s.tile->DIB()->Bits()), p.s.tile->Pitch());
    // The top-left 32 × 32 of the scene's mask, read with the mask's full pitch so rows line up.
    pixman_image_t* m = pixman_image_create_bits(
        PIXMAN_a8, TileW, TileW, reinterpret_cast<uint32_t*>(p.s.mask->DIB()->Bits()), p.s.mask->Pitch());
    // Normal repeat tiles both the picture and its mask across the 640 × 480 area, as our tiled
    // draw does.
    pixman_image_set_repeat(tile, PIXMAN_REPEAT_NORMAL);
    pixman_image_set_repeat(m, PIXMAN_REPEAT_NORMAL);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_OVER, tile, m, p.dst, 0, 0, 0, 0, 0, 0, BackW, BackH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(tile);
    pixman_image_unref(m);
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * BackW * BackH);
}
// A glyph draw is a colour put through a coverage mask: pixman's OVER of a solid colour with an a8
// mask, once per colour.
void GlyphsPixman(benchmark::State& st, int colours) {
    // g supplies only the coverage arrays; all drawing goes into p's destination. Each object
    // builds its own scene before timing.
    TGlyphs g(static_cast<int32_t>(st.range(0)));
    TPixman p(static_cast<int32_t>(st.range(0)));
    pixman_image_t *masks[3], *solids[3];
    const pixman_color_t cs[3] = {
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0x1200, 0x3400, 0x5600, 0xFFFF}, {0, 0, 0, 0xFFFF}};
    for (int c = 0; c < colours; ++c) {
        // Each coverage array is W bytes per row, so it serves as an a8 image with stride W and no
        // copy.
        masks[c] =
            pixman_image_create_bits(PIXMAN_a8, W, H, reinterpret_cast<uint32_t*>(g.cover[c].data()), W);
        solids[c] = pixman_image_create_solid_fill(&cs[c]);
    }
    for (auto _ : st) {
        for (int c = 0; c < colours; ++c)
            pixman_image_composite32(PIXMAN_OP_OVER, solids[c], masks[c], p.dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    for (int c = 0; c < colours; ++c) {
        pixman_image_unref(masks[c]);
        pixman_image_unref(solids[c]);
    }
    Done(st);
}
void BM_pixman_Glyph_OVER(benchmark::State& st) {
    GlyphsPixman(st, 1);
}
void BM_pixman_Glyph3_OVER(benchmark::State& st) {
    GlyphsPixman(st, 3);
}

// Every benchmark runs at 16 and at 32 bits; each of ours is registered next to its pixman
// counterpart.
#define PIXEL_BENCH(fn) BENCHMARK(fn)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)
PIXEL_BENCH(BM_Fill);
PIXEL_BENCH(BM_pixman_Fill_FILL);
PIXEL_BENCH(BM_memcpy);
PIXEL_BENCH(BM_Copy);
PIXEL_BENCH(BM_pixman_Copy_SRC);
PIXEL_BENCH(BM_KeyedCopy);
PIXEL_BENCH(BM_pixman_KeyedCopy_OVER);
PIXEL_BENCH(BM_AlphaBlend);
PIXEL_BENCH(BM_pixman_AlphaBlend_OVER);
PIXEL_BENCH(BM_AddBlend);
PIXEL_BENCH(BM_pixman_AddBlend_ADD);
PIXEL_BENCH(BM_MaskAlphaBlend);
PIXEL_BENCH(BM_pixman_MaskAlphaBlend_OVER);
PIXEL_BENCH(BM_DrawMask);
PIXEL_BENCH(BM_pixman_DrawMask_OVER);
PIXEL_BENCH(BM_FillRectAlpha);
PIXEL_BENCH(BM_pixman_FillRectAlpha_OVER);
PIXEL_BENCH(BM_MaskAddBlend);
PIXEL_BENCH(BM_pixman_MaskAddBlend_ADD);
PIXEL_BENCH(BM_TileDraw);
PIXEL_BENCH(BM_TileZoom);
PIXEL_BENCH(BM_TileZoomMask256);
PIXEL_BENCH(BM_pixman_TileZoomMask256_OVER);
PIXEL_BENCH(BM_Stretch255);
PIXEL_BENCH(BM_pixman_Stretch255_SRC);
PIXEL_BENCH(BM_Stretch128);
PIXEL_BENCH(BM_pixman_Stretch128_OVER);
PIXEL_BENCH(BM_RotateZoom);
PIXEL_BENCH(BM_pixman_RotateZoom_OVER);
PIXEL_BENCH(BM_Glyph);
PIXEL_BENCH(BM_pixman_Glyph_OVER);
PIXEL_BENCH(BM_Glyph3);
PIXEL_BENCH(BM_pixman_Glyph3_OVER);

} // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();

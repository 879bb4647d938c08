// The packed paths against the per-pixel reference: random pixels, sizes, clips and arguments at every
// target depth; the results must be the same bits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "graphics/pixel_kernels.h"
#include "graphics_test_util.h"

namespace vobe {
namespace {

using test::MakeSurface;

// One random drawing call: op picks the method in RunCase, and every method reads the other
// fields, some of them reused with a scale.
struct TCase {
    int32_t op, x, y, alpha, gx, gy, ox, oy;
    bool flipV, flipH, transparent;
    TRect src, dest, clip;
    uint32_t value;
};

// Indexed by op in failure messages, so the order must match the cases of RunCase.
const char* const OpNames[] = {
    "FillRect",         "FillRectAlpha",      "FillRectAdd",   "FillRectSub",  "Draw",
    "DrawMask",         "DrawAlpha",          "DrawMaskAlpha", "DrawAdd",      "DrawMaskAdd",
    "FillMask",         "TileDraw",           "TileDrawAlpha", "TileDrawAdd",  "TileDrawMaskAlpha",
    "StretchDrawAlpha", "StretchDrawMaskAdd", "DrawRotate",    "TileZoomMask", "FrameRectAlpha"};
// Length of OpNames and one past the last case; op is drawn from 0 to OpCount - 1.
constexpr int32_t OpCount = 20;

// Sets the clip before drawing, so every method, fills included, runs under the same clip. The
// same s and m serve the reference run and the packed runs.
void RunCase(const TCase& c, TDIBX& d, TDIBX& s, TDIBX& m) {
    d.SetClipRect(c.clip);
    switch (c.op) {
    case 0: d.FillRect(c.dest, c.value); break;
    case 1: d.FillRectAlpha(c.dest, c.value, c.alpha); break;
    case 2: d.FillRectAdd(c.dest, c.value); break;
    case 3: d.FillRectSub(c.dest, c.value); break;
    case 4: d.Draw(c.x, c.y, c.flipV, c.flipH, c.transparent, c.src, &s); break;
    case 5: d.DrawMask(c.x, c.y, &m, c.flipV, c.flipH, c.src, &s); break;
    case 6: d.DrawAlpha(c.x, c.y, c.alpha, c.flipV, c.flipH, c.transparent, c.src, &s); break;
    case 7: d.DrawMaskAlpha(c.x, c.y, c.alpha, &m, c.flipV, c.flipH, c.src, &s); break;
    case 8: d.DrawAdd(c.x, c.y, c.alpha, c.flipV, c.flipH, c.src, &s); break;
    case 9: d.DrawMaskAdd(c.x, c.y, c.alpha, &m, c.flipV, c.flipH, c.src, &s); break;
    case 10: d.FillMask(c.x, c.y, c.alpha, c.value, c.flipV, c.flipH, c.src, &m); break;
    case 11: d.TileDraw(c.dest, c.gx, c.oy, c.ox, c.transparent, c.src, &s, c.gy); break;
    case 12: d.TileDrawAlpha(c.dest, c.gx, c.oy, c.ox, c.alpha, c.transparent, c.src, &s, c.gy); break;
    case 13: d.TileDrawAdd(c.dest, c.gx, c.oy, c.ox, c.alpha, c.src, &s, c.gy); break;
    case 14: d.TileDrawMaskAlpha(c.dest, c.gx, c.oy, c.ox, c.alpha, &m, c.src, &s, c.gy); break;
    case 15: d.StretchDrawAlpha(c.dest, &s, c.alpha, c.flipV, c.flipH, c.transparent, c.src); break;
    case 16: d.StretchDrawMaskAdd(c.dest, &s, c.alpha, &m, c.flipV, c.flipH, c.src); break;
    // Rotation takes extra arguments built from the shared fields by fixed scales and offsets:
    // alpha doubles to as much as 1022, and the last two arguments range from 180 to 260 and from
    // 150 to 270.
    case 17:
        d.DrawRotate(c.x, c.y, c.alpha * 2, c.flipV, c.flipH, c.transparent, c.gx * 9, c.oy, c.ox, c.src, &s,
                     200 + c.gy * 20, 180 + c.gx * 30);
        break;
    case 18:
        // The zoom argument 100 + gx * 40 ranges from 60 to 220.
        d.TileZoomMask(c.dest, 100 + c.gx * 40, c.alpha * 2, &m, c.flipV, c.flipH, c.oy, c.ox, &s, 300);
        break;
    case 19: d.FrameRectAlpha(c.dest, 1 + c.gx % 3, c.alpha, c.value); break;
    }
}

// The parameter is the bit depth: 15, 16 or 32.
class SimdDiff : public ::testing::TestWithParam<int32_t> {};

TEST_P(SimdDiff, PackedPathsGiveTheReferenceBits) {
    const int32_t bits = GetParam();
    const TSimdLevel best = BestSimdLevel();
    // With only the reference level there is nothing to compare against.
    if (best == slReference) GTEST_SKIP() << "no packed level on this processor";
    // The seed differs per depth but is fixed, so a failing iteration repeats on the next run.
    std::mt19937 rng(1234 + bits);
    // Random integer from lo to hi, both included.
    auto R = [&](int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
    };
    // Edge and out-of-range values: negative, 0 and 1, around 128, 255 and 256, and 511.
    const int32_t alphas[] = {0, 1, 2, 127, 128, 254, 255, 256, 511, -5};
    for (int iter = 0; iter < 1500; ++iter) {
        // Heights stay at 1 to 7 while widths reach 75, so rows are long compared with the
        // pictures.
        const int32_t dw = R(1, 75), dh = R(1, 7), sw = R(1, 70), sh = R(1, 7);
        auto d0 = MakeSurface(dw, dh, bits), s = MakeSurface(sw, sh, bits), m = MakeSurface(sw, sh, 8);
        // Frequent values make equal pixels and colour keys occur.
        std::vector<uint32_t> common;
        // Three pixel values shared by destination, source and fill value, so equal pixels and key
        // matches happen often.
        for (int i = 0; i < 3; ++i) common.push_back(test::RandomPixel(rng, bits, {}));
        test::Randomize(*d0, rng, common);
        test::Randomize(*s, rng, common);
        test::RandomMask(*m, rng);
        s->TransparentColor =
            (rng() & 1) ? static_cast<int32_t>(common[0] & (bits == 32 ? 0xFFFFFF : 0xFFFF)) : -1;
        TCase c;
        c.op = R(0, OpCount - 1);
        // From -sw to dw: the source can land partly or wholly off either edge.
        c.x = R(-sw, dw);
        c.y = R(-sh, dh);
        c.alpha = (rng() & 1) ? alphas[rng() % 10] : R(0, 255);
        c.gx = R(-1, 3);
        c.gy = R(-1, 3);
        c.ox = R(-30, 30);
        c.oy = R(-10, 10);
        c.flipV = rng() & 1;
        c.flipH = (rng() % 3) == 0;
        c.transparent = rng() & 1;
        // The source rectangle can start left of or above the picture and end past its right or
        // bottom edge; its width and height are at least 1.
        c.src = TRect{R(-2, sw - 1), R(-1, sh - 1), 0, 0};
        c.src.Right = c.src.Left + R(1, sw + 2);
        c.src.Bottom = c.src.Top + R(1, sh + 1);
        // The destination can start off the left and top edges and can be empty, with a width or
        // height of 0.
        c.dest = TRect{R(-10, dw), R(-3, dh), 0, 0};
        c.dest.Right = c.dest.Left + R(0, dw + 20);
        c.dest.Bottom = c.dest.Top + R(0, dh + 4);
        // One case in four uses a default TRect as the clip. The rest clip to a rectangle that
        // holds the destination's centre and can reach past its edges.
        c.clip = (rng() % 4) == 0
                     ? TRect{}
                     : TRect{R(-5, dw / 2), R(-2, dh / 2), R(dw / 2 + 1, dw + 5), R(dh / 2 + 1, dh + 3)};
        c.value = test::RandomPixel(rng, bits, common);

        std::vector<uint8_t> expect;
        {
            // The reference result comes first, on a fresh copy of d0, while a TLevelScope holds
            // slReference.
            test::TLevelScope level(slReference);
            auto d = MakeSurface(dw, dh, bits);
            d->Assign(d0.get());
            RunCase(c, *d, *s, *m);
            expect = test::Pixels(*d);
        }
        // Every packed level from slSSE2 to the best available one runs on its own fresh copy of
        // d0 and must give the same bytes; the loop treats the levels as consecutive enum values.
        for (int l = slSSE2; l <= best; ++l) {
            test::TLevelScope level(static_cast<TSimdLevel>(l));
            auto d = MakeSurface(dw, dh, bits);
            d->Assign(d0.get());
            RunCase(c, *d, *s, *m);
            ASSERT_EQ(test::Pixels(*d), expect) << OpNames[c.op] << " at level " << l << ", iteration "
                                                << iter << ", " << dw << "x" << dh << ", alpha " << c.alpha;
        }
    }
}

// Test names become Bits15, Bits16 and Bits32.
INSTANTIATE_TEST_SUITE_P(Depths, SimdDiff, ::testing::Values(15, 16, 32),
                         [](const ::testing::TestParamInfo<int32_t>& i) {
                             return "Bits" + std::to_string(i.param);
                         });

// Long rows reach the main loops of the widest vectors, not only their tails.
TEST(SimdDiffRows, EveryKernelOnLongRows) {
    const TSimdLevel best = BestSimdLevel();
    if (best == slReference) GTEST_SKIP();
    std::mt19937 rng(99);
    for (int32_t bits : {15, 16, 32}) {
        // Bytes per pixel.
        const int bpp = bits == 32 ? 4 : 2;
        // Counts just under, at and over 8, 16, 32 and 64, plus 1 and 131.
        for (int n : {1, 7, 8, 15, 16, 17, 31, 33, 64, 131}) {
            std::vector<uint8_t> src(n * bpp), dst(n * bpp), mask(n);
            std::vector<uint32_t> common = {test::RandomPixel(rng, bits, {}),
                                            test::RandomPixel(rng, bits, {})};
            for (int i = 0; i < n; ++i) {
                uint32_t a = test::RandomPixel(rng, bits, common), b = test::RandomPixel(rng, bits, common);
                // Every fifth destination pixel equals its source pixel.
                if (i % 5 == 0) b = a;
                std::memcpy(&src[i * bpp], &a, bpp);
                std::memcpy(&dst[i * bpp], &b, bpp);
                // Mask bytes cycle through 0, 255 and two random values, reaching both ends of the
                // mask range.
                mask[i] = static_cast<uint8_t>(i % 4 == 0 ? 0 : i % 4 == 1 ? 255 : rng());
            }
            // The key is the first common value cut to its colour bits; source pixels are drawn
            // partly from the common values, so some match it.
            const int64_t key = common[0] & (bits == 32 ? 0xFFFFFF : 0xFFFF);
            for (uint32_t a : {1u, 128u, 254u, 255u}) {
                // Runs f with the reference kernels on a copy of dst, then with each packed level
                // on a fresh copy, and requires identical bytes.
                auto check = [&](const char* name,
                                 const std::function<void(const TRowKernels*, uint8_t*)>& f) {
                    std::vector<uint8_t> ref = dst;
                    f(RowKernelsAt(slReference, bits), ref.data());
                    for (int l = slSSE2; l <= best; ++l) {
                        std::vector<uint8_t> got = dst;
                        f(RowKernelsAt(static_cast<TSimdLevel>(l), bits), got.data());
                        ASSERT_EQ(got, ref)
                            << name << " bits " << bits << " n " << n << " a " << a << " level " << l;
                    }
                };
                uint32_t v;
                std::memcpy(&v, src.data(), bpp);
                check("Fill", [&](const TRowKernels* k, uint8_t* d) { k->Fill(d, n, v); });
                check("CopyKey",
                      [&](const TRowKernels* k, uint8_t* d) { k->CopyKey(d, src.data(), n, key); });
                check("Alpha", [&](const TRowKernels* k, uint8_t* d) { k->Alpha(d, src.data(), n, a, key); });
                check("AlphaNoKey",
                      [&](const TRowKernels* k, uint8_t* d) { k->Alpha(d, src.data(), n, a, -1); });
                check("Add", [&](const TRowKernels* k, uint8_t* d) { k->Add(d, src.data(), n, a, key); });
                check("Mask",
                      [&](const TRowKernels* k, uint8_t* d) { k->Mask(d, src.data(), mask.data(), n); });
                check("MaskAlpha", [&](const TRowKernels* k, uint8_t* d) {
                    k->MaskAlpha(d, src.data(), mask.data(), n, a);
                });
                check("MaskAdd", [&](const TRowKernels* k, uint8_t* d) {
                    k->MaskAdd(d, src.data(), mask.data(), n, a);
                });
                check("FillAlpha", [&](const TRowKernels* k, uint8_t* d) { k->FillAlpha(d, n, v, a); });
                check("FillAdd", [&](const TRowKernels* k, uint8_t* d) { k->FillAdd(d, n, v); });
                check("FillSub", [&](const TRowKernels* k, uint8_t* d) { k->FillSub(d, n, v); });
                check("FillMask",
                      [&](const TRowKernels* k, uint8_t* d) { k->FillMask(d, mask.data(), n, v, a); });
            }
        }
    }
}

} // namespace
} // namespace vobe

namespace vobe {
namespace {

// Rotation: the packed levels find each row's run of samples by arithmetic, the reference tests every
// pixel; both must cover exactly the same pixels.
TEST(SimdDiffRotate, RowIntervalsMatchThePerPixelTests) {
    if (BestSimdLevel() == slReference) GTEST_SKIP();
    std::mt19937 rng(4242);
    auto R = [&](int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int iter = 0; iter < 600; ++iter) {
        // The depth cycles through 15, 16 and 32 with the iteration.
        const int32_t bits = (iter % 3 == 0) ? 15 : (iter % 3 == 1) ? 16 : 32;
        const int32_t sw = R(1, 24), sh = R(1, 24);
        auto s = test::MakeSurface(sw, sh, bits), m = test::MakeSurface(sw, sh, 8);
        test::Randomize(*s, rng, {});
        test::RandomMask(*m, rng);
        auto d0 = test::MakeSurface(48, 40, bits);
        test::Randomize(*d0, rng, {});
        const TRect src{R(0, sw - 1), R(0, sh - 1), 0, 0};
        // src2 starts inside the source, holds at least one pixel and ends at or before the
        // source's right and bottom edges.
        const TRect src2{src.Left, src.Top, R(src.Left + 1, sw), R(src.Top + 1, sh)};
        // Angles turn both ways, the zoom runs from 1 to 900 on each axis separately, and the
        // blend from 1 to 511.
        const int32_t angle = R(-300, 300), zx = R(1, 900), zy = R(1, 900), blend = R(1, 511);
        // The centre can lie up to 10 pixels off the 48 x 40 destination.
        const int32_t cx = R(-10, 58), cy = R(-10, 50), px = R(-5, 30), py = R(-5, 30);
        // masked picks DrawRotateMask with the 8-bit mask instead of the keyed DrawRotate.
        const bool fv = rng() & 1, fh = rng() & 1, masked = rng() & 1;
        // Draws on a fresh copy of d0 at level l and returns its bytes.
        auto run = [&](TSimdLevel l) {
            test::TLevelScope level(l);
            auto d = test::MakeSurface(48, 40, bits);
            d->Assign(d0.get());
            if (masked)
                d->DrawRotateMask(cx, cy, blend, fv, fh, m.get(), angle, py, px, src2, s.get(), zy, zx);
            else
                d->DrawRotate(cx, cy, blend, fv, fh, true, angle, py, px, src2, s.get(), zy, zx);
            return test::Pixels(*d);
        };
        const auto expect = run(slReference);
        // Only the best level is compared here, not each level between slSSE2 and it.
        ASSERT_EQ(run(BestSimdLevel()), expect)
            << "iteration " << iter << " angle " << angle << " zoom " << zx << "," << zy;
    }
}

} // namespace
} // namespace vobe

namespace vobe {
namespace {

// Stretches and zoomed tiles: the packed levels sample whole rows with gathers (reading 16-bit pixels
// and mask bytes as wider words near the rows' ends) and draw unzoomed tiles as runs; the reference
// samples pixel by pixel. Wide rows reach the packed loops, pictures of 1 to 5 pixels the row ends.
TEST(SimdDiffSampling, StretchesAndZoomedTilesGiveTheReferenceBits) {
    const TSimdLevel best = BestSimdLevel();
    if (best == slReference) GTEST_SKIP();
    std::mt19937 rng(777);
    auto R = [&](int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
    };
    // Blends on both sides of 255 and 256, up to 511.
    const int32_t blends[] = {1, 128, 254, 255, 256, 300, 511};
    for (int iter = 0; iter < 900; ++iter) {
        const int32_t bits = (iter % 3 == 0) ? 15 : (iter % 3 == 1) ? 16 : 32;
        // Half the sources are 1 to 5 pixels wide, the other half 6 to 90.
        const int32_t sw = (rng() & 1) ? R(1, 5) : R(6, 90), sh = R(1, 6);
        const int32_t dw = R(1, 160), dh = R(1, 6);
        auto s = test::MakeSurface(sw, sh, bits), m = test::MakeSurface(sw, sh, 8);
        auto d0 = test::MakeSurface(dw, dh, bits);
        std::vector<uint32_t> common = {test::RandomPixel(rng, bits, {})};
        test::Randomize(*s, rng, common);
        test::Randomize(*d0, rng, common);
        test::RandomMask(*m, rng);
        // Here the key is always set, to a common value.
        s->TransparentColor = static_cast<int32_t>(common[0] & (bits == 32 ? 0xFFFFFF : 0xFFFF));
        const int kind = R(0, 5);
        const int32_t blend = blends[rng() % 7];
        const bool fv = rng() & 1, fh = (rng() % 3) == 0, tr = rng() & 1;
        // Left and right are drawn separately from -1 to sw - 1 and from 1 to sw + 1; the
        // rectangle always spans the full height.
        const TRect src{R(-1, sw - 1), R(0, sh - 1), R(1, sw + 1), sh};
        // dest holds the destination's centre and can reach 8 columns and 2 rows past either edge.
        const TRect dest{R(-8, dw / 2), R(-2, dh / 2), R(dw / 2, dw + 8), R(dh / 2, dh + 2)};
        // Each zoom is 256 half the time and 30 to 700 otherwise.
        const int32_t zx = (rng() & 1) ? 256 : R(30, 700), zy = (rng() & 1) ? 256 : R(30, 700);
        const int32_t ox = R(-40, 40), oy = R(-9, 9);
        auto run = [&](TSimdLevel l) {
            test::TLevelScope level(l);
            auto d = test::MakeSurface(dw, dh, bits);
            d->Assign(d0.get());
            switch (kind) {
            case 0: d->StretchDrawAlpha(dest, s.get(), blend, fv, fh, tr, src); break;
            case 1: d->StretchDrawMaskAlpha(dest, s.get(), blend, m.get(), fv, fh, src); break;
            // StretchDrawAdd gets blend - 256, which runs from -255 to 255.
            case 2: d->StretchDrawAdd(dest, s.get(), blend - 256, fv, fh, tr, src); break;
            case 3: d->StretchDrawMaskAdd(dest, s.get(), blend, m.get(), fv, fh, src); break;
            case 4: d->TileZoom(dest, zx, blend, fv, fh, tr, oy, ox, s.get(), zy); break;
            case 5: d->TileZoomMask(dest, zx, blend, m.get(), fv, fh, oy, ox, s.get(), zy); break;
            }
            return test::Pixels(*d);
        };
        const auto expect = run(slReference);
        // Each packed level must match the reference bytes.
        for (int l = slSSE2; l <= best; ++l)
            ASSERT_EQ(run(static_cast<TSimdLevel>(l)), expect)
                << "kind " << kind << " bits " << bits << " level " << l << " iteration " << iter << " blend "
                << blend << " zoom " << zx << "," << zy << " source " << sw << "x" << sh;
    }
}

// The samplers themselves at every pixel of rows of every short width: the last pixels of a row are
// read without passing its end.
TEST(SimdDiffSampling, SamplersReadEveryColumn) {
    const TSimdLevel best = BestSimdLevel();
    if (best == slReference) GTEST_SKIP();
    std::mt19937 rng(31);
    for (int32_t bits : {16, 32}) {
        // Bytes per pixel.
        const int bpp = bits / 8;
        for (int32_t w = 1; w <= 40; ++w) {
            std::vector<uint8_t> row(static_cast<size_t>(w) * bpp), bytes(static_cast<size_t>(w));
            for (auto& b : row) b = static_cast<uint8_t>(rng());
            for (auto& b : bytes) b = static_cast<uint8_t>(rng());
            // 67 sample positions: every fifth is the last column, w - 1, and the rest are random
            // columns inside the row.
            std::vector<int32_t> xs(67);
            for (size_t i = 0; i < xs.size(); ++i)
                xs[i] = (i % 5 == 0) ? w - 1 : static_cast<int32_t>(rng() % w);
            const int n = static_cast<int>(xs.size());
            std::vector<uint8_t> want(n * bpp), wantB(n);
            // Reference results for the pixel and byte gathers; the last argument is the row
            // width.
            RowKernelsAt(slReference, bits)->GatherRow(want.data(), row.data(), xs.data(), n, w);
            RowKernelsAt(slReference, bits)->GatherBytes(wantB.data(), bytes.data(), xs.data(), n, w);
            for (int l = slSSE2; l <= best; ++l) {
                const TRowKernels* k = RowKernelsAt(static_cast<TSimdLevel>(l), bits);
                std::vector<uint8_t> got(n * bpp), gotB(n);
                k->GatherRow(got.data(), row.data(), xs.data(), n, w);
                k->GatherBytes(gotB.data(), bytes.data(), xs.data(), n, w);
                ASSERT_EQ(got, want) << "bits " << bits << " width " << w << " level " << l;
                ASSERT_EQ(gotB, wantB) << "width " << w << " level " << l;
            }
        }
    }
}

} // namespace
} // namespace vobe

namespace vobe {
namespace {

// Glyph cells: the packed levels count each cell's ink eight samples at a time (from any bit offset);
// the reference reads every sample.
TEST(SimdDiffSampling, GlyphCellsGiveTheReferenceBits) {
    const TSimdLevel best = BestSimdLevel();
    if (best == slReference) GTEST_SKIP();
    std::mt19937 rng(8080);
    auto R = [&](int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
    };
    for (int iter = 0; iter < 400; ++iter) {
        const int32_t bits = (iter % 3 == 0) ? 15 : (iter % 3 == 1) ? 16 : 32;
        const int32_t sub = R(1, 6), sw = R(1, 150), sh = R(1, 30), dw = R(1, 60), dh = R(1, 8);
        // The source has 1 bit per sample.
        auto s = test::MakeSurface(sw, sh, 1), d0 = test::MakeSurface(dw, dh, bits);
        for (int32_t y = 0; y < sh; ++y)
            for (int32_t x = 0; x < sw; ++x) s->SetPixel(x, y, (rng() % 3) != 0);
        test::Randomize(*d0, rng, {});
        const TRect src{R(0, sw - 1), R(0, sh - 1), 0, 0};
        const TRect src2{src.Left, src.Top, R(src.Left + 1, sw), R(src.Top + 1, sh)};
        // Alpha is 255 half the time and otherwise -2 to 300, past both ends of 0 to 255.
        const int32_t x = R(-10, dw), y = R(-3, dh), alpha = (rng() & 1) ? 255 : R(-2, 300);
        const bool fv = rng() & 1, fh = rng() & 1;
        const uint32_t colour = test::RandomPixel(rng, bits, {});
        auto run = [&](TSimdLevel l) {
            test::TLevelScope level(l);
            auto d = test::MakeSurface(dw, dh, bits);
            d->Assign(d0.get());
            // One call per level, on a fresh copy of d0.
            d->DrawGlyph(x, y, sub, alpha, fv, fh, colour, src2, s.get());
            return test::Pixels(*d);
        };
        const auto expect = run(slReference);
        for (int l = slSSE2; l <= best; ++l)
            ASSERT_EQ(run(static_cast<TSimdLevel>(l)), expect)
                << "iteration " << iter << " sub " << sub << " source " << sw << "x" << sh << " at "
                << src2.Left;
    }
}

} // namespace
} // namespace vobe

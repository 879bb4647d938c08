// TWipeMask, the mask compositor, and the kinds driven by a mask: blinds, curtains, grids, dither, the
// rule image, the clock hand, the fans, the circle and the block kinds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "archive/tp_random.h"
#include "graphics/pixel_kernels.h"
#include "graphics/wipe_kinds.h"
#include "platform/globals.h"

namespace vobe {

// ---- TWipeMask -------------------------------------------------------------------------------------

void TWipeMask::SetParam(int32_t index, int32_t value) {
    // Kinds that keep this clamp use P0 as a modulus or cell size and P1 as a divisor in their
    // masks, so P0 is raised to at least 2 and P1 to at least 1.
    if (index == 0) value = std::max(2, value);
    if (index == 1) value = std::max(1, value);
    TCustomWipe::SetParam(index, value);
}

int32_t TWipeMask::MaskHeight() {
    return H();
}

// TWipeMask::Prepare is called first by each kind's Prepare, before its own tables; it resets
// FBuilt so the next UpdateMask always builds, even when the first phase equals LastPhase.
void TWipeMask::Prepare() {
    Mask = std::make_unique<TDIBX>();
    Mask->SetSize(std::max(1, W()), std::max(1, MaskHeight()), 8);
    LastPhase = -1;
    FBuilt = false;
}

void TWipeMask::ClearMask(uint8_t v) {
    for (int32_t y = 0; y < Mask->Height(); ++y)
        std::memset(MaskRow(y), v, static_cast<size_t>(Mask->Width()));
}

bool TWipeMask::UpdateMask() {
    // If Prepare was never called, the mask is made here.
    if (!Mask) Prepare();
    const int32_t T = std::max(1, Duration);
    // Elapsed is clamped to 0..T-1, so a step at or past the end reuses the last step's phase.
    const int32_t phase = Phase(std::clamp(Elapsed, 0, T - 1), T);
    if (FBuilt && phase == LastPhase) return false;
    FBuilt = true;
    LastPhase = phase;
    BuildMask(phase);
    return true;
}

void TWipeMask::DrawStep(int32_t, int32_t) {
    // DrawStep ignores its arguments and works from Elapsed through UpdateMask.
    if (!UpdateMask()) return; // the target keeps the last frame
    TWipeView d(Target), o(OldImage), n(NewImage), m(Mask.get());
    // The mask must be at least as wide as the target; otherwise nothing is drawn.
    if (!WipeSurfacesFit(d, o, n) || !m.Bits || m.Width < d.Width) return;
    const TRowKernels* k = RowKernels(d.BitCount);
    const int32_t mh = m.Height;
    for (int32_t y = 0; y < d.Height; ++y) {
        // Mask rows repeat downwards. A one-row mask, as in horizontal blinds, serves every target
        // row.
        const uint8_t* mrow = m.Row(y % mh);
        // HardEdge is set by each kind's BuildMask or Prepare and picks WipeSelect over WipeMix
        // for the whole frame.
        if (HardEdge)
            k->WipeSelect(d.Row(y), o.Row(y), n.Row(y), mrow, d.Width);
        else
            k->WipeMix(d.Row(y), o.Row(y), n.Row(y), mrow, d.Width);
    }
}

namespace {

// The level of a position e behind the front b over an edge of softness s: 0 before, rising to 255.
inline uint8_t EdgeLevel(int64_t b, int64_t e, int64_t s) {
    // Example: b = 5, e = 4, s = 3 gives 255 / 3 = 85, and b = 10 gives 510, capped to 255. A
    // position exactly at the front (b == e) still gives 0.
    if (b < e) return 0;
    return static_cast<uint8_t>(std::min<int64_t>(255, (b - e) * 255 / std::max<int64_t>(1, s)));
}

// 2, 3: slats open one pixel pair per phase step.
class TWipeBlind : public TWipeMask {
public:
    TWipeBlind(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, bool vertical)
        : TWipeMask(t, o, n), FVertical(vertical) {}
    // Vertical blinds need one slat period of rows, P0 rows, which DrawStep repeats down the
    // target. Horizontal blinds need one row.
    int32_t MaskHeight() override { return FVertical ? std::max(Params[0], 2) : 1; }

protected:
    int32_t Phase(int32_t t, int32_t T) override {
        // Phases run over 2·P0 - 2 slat steps plus P1 of softness. Example: P0 = 20, P1 = 1, T =
        // 100, t = 50 gives 39 · 50 / 100 = 19.
        return static_cast<int32_t>((int64_t{Params[1]} + 2 * int64_t{Params[0]} - 2) * t / T);
    }
    void BuildMask(int32_t b) override {
        const int32_t p0 = Params[0], p1 = Params[1];
        auto edge = [&](int32_t i) { return 2 * int64_t{Reverse ? p0 - (i % p0) - 1 : i % p0}; };
        // Hard only with P1 < 2; the loop can only turn it off.
        bool hard = p1 < 2;
        if (FVertical) {
            for (int32_t r = 0; r < Mask->Height(); ++r) {
                const uint8_t v = EdgeLevel(b, edge(r), p1);
                hard = hard && (v == 0 || v == 255);
                std::memset(MaskRow(r), v, static_cast<size_t>(Mask->Width()));
            }
        } else {
            uint8_t* row = MaskRow(0);
            for (int32_t x = 0; x < Mask->Width(); ++x) row[x] = EdgeLevel(b, edge(x), p1);
        }
        HardEdge = hard;
    }

private:
    bool FVertical;
};

// 4, 5: strips open in a staircase across the screen.
class TWipeCurtain : public TWipeMask {
public:
    TWipeCurtain(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, bool vertical)
        : TWipeMask(t, o, n), FVertical(vertical) {}
    // Both parameters are clamped to at least 1 here, skipping TWipeMask's minimum of 2, so P0 = 1
    // is allowed.
    void SetParam(int32_t index, int32_t value) override { TCustomWipe::SetParam(index, std::max(1, value)); }
    int32_t MaskHeight() override { return FVertical ? H() : 1; }

protected:
    int32_t Lines() { return FVertical ? H() : W(); }
    int32_t Phase(int32_t t, int32_t T) override {
        const int64_t n = Lines(), p0 = Params[0];
        // Lines are grouped P0 at a time, and a line's edge is (group + place in group) · 16,
        // which gives the staircase. Example: 640 lines, P0 = 30, P1 = 1: (22 + 28) · 16 + 1 = 801
        // phases over the duration.
        return static_cast<int32_t>((((n + p0 - 1) / p0 + p0 - 2) * 16 + Params[1]) * t / T);
    }
    void BuildMask(int32_t b) override {
        const int32_t n = Lines(), p0 = Params[0];
        for (int32_t i = 0; i < n; ++i) {
            const int32_t k = Reverse ? n - i - 1 : i;
            // Example: k = 45, P0 = 30 gives (1 + 15) · 16 = 256.
            const uint8_t v = EdgeLevel(b, (int64_t{k / p0} + k % p0) * 16, Params[1]);
            if (FVertical)
                std::memset(MaskRow(i), v, static_cast<size_t>(Mask->Width()));
            else
                MaskRow(0)[i] = v;
        }
        HardEdge = Params[1] < 2;
    }

private:
    bool FVertical;
};

// 8, 9, 10: squares grow in each cell, the cells in order of distance from a corner (of column, of row).
class TWipeGrid : public TWipeMask {
public:
    enum TOrder { goCorner, goColumn, goRow };
    TWipeGrid(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, TOrder order)
        : TWipeMask(t, o, n), FOrder(order) {}
    // The column order does not depend on the row, so it needs only one band of cells (P0 rows, at
    // most H), repeated down by DrawStep.
    int32_t MaskHeight() override { return FOrder == goColumn ? std::min(std::max(Params[0], 2), H()) : H(); }

protected:
    int32_t CellsX() { return (W() + Params[0] - 1) / Params[0]; }
    // Cell rows are counted from the mask height, not H, so the column order gets exactly one row
    // of cells.
    int32_t CellsY() { return (Mask->Height() + Params[0] - 1) / Params[0]; }
    int32_t Order(int32_t row, int32_t col) {
        const int32_t X = CellsX(), Y = CellsY();
        switch (FOrder) {
        case goCorner:
            // Corner order is the rounded distance in cells from the top-left cell, or from the
            // bottom-right with Reverse. Example: row 1, col 2 gives hypot 2.236, so order 2.
            return Reverse ? RoundHalfEven(std::hypot(Y - 1 - row, X - 1 - col))
                           : RoundHalfEven(std::hypot(row, col));
        case goColumn: return Reverse ? X - col - 1 : col;
        default: return Reverse ? Y - row - 1 : row;
        }
    }
    int32_t Phase(int32_t t, int32_t T) override {
        const int32_t X = CellsX(), Y = CellsY();
        const int64_t D = FOrder == goCorner   ? int64_t{RoundHalfEven(std::hypot(Y - 1, X - 1))} * 4
                          : FOrder == goColumn ? int64_t{X} * 4
                                               : int64_t{Y} * 4;
        // Cells start 4 phases apart and each grows over P1 phases. Example: the defaults P0 = 80,
        // P1 = 30 at width 640 in column order give X = 8, D = 32, phase = 58 · t / T.
        return static_cast<int32_t>((Params[1] + D - 4) * t / T);
    }
    void BuildMask(int32_t e) override {
        ClearMask(0);
        const int32_t p0 = Params[0], p1 = Params[1], mw = Mask->Width(), mh = Mask->Height();
        for (int32_t r = 0; r < CellsY(); ++r)
            for (int32_t c = 0; c < CellsX(); ++c) {
                const int64_t h = int64_t{Order(r, c)} * 4;
                if (h > e) continue;
                // Level and square size both grow linearly with e - h. Example: P0 = 80, P1 = 30,
                // e - h = 15 gives level 127 and a 40-pixel square inset by 20 within its cell.
                const uint8_t level = static_cast<uint8_t>(std::min<int64_t>(255, (e - h) * 255 / p1));
                const int32_t s = static_cast<int32_t>(std::min<int64_t>(p0, p0 * (e - h) / p1));
                // At e == h the square has no size yet.
                if (s <= 0) continue;
                const int32_t x0 = c * p0 + (p0 - s) / 2, y0 = r * p0 + (p0 - s) / 2;
                // Cells at the right and bottom edges are cut off at the mask.
                const int32_t x1 = std::min(mw, x0 + s), y1 = std::min(mh, y0 + s);
                for (int32_t y = y0; y < y1; ++y)
                    if (x1 > x0) std::memset(MaskRow(y) + x0, level, static_cast<size_t>(x1 - x0));
            }
        HardEdge = p1 < 2;
    }

private:
    TOrder FOrder;
};

// 11: the pixels of a 64 x 64 tile change one by one in a fixed scrambled order.
class TWipeDither : public TWipeMask {
public:
    using TWipeMask::TWipeMask;
    int32_t MaskHeight() override { return 64; }
    void Prepare() override {
        TWipeMask::Prepare();
        // The fixed seed makes every run use the same pixel order. Each entry indexes one pixel of
        // the 64 x 64 tile.
        TTpRandom r(12341);
        r.InitPermutation(4096);
        FOrderTable.resize(4096);
        for (int32_t& p : FOrderTable) p = r.DrawIndex();
        HardEdge = 1;
    }

protected:
    // The phase is the number of tile pixels already switched. Example: T = 64, t = 16 gives 1024.
    int32_t Phase(int32_t t, int32_t T) override { return static_cast<int32_t>(int64_t{t} * 4096 / T); }
    void BuildMask(int32_t n) override {
        uint8_t tile[4096] = {};
        for (int32_t i = 0; i < std::min(n, 4096); ++i) tile[FOrderTable[static_cast<size_t>(i)]] = 255;
        for (int32_t y = 0; y < 64; ++y) {
            uint8_t* row = MaskRow(y);
            // x & 63 repeats the tile across the width. The mask's 64 rows are repeated down by
            // DrawStep.
            for (int32_t x = 0; x < Mask->Width(); ++x) row[x] = tile[y * 64 + (x & 63)];
        }
    }

private:
    std::vector<int32_t> FOrderTable;
};

// 19: the rule image: brighter pixels change first, each over half of the duration.
class TWipeShadow : public TWipeMask {
public:
    using TWipeMask::TWipeMask;
    void Prepare() override {
        TWipeMask::Prepare();
        FRule = ReadWipeRule(MaskName, Reverse != 0, W(), H());
        HardEdge = 0;
    }

protected:
    // With the rule value g - 255, a pixel's level is p + g - 511, clamped to 0..255. White rises
    // over the first half of the duration and black over the second. Example: T = 100, t = 25,
    // white gives p = 383 and level 127.
    int32_t Phase(int32_t t, int32_t T) override { return static_cast<int32_t>(int64_t{t} * 512 / T) + 255; }
    void BuildMask(int32_t p) override {
        const int32_t w = W();
        for (int32_t y = 0; y < H(); ++y) {
            uint8_t* row = MaskRow(y);
            const int16_t* v = FRule.data() + static_cast<size_t>(y) * w;
            for (int32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(std::clamp(p + v[x] - 256, 0, 255));
        }
    }

private:
    std::vector<int16_t> FRule;
};

// The kinds drawn from the geometry around the centre: a table per pixel made once.
class TWipeCentred : public TWipeMask {
public:
    using TWipeMask::TWipeMask;
    // Calls TCustomWipe directly, skipping TWipeMask's clamps, so the centred kinds can take any
    // P0, such as an angle of 0.
    void SetParam(int32_t index, int32_t value) override { TCustomWipe::SetParam(index, value); }

protected:
    // dx, dy of each pixel's centre from the centre of the screen.
    template <class Fn> void ForPixels(Fn fn) {
        const int32_t w = W(), h = H();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                fn(static_cast<size_t>(y) * w + x, x + 0.5 - w / 2.0, y + 0.5 - h / 2.0);
    }
    void Paint(const std::vector<float>& table, float limit, uint8_t in, uint8_t out) {
        const int32_t w = W();
        for (int32_t y = 0; y < H(); ++y) {
            uint8_t* row = MaskRow(y);
            const float* v = table.data() + static_cast<size_t>(y) * w;
            // The test is strict: a value equal to the limit is outside.
            for (int32_t x = 0; x < w; ++x) row[x] = v[x] < limit ? in : out;
        }
    }
    std::vector<float> FTable;
};

// Angle of a pixel measured from `from`, in [0, 2 pi).
inline double AngleFrom(double dx, double dy, double from) {
    // The remainder is in [-pi, pi]; adding 2 pi to negatives gives the 0 .. 2 pi range.
    double a = std::remainder(std::atan2(dy, dx) - from, 2 * std::numbers::pi);
    return a < 0 ? a + 2 * std::numbers::pi : a;
}

// 36: a disc grows from the centre (Reverse: the leaving picture shrinks onto it).
class TWipeCircle : public TWipeCentred {
public:
    using TWipeCentred::TWipeCentred;
    // Restores TWipeMask's clamps for this kind.
    void SetParam(int32_t index, int32_t value) override { TWipeMask::SetParam(index, value); }
    void Prepare() override {
        TWipeMask::Prepare();
        FTable.resize(static_cast<size_t>(W()) * H());
        ForPixels([&](size_t i, double dx, double dy) { FTable[i] = static_cast<float>(dx * dx + dy * dy); });
        HardEdge = 1;
    }

protected:
    int32_t Phase(int32_t t, int32_t T) override {
        const double R = std::hypot(W() / 2.0, H() / 2.0);
        // The radius runs up to half the diagonal, so the disc reaches the corners; with Reverse
        // it counts down. Example: 640 x 480 gives R = 400, so radius 200 at t = T / 2.
        return RoundHalfEven(R * (Reverse ? T - t : t) / T);
    }
    // A pixel is in the disc when dx^2 + dy^2 <= c^2 (the squares are exact in a float up to 2^24).
    void BuildMask(int32_t c) override {
        // The added quarter puts a squared distance equal to c² inside, despite Paint's strict <.
        const float limit = static_cast<float>(static_cast<double>(c) * c) + 0.25f;
        // Reverse swaps which value lies inside the disc.
        Paint(FTable, limit, Reverse ? 0 : 255, Reverse ? 255 : 0);
    }
};

// 31: a clock hand sweeps the screen from the start angle P0 (degrees, 0 = 12 o'clock).
class TWipeClockhand : public TWipeCentred {
public:
    using TWipeCentred::TWipeCentred;
    void Prepare() override {
        TWipeMask::Prepare();
        // Degrees are turned into radians, less pi/2, because screen y grows downwards: straight
        // up has atan2 = -pi/2. Example: P0 = 90 gives a0 = 0, the 3 o'clock direction.
        const double a0 = Params[0] / 360.0 * 2 * std::numbers::pi - std::numbers::pi / 2;
        FTable.resize(static_cast<size_t>(W()) * H());
        ForPixels([&](size_t i, double dx, double dy) {
            const double a = AngleFrom(dx, dy, a0);
            // Reverse mirrors the angle so the sweep turns the other way. Pixels exactly on the
            // start line stay at 0 instead of 2 pi.
            FTable[i] = static_cast<float>(Reverse ? (a == 0 ? 0 : 2 * std::numbers::pi - a) : a);
        });
        HardEdge = 1;
    }

protected:
    // The phase is the step itself, so the mask is rebuilt every step. Example: t = Duration / 2
    // covers angles below pi, half the turn.
    int32_t Phase(int32_t t, int32_t) override { return t; }
    void BuildMask(int32_t t) override {
        Paint(FTable, static_cast<float>(2 * std::numbers::pi * t / std::max(1, Duration)), 255, 0);
    }
};

// 34, 35: a fan opens around the angle P0 (two opposite fans).
class TWipeFan : public TWipeCentred {
public:
    TWipeFan(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, bool twin)
        : TWipeCentred(t, o, n), FTwin(twin) {}
    void Prepare() override {
        TWipeMask::Prepare();
        const double a0 = Params[0] / 360.0 * 2 * std::numbers::pi - std::numbers::pi / 2;
        FTable.resize(static_cast<size_t>(W()) * H());
        ForPixels([&](size_t i, double dx, double dy) {
            double a = AngleFrom(dx, dy, a0);
            // Folds the angle into the distance from a0. Example: 2.5 rad stays 2.5.
            a = std::min(a, 2 * std::numbers::pi - a); // distance from a0, 0..pi
            // Twin fans fold again, to the distance from the nearer of a0 and its opposite
            // (0..pi/2). Example: 2.5 becomes 0.64.
            if (FTwin) a = std::min(a, std::numbers::pi - a);
            FTable[i] = static_cast<float>(a);
        });
        HardEdge = 1;
    }

protected:
    int32_t Phase(int32_t t, int32_t) override { return t; }
    void BuildMask(int32_t t) override {
        const double half = (FTwin ? std::numbers::pi / 2 : std::numbers::pi) * t / std::max(1, Duration);
        // A half-angle of pi takes in every pixel, so the mask is filled directly rather than by
        // Paint's strict <.
        if (!FTwin && half >= std::numbers::pi)
            ClearMask(255);
        else
            Paint(FTable, static_cast<float>(half), 255, 0);
    }

private:
    bool FTwin;
};

// 37, 38: blocks fill in along an inward spiral, or in a random order.
class TWipeBlocks : public TWipeMask {
public:
    TWipeBlocks(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, bool random)
        : TWipeMask(t, o, n), FRandom(random) {}
    void SetParam(int32_t index, int32_t value) override { TCustomWipe::SetParam(index, value); }
    void Prepare() override {
        TWipeMask::Prepare();
        // Block size is P0, at least 10 and at most the shorter side; the second line keeps it at
        // 1 or more on an empty target. Example: 60 on 640 x 480 gives 11 x 8 blocks.
        FSize = std::min({std::max(Params[0], 10), W(), H()});
        FSize = std::max(1, FSize);
        const int32_t nx = (W() + FSize - 1) / FSize, ny = (H() + FSize - 1) / FSize;
        FBlocks.clear();
        if (FRandom) {
            for (int32_t r = 0; r < ny; ++r)
                for (int32_t c = 0; c < nx; ++c) FBlocks.push_back(TPoint{c, r});
            // The shuffle draws from the shared RandomInt state, so the order depends on the
            // generator's earlier use.
            for (size_t i = FBlocks.size(); i-- > 1;)
                std::swap(FBlocks[i], FBlocks[static_cast<size_t>(RandomInt(static_cast<int32_t>(i + 1)))]);
        } else {
            int32_t left = 0, right = nx - 1, top = 0, bottom = ny - 1;
            // The spiral goes along the top row, down the right column, back along the bottom row
            // and up the left column, then narrows. The checks keep a lone leftover row or column
            // from being listed twice. Example: 3 x 2 gives (0,0) (1,0) (2,0) (2,1) (1,1) (0,1).
            while (left <= right && top <= bottom) {
                for (int32_t c = left; c <= right; ++c) FBlocks.push_back(TPoint{c, top});
                ++top;
                for (int32_t r = top; r <= bottom; ++r) FBlocks.push_back(TPoint{right, r});
                --right;
                if (top <= bottom) {
                    for (int32_t c = right; c >= left; --c) FBlocks.push_back(TPoint{c, bottom});
                    --bottom;
                }
                if (left <= right) {
                    for (int32_t r = bottom; r >= top; --r) FBlocks.push_back(TPoint{left, r});
                    ++left;
                }
            }
        }
        HardEdge = 1;
    }

protected:
    int32_t Phase(int32_t t, int32_t T) override {
        const int64_t last = static_cast<int64_t>(FBlocks.size()) - 1;
        // The phase is the index of the last block shown. A reversed spiral counts down from the
        // end. Example: 88 blocks, T = 100, t = 50 gives 43.
        return static_cast<int32_t>(last * (Reverse && !FRandom ? T - t : t) / T);
    }
    void BuildMask(int32_t k) override {
        ClearMask(0);
        const int32_t n = static_cast<int32_t>(FBlocks.size());
        const bool fromEnd = Reverse && !FRandom;
        // Forward fills blocks 0..k. A reversed spiral fills k..n-1, so at t = 0 only the last
        // block is shown. An empty list gives k = -1, which the bounds turn into no blocks.
        for (int32_t i = fromEnd ? std::max(0, k) : 0; i < (fromEnd ? n : std::min(n, k + 1)); ++i) {
            const TPoint b = FBlocks[static_cast<size_t>(i)];
            const int32_t x0 = b.X * FSize, y0 = b.Y * FSize;
            const int32_t x1 = std::min(W(), x0 + FSize), y1 = std::min(H(), y0 + FSize);
            for (int32_t y = y0; y < y1; ++y) std::memset(MaskRow(y) + x0, 255, static_cast<size_t>(x1 - x0));
        }
    }

private:
    bool FRandom;
    int32_t FSize = 10;
    std::vector<TPoint> FBlocks;
};

} // namespace

// p0 and p1 are written only for kinds with defaults; kinds 37 and 38 set only p0, and the rest
// leave both untouched.
std::unique_ptr<TCustomWipe> CreateMaskWipe(int32_t kind, TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n,
                                            int32_t& p0, int32_t& p1) {
    switch (kind) {
    case 2:
    case 3:
        p0 = 20;
        p1 = 1;
        return std::make_unique<TWipeBlind>(t, o, n, kind == 3);
    case 4:
    case 5:
        p0 = 30;
        p1 = 1;
        return std::make_unique<TWipeCurtain>(t, o, n, kind == 5);
    case 8:
    case 9:
    case 10:
        p0 = 80;
        p1 = 30;
        return std::make_unique<TWipeGrid>(t, o, n,
                                           kind == 8   ? TWipeGrid::goCorner
                                           : kind == 9 ? TWipeGrid::goColumn
                                                       : TWipeGrid::goRow);
    case 11: return std::make_unique<TWipeDither>(t, o, n);
    case 19: return std::make_unique<TWipeShadow>(t, o, n);
    case 31: return std::make_unique<TWipeClockhand>(t, o, n);
    case 34: return std::make_unique<TWipeFan>(t, o, n, false);
    case 35: return std::make_unique<TWipeFan>(t, o, n, true);
    case 36: return std::make_unique<TWipeCircle>(t, o, n);
    case 37:
    case 38: p0 = 60; return std::make_unique<TWipeBlocks>(t, o, n, kind == 38);
    default: return nullptr;
    }
}

} // namespace vobe

// TCustomWipe, the kinds drawn directly, the rule images and the factory. The mask kinds are in
// wipe_mask.cpp.
#include "graphics/wipe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "graphics/pixel_format.h"
#include "graphics/pixel_kernels.h"
#include "graphics/wipe_kinds.h"
#include "platform/globals.h"

namespace vobe {

namespace {

// Null until SetWipeRuleSource is called. While it is null, ReadWipeRule returns all-zero rules.
// Nothing in this file deletes the object it points to.
TWipeRuleSource* RuleSource = nullptr;

} // namespace

// Replaces the source for every later ReadWipeRule call. Passing null makes those calls return
// all-zero rules.
void SetWipeRuleSource(TWipeRuleSource* source) {
    RuleSource = source;
}

// ---- shared pieces -------------------------------------------------------------------------------

TWipeView::TWipeView(TCustomDIBX* s) {
    // A null surface, or a Lock that returns null, returns before the size fields are set. Every
    // user therefore tests Bits first, through WipeSurfacesFit or directly.
    if (!s) return;
    Bits = s->Lock(0, 0);
    if (!Bits) return;
    Pitch = s->Pitch();
    Width = s->Width();
    Height = s->Height();
    BitCount = s->BitCount();
    // 15-bit pixels take two bytes. Other formats round the bit count up to whole bytes: 16 gives
    // 2, 24 gives 3, 32 gives 4.
    Bpp = BitCount == 15 ? 2 : (BitCount + 7) / 8;
}

// The kinds that walk rows themselves call o.Row(y) and n.Row(y) for every row and column of the
// target. This check is what lets them do so: all three views are locked, share one bit count, the
// sources are at least as large as the target, and a row kernel exists for the format.
bool WipeSurfacesFit(const TWipeView& d, const TWipeView& o, const TWipeView& n) {
    return d.Bits && o.Bits && n.Bits && d.BitCount == o.BitCount && d.BitCount == n.BitCount &&
           o.Width >= d.Width && n.Width >= d.Width && o.Height >= d.Height && n.Height >= d.Height &&
           RowKernels(d.BitCount) != nullptr;
}

void WipeStretch(const TWipeView& d, TRect dr, const TWipeView& s, TRect sr) {
    // Sizes are taken as 64-bit so that the products i * sw and j * sh cannot overflow. An empty
    // destination or source rectangle draws nothing.
    const int64_t dw = RectW(dr), dh = RectH(dr), sw = RectW(sr), sh = RectH(sr);
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    std::vector<int32_t> xs(static_cast<size_t>(dw));
    // Nearest-neighbour mapping, rounded down, computed once per destination column. For example,
    // dw = 4 and sw = 2 give the source offsets 0, 0, 1, 1.
    for (int64_t i = 0; i < dw; ++i) xs[static_cast<size_t>(i)] = static_cast<int32_t>(sr.Left + i * sw / dw);
    const int bpp = d.Bpp;
    for (int64_t j = 0; j < dh; ++j) {
        const int64_t y = dr.Top + j;
        // Rows outside the destination view are skipped. Both rectangles may therefore reach past
        // their surfaces.
        if (y < 0 || y >= d.Height) continue;
        const int32_t sy = static_cast<int32_t>(sr.Top + j * sh / dh);
        // Likewise, source rows outside the source view leave that destination row as it was.
        if (sy < 0 || sy >= s.Height) continue;
        uint8_t* row = d.Row(static_cast<int32_t>(y));
        const uint8_t* srow = s.Row(sy);
        for (int64_t i = 0; i < dw; ++i) {
            const int64_t x = dr.Left + i;
            const int32_t sx = xs[static_cast<size_t>(i)];
            if (x < 0 || x >= d.Width || sx < 0 || sx >= s.Width) continue;
            // Copies d.Bpp bytes from the source. Callers pass views of the same bit count.
            std::memcpy(row + x * bpp, srow + static_cast<ptrdiff_t>(sx) * bpp, static_cast<size_t>(bpp));
        }
    }
}

int32_t RoundHalfEven(double v) {
    // nearbyint follows the current rounding mode. In the default round-to-nearest mode, halves go
    // to the even integer: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(v));
}

// ---- TCustomWipe ---------------------------------------------------------------------------------

TCustomWipe::TCustomWipe(TCustomDIBX* target, TCustomDIBX* oldImage, TCustomDIBX* newImage)
    : Target(target), OldImage(oldImage), NewImage(newImage) {}

void TCustomWipe::SetReverse(bool flag) {
    // Stored as 0 or 1. The call is virtual, so TWipeSpot rebuilds its distance table through it.
    Reverse = flag ? 1 : 0;
}

int32_t TCustomWipe::GetParam(int32_t index) {
    // Six parameter slots. An index outside 0..5 reads as 0.
    return index >= 0 && index < 6 ? Params[index] : 0;
}

void TCustomWipe::SetParam(int32_t index, int32_t value) {
    // An index outside 0..5 is ignored. The ripple and crack kinds override this to rebuild their
    // tables.
    if (index >= 0 && index < 6) Params[index] = value;
}

void TCustomWipe::SetMaskName(const std::string& name) {
    MaskName = name;
}

bool TCustomWipe::Step() {
    // Params 2..5 are reset on every step to the full area (0, 0, W, H), whatever a caller stored
    // there.
    Params[2] = 0;
    Params[3] = 0;
    Params[4] = W();
    Params[5] = H();
    // T is at least 1, so every DrawStep can divide by it; a Duration of 0 acts as one step. Step
    // never advances Elapsed itself, and reaching T returns true without drawing.
    const int32_t T = std::max(1, Duration);
    if (Elapsed >= T) return true;
    Target->AddClip(Target->BoundsRect());
    // A negative Elapsed draws as t = 0. DrawStep therefore always gets 0 <= t < T.
    DrawStep(std::max(0, Elapsed), T);
    return false;
}

uint32_t TCustomWipe::Grey(int32_t v) {
    // Out-of-range levels are clamped before conversion to the target's native format. For
    // example, 300 gives white and -5 gives black.
    const uint32_t g = static_cast<uint32_t>(std::clamp(v, 0, 255));
    return RGBToNative(Target->BitCount(), g, g, g);
}

// ---- rule images ---------------------------------------------------------------------------------

std::vector<int16_t> ReadWipeRule(const std::string& name, bool reverse, int32_t width, int32_t height) {
    // One value per target pixel, all zero to begin with. A negative width or height counts as 0.
    std::vector<int16_t> v(static_cast<size_t>(std::max(0, width)) * static_cast<size_t>(std::max(0, height)),
                           0);
    // With no name, no source or an empty area, the rule stays all zero.
    if (name.empty() || !RuleSource || v.empty()) return v;
    TDIBX pic;
    pic.SetSize(1, 1, 32);
    try {
        TMemoryStream data;
        int32_t key = 0;
        // The source supplies the data and the key that the picture loader needs. A false from
        // either call leaves the rule all zero.
        if (!RuleSource->ReadRule(name, data, key)) return v;
        if (!pic.LoadFromStream(data, key)) return v;
    } catch (const std::exception&) {
        return v; // a damaged rule image counts as none: all white
    }
    const int32_t pw = pic.Width(), ph = pic.Height();
    // Only a loaded 32-bit picture is used. Anything else leaves the rule all zero.
    if (pw <= 0 || ph <= 0 || pic.BitCount() != 32) return v;
    std::vector<int16_t> grey(static_cast<size_t>(pw) * static_cast<size_t>(ph));
    for (int32_t y = 0; y < ph; ++y)
        for (int32_t x = 0; x < pw; ++x) {
            uint32_t c = pic.GetPixel(x, y);
            // Inverting all bits turns each channel c into 255 - c.
            if (reverse) c = ~c;
            const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            // Each weighted channel is truncated on its own. White gives 91 + 102 + 60 = 253 and
            // black gives 0, so stored values run from -255 (black) to -2 (white).
            const int32_t k = static_cast<int32_t>(std::trunc(0.3588 * r)) +
                              static_cast<int32_t>(std::trunc(0.402 * g)) +
                              static_cast<int32_t>(std::trunc(0.2392 * b));
            grey[static_cast<size_t>(y) * pw + x] = static_cast<int16_t>(k - 255);
        }
    // The picture is tiled over the area by taking the coordinates modulo its size. A smaller
    // picture repeats, and a larger one is cut at the right and bottom.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            v[static_cast<size_t>(y) * width + x] = grey[static_cast<size_t>(y % ph) * pw + (x % pw)];
    return v;
}

// ---- kinds drawn directly ------------------------------------------------------------------------

namespace {

// 1: the arriving picture fades in, sliding from (P0, P1) to its place.
class TWipeFade : public TCustomWipe {
public:
    using TCustomWipe::TCustomWipe;

protected:
    void DrawStep(int32_t t, int32_t T) override {
        // r falls from (T - 1) / T at t = 0 to exactly 0 on the last drawn step. The offset
        // therefore ends at the picture's place.
        const double r = static_cast<double>(T - t - 1) / T;
        // The leaving picture is laid down fresh on each step, and the arriving one is blended
        // over it.
        Target->Assign(OldImage);
        Target->DrawAlpha(RoundHalfEven(r * Params[0]), RoundHalfEven(r * Params[1]),
                          static_cast<int32_t>(int64_t{t} * 256 / T), false, false, false,
                          NewImage->BoundsRect(), NewImage);
    }
};

// 6, 7: the arriving picture pushes the leaving one out.
class TWipeScroll : public TCustomWipe {
public:
    TWipeScroll(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, bool vertical)
        : TCustomWipe(t, o, n), FVertical(vertical) {}

protected:
    void DrawStep(int32_t t, int32_t T) override {
        const int32_t size = FVertical ? H() : W();
        // a is the distance moved so far. For example, size 640 at a quarter of the time gives a =
        // 160.
        const int32_t a = static_cast<int32_t>(int64_t{size} * t / T);
        // Forward, the leaving picture moves to -a and the arriving one enters at size - a, from
        // the right or bottom. Reverse mirrors both, bringing the arriving one in from the left or
        // top. The two are laid edge to edge, and the target is not cleared first.
        const int32_t po = Reverse ? a : -a, pn = Reverse ? a - size : size - a;
        Target->Draw(FVertical ? 0 : po, FVertical ? po : 0, false, false, false, OldImage->BoundsRect(),
                     OldImage);
        Target->Draw(FVertical ? 0 : pn, FVertical ? pn : 0, false, false, false, NewImage->BoundsRect(),
                     NewImage);
    }

private:
    bool FVertical;
};

// 12, 13: through white (black): the leaving picture brightens (darkens) fully, then the arriving one
// comes back from it.
class TWipeWhite : public TCustomWipe {
public:
    TWipeWhite(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, bool black)
        : TCustomWipe(t, o, n), FBlack(black) {}

protected:
    void DrawStep(int32_t t, int32_t T) override {
        // a runs from 0 to 510. Below 256, the leaving picture gets grey level a; from 256 on, the
        // arriving one gets 511 - a. Both halves meet at level 255, the full flash.
        const int32_t a = static_cast<int32_t>(int64_t{t} * 511 / T);
        Target->Assign(a < 256 ? OldImage : NewImage);
        const uint32_t g = Grey(a < 256 ? a : 511 - a);
        if (FBlack)
            Target->FillRectSub(Target->BoundsRect(), g);
        else
            Target->FillRectAdd(Target->BoundsRect(), g);
    }

private:
    bool FBlack;
};

// 14: the arriving picture out of a white flash.
class TWipeFlash : public TCustomWipe {
public:
    using TCustomWipe::TCustomWipe;

protected:
    void DrawStep(int32_t t, int32_t T) override {
        // b runs from 0 upward, stopping short of 255. The added grey therefore starts at white
        // and fades toward 1 at the last drawn step.
        const int32_t b = static_cast<int32_t>(int64_t{t} * 255 / T);
        Target->Assign(NewImage);
        Target->FillRectAdd(Target->BoundsRect(), Grey(255 - b));
    }
};

// 15: pixelation growing coarse on the leaving picture and fine again on the arriving one.
class TWipeMosaic : public TCustomWipe {
public:
    using TCustomWipe::TCustomWipe;

protected:
    void DrawStep(int32_t t, int32_t T) override {
        // p runs from 0 to 1022, with the change of picture at the middle.
        const int32_t p = static_cast<int32_t>(int64_t{t} * 1023 / T);
        // s is a scale in 256ths. It falls from 263 at p = 0 to 24 at p = 511, then rises from 24
        // at p = 512 back to 263 at p = 1022.
        const int32_t s = p <= 511 ? 263 - (p / 2) * 15 / 16 : ((p - 512) / 2) * 15 / 16 + 24;
        // The pictures are shrunk to a quarter of the size times s / 256, at least 1. For W = 640
        // that is 164 to 15 columns, so stretched back up the pixel blocks run from about 4 to
        // about 43 pixels.
        const int32_t w = std::max(1, (W() / 4) * s / 256), h = std::max(1, (H() / 4) * s / 256);
        const int32_t bits = Target->BitCount();
        // The two work surfaces are made once, at the first step, at the target's size and format.
        if (!FWork) {
            FWork = std::make_unique<TDIBX>();
            FWork->SetSize(W(), H(), bits);
            FSecond = std::make_unique<TDIBX>();
            FSecond->SetSize(W(), H(), bits);
        }
        const TRect small{0, 0, w, h};
        TWipeView work(FWork.get()), second(FSecond.get());
        TWipeView o(OldImage), n(NewImage), d(Target);
        // Nothing is drawn unless the three surfaces fit and the work surface still has the
        // target's format.
        if (!WipeSurfacesFit(d, o, n) || !work.Bits || work.BitCount != bits) return;
        // Shrunk copy of the leaving picture, or of the arriving one after p = 767.
        WipeStretch(work, small, p > 767 ? n : o, TRect{0, 0, W(), H()});
        // Between 256 and 767, the shrunk arriving picture is blended over. Opacity is 0..63 up to
        // p = 511, then jumps to 128..255. The blend thus covers the switch of base picture at the
        // middle.
        if (p >= 256 && p <= 767) {
            WipeStretch(second, small, n, TRect{0, 0, W(), H()});
            FWork->ClipRect = TRect{};
            FWork->DrawAlpha(0, 0, p <= 511 ? (p - 256) / 4 : (p - 256) / 2, false, false, false, small,
                             FSecond.get());
        }
        // Nearest-neighbour stretching of the small copy back over the whole target is what makes
        // the blocks.
        WipeStretch(d, TRect{0, 0, W(), H()}, work, small);
    }

private:
    std::unique_ptr<TDIBX> FWork, FSecond;
};

// 16, 17, 32, 33: one column (row) of the source drawn out over the part behind the moving edge; the
// rubber kinds stretch a band that narrows to one column at half time.
class TWipeSudare : public TCustomWipe {
public:
    TWipeSudare(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, bool vertical, bool rubber)
        : TCustomWipe(t, o, n), FVertical(vertical), FRubber(rubber) {}

protected:
    void DrawStep(int32_t t, int32_t T) override {
        TWipeView d(Target), o(OldImage), n(NewImage);
        if (!WipeSurfacesFit(d, o, n)) return;
        const int32_t size = FVertical ? H() : W();
        // x runs from 0 to 2 * size - 2. In the second half, the arriving picture is used and x is
        // mirrored back, so the edge goes out and returns. For example, size 100 at 0.6 of the
        // time gives x = 119, which becomes 80 on the arriving picture.
        int32_t x = static_cast<int32_t>(int64_t{2 * size - 1} * t / T);
        const TWipeView* s = &o;
        if (x >= size) {
            s = &n;
            x = 2 * size - x - 1;
        }
        int32_t g = 1;
        // For the rubber kinds, the band is widest at the start and end and narrows to 1 at half
        // time. It scales with |t - T/2| and x / 2.
        if (FRubber) g = std::max(1, RoundHalfEven(std::fabs(t - T / 2.0) * (x / 2.0) / (T / 2.0)));
        // The band is never wider than the stretched part, whose length is x + 1.
        g = std::min(g, x + 1);
        // Along the axis: the stretched part [a, b) reads the band [sa, sa + g); the rest is copied.
        const int32_t a = Reverse ? size - x - 1 : 0, b = Reverse ? size : x + 1;
        const int32_t sa = Reverse ? size - x - 1 : x - g + 1;
        const int32_t other = FVertical ? W() : H();
        std::vector<int32_t> map(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i)
            map[static_cast<size_t>(i)] =
                (i >= a && i < b) ? sa + static_cast<int32_t>(int64_t{i - a} * g / (b - a)) : i;
        const int bpp = d.Bpp;
        // Vertical kinds copy whole source rows chosen by the map. Horizontal kinds remap the
        // columns of every row.
        for (int32_t j = 0; j < (FVertical ? size : other); ++j) {
            uint8_t* row = d.Row(j);
            if (FVertical) {
                std::memcpy(row, s->Row(map[static_cast<size_t>(j)]), static_cast<size_t>(other) * bpp);
            } else {
                const uint8_t* srow = s->Row(j);
                for (int32_t i = 0; i < size; ++i)
                    std::memcpy(row + static_cast<ptrdiff_t>(i) * bpp,
                                srow + static_cast<ptrdiff_t>(map[static_cast<size_t>(i)]) * bpp,
                                static_cast<size_t>(bpp));
            }
        }
    }

private:
    bool FVertical, FRubber;
};

// 22, 23: the leaving picture shrinks, fades and turns away (the arriving one grows in).
class TWipeSmall : public TCustomWipe {
public:
    TWipeSmall(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, bool big) : TCustomWipe(t, o, n), FBig(big) {}

protected:
    void DrawStep(int32_t t, int32_t T) override {
        const int32_t sign = Reverse ? -1 : 1;
        // Kind 22 draws the leaving picture over the arriving one. Kind 23 draws the arriving one
        // over the leaving one.
        TCustomDIBX* under = FBig ? OldImage : NewImage;
        TCustomDIBX* over = FBig ? NewImage : OldImage;
        // v falls from about 255 to 0 for kind 22 and rises from 0 to about 255 for kind 23. The
        // same v goes into the call three times.
        const int32_t v = RoundHalfEven(255.0 * (FBig ? t : T - t - 1) / T);
        // The angle grows from 0 toward Params[0] for kind 22 and shrinks from it toward 0 for
        // kind 23. Reverse turns the other way.
        const int32_t angle =
            sign * RoundHalfEven(static_cast<double>(Params[0]) * (FBig ? T - t - 1 : t) / T);
        Target->Assign(under);
        Target->DrawRotate(W() / 2, H() / 2, v, false, false, false, angle, over->Height() / 2,
                           over->Width() / 2, over->BoundsRect(), over, v, v);
    }

private:
    bool FBig;
};

// 18: a white ring spreads from the centre (Reverse: closes in from the corners).
class TWipeSpot : public TCustomWipe {
public:
    using TCustomWipe::TCustomWipe;
    void SetReverse(bool flag) override {
        TCustomWipe::SetReverse(flag);
        // Builds the distance table from W() and H() at the time of the call.
        const int32_t w = W(), h = H();
        const double R = std::hypot(h / 2.0, w / 2.0);
        const int32_t r = RoundHalfEven(R);
        // b later runs from 0 up to r + 512. The level therefore passes the largest stored
        // distance, r, by as much as 512.
        FSpan = r + 512;
        FDist.assign(static_cast<size_t>(w) * static_cast<size_t>(std::max(0, h)), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t d = RoundHalfEven(std::hypot(y - h / 2.0, x - w / 2.0));
                // Reverse stores r - d, so corners hold the smallest values and the centre the
                // largest.
                FDist[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(Reverse ? r - d : d);
            }
    }
    void Prepare() override {
        // Builds the table if no SetReverse call has built it. DrawStep does the same, so drawing
        // without Prepare also works.
        if (FDist.empty()) SetReverse(Reverse != 0);
    }

protected:
    void DrawStep(int32_t t, int32_t T) override {
        if (FDist.empty()) SetReverse(Reverse != 0);
        TWipeView d(Target), o(OldImage), n(NewImage);
        if (!WipeSurfacesFit(d, o, n)) return;
        const TRowKernels* k = RowKernels(d.BitCount);
        // b runs from 0 to FSpan - 1 as t goes from 0 to T - 1.
        const int32_t b = static_cast<int32_t>(int64_t{t} * FSpan / T);
        for (int32_t y = 0; y < d.Height; ++y)
            k->WipeShade(d.Row(y), o.Row(y), n.Row(y), FDist.data() + static_cast<size_t>(y) * d.Width, b,
                         d.Width, false);
    }

private:
    std::vector<uint16_t> FDist;
    int32_t FSpan = 512;
};

// 20, 21: the rule image lights (darkens) the leaving picture and the arriving one comes out of it.
class TWipeShadowWhite : public TCustomWipe {
public:
    TWipeShadowWhite(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, bool black)
        : TCustomWipe(t, o, n), FBlack(black) {}
    void Prepare() override {
        // The rule is read at the target's size. Reverse inverts the rule picture.
        const std::vector<int16_t> v = ReadWipeRule(MaskName, Reverse != 0, W(), H());
        // level = clamp(p + v - 256, 0, 511) = clamp(p - (256 - v), 0, 511)
        FLevels.resize(v.size());
        // v lies between -255 and 0, so the stored levels lie between 256 and 511. White stores
        // 258 and black stores 511.
        for (size_t i = 0; i < v.size(); ++i) FLevels[i] = static_cast<uint16_t>(256 - v[i]);
    }

protected:
    void DrawStep(int32_t t, int32_t T) override {
        // Builds the levels on the first step if Prepare was not called.
        if (FLevels.empty()) Prepare();
        TWipeView d(Target), o(OldImage), n(NewImage);
        // A rule built for a smaller area, such as before the size was known, is not used, and
        // nothing is drawn.
        if (!WipeSurfacesFit(d, o, n) || FLevels.size() < static_cast<size_t>(d.Width) * d.Height) return;
        const TRowKernels* k = RowKernels(d.BitCount);
        // p runs from 255 to 1022 across the wipe.
        const int32_t p = static_cast<int32_t>(int64_t{t} * 768 / T) + 255;
        for (int32_t y = 0; y < d.Height; ++y)
            k->WipeShade(d.Row(y), o.Row(y), n.Row(y), FLevels.data() + static_cast<size_t>(y) * d.Width, p,
                         d.Width, FBlack);
    }

private:
    bool FBlack;
    std::vector<uint16_t> FLevels;
};

// 24: a ring wave runs out from the centre, the arriving picture rippling behind its front.
class TWipeRipple : public TCustomWipe {
public:
    TWipeRipple(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n) : TCustomWipe(t, o, n) {
        const int32_t w = W(), h = H();
        // For an odd size, the larger half sets the quarter tables. For example, w = 641 gives FCx
        // = 320 and FQw = 321, and the tables are mirrored into the other three quarters.
        FCx = w / 2;
        FCy = h / 2;
        FQw = std::max(FCx, w - FCx);
        FQh = std::max(FCy, h - FCy);
        // Ring width: two thirds of the smaller half size, at least 4. For 640 x 480 that is 160.
        FL = std::max(4, 2 * std::min(w / 2, h / 2) / 3);
        FDist.resize(static_cast<size_t>(FQw) * FQh);
        FCos.resize(FDist.size());
        FSin.resize(FDist.size());
        for (int32_t y = 0; y < FQh; ++y)
            for (int32_t x = 0; x < FQw; ++x) {
                // Pixel centres sit half a pixel off the axes, so r is never 0 in the divisions
                // below.
                const double dx = x + 0.5, dy = y + 0.5, r = std::hypot(dx, dy);
                const size_t i = static_cast<size_t>(y) * FQw + x;
                FDist[i] = RoundHalfEven(r);
                // Direction cosine and sine in 16.16 fixed point.
                FCos[i] = RoundHalfEven(dx / r * 65536.0);
                FSin[i] = RoundHalfEven(dy / r * 65536.0);
            }
        // Distance from the centre to a corner. The front has to pass it by one ring width to end.
        FReach = RoundHalfEven(std::hypot(h / 2.0, w / 2.0));
        BuildProfile();
    }
    void SetParam(int32_t index, int32_t value) override {
        // The profile is rebuilt only when Params[0] actually changes.
        const bool changed = index == 0 && value != Params[0];
        TCustomWipe::SetParam(index, value);
        if (changed) BuildProfile();
    }

protected:
    void DrawStep(int32_t t, int32_t T) override {
        TWipeView d(Target), o(OldImage), n(NewImage);
        if (!WipeSurfacesFit(d, o, n)) return;
        // f is the front's distance from the centre. It runs from 0 toward FReach + FL.
        const int32_t f = static_cast<int32_t>(int64_t{t} * (FReach + FL) / T);
        // Only 4- and 2-byte pixels are drawn. With 3-byte pixels, the target keeps its contents.
        if (d.Bpp == 4)
            Compose<uint32_t>(d, o, n, f);
        else if (d.Bpp == 2)
            Compose<uint16_t>(d, o, n, f);
    }

private:
    // Pixel (x, y) reads the quarter tables at (|x - cx| folded, |y - cy| folded); its ring index is
    // j = d + L - 1 - f.
    template <class P> void Compose(const TWipeView& d, const TWipeView& o, const TWipeView& n, int32_t f) {
        const int32_t w = d.Width, h = d.Height;
        for (int32_t y = 0; y < h; ++y) {
            const bool up = y < FCy;
            const int32_t qy = up ? FCy - 1 - y : y - FCy;
            P* row = reinterpret_cast<P*>(d.Row(y));
            const P* orow = reinterpret_cast<const P*>(o.Row(y));
            const P* nrow = reinterpret_cast<const P*>(n.Row(y));
            const size_t base = static_cast<size_t>(qy) * FQw;
            for (int32_t x = 0; x < w; ++x) {
                const bool left = x < FCx;
                const size_t i = base + static_cast<size_t>(left ? FCx - 1 - x : x - FCx);
                // j above FL - 1 means the front has not reached the pixel yet. j below 0 means
                // the ring has passed it. For example, with L = 160 and f = 300, distance 250
                // gives j = 109 (inside the ring) and distance 100 gives j = -41 (arrived).
                const int32_t j = FDist[i] + FL - 1 - f;
                if (j > FL - 1) {
                    row[x] = orow[x];
                } else if (j < 0) {
                    row[x] = nrow[x];
                } else {
                    const int32_t p = FProfile[static_cast<size_t>(j)];
                    // The profile value is split along the radial direction. The quadrant signs
                    // below make a positive value read further from the centre.
                    const int32_t ox = static_cast<int32_t>((int64_t{p} * FCos[i]) >> 16);
                    const int32_t oy = static_cast<int32_t>((int64_t{p} * FSin[i]) >> 16);
                    const int32_t sx = x + (left ? -ox : ox), sy = y + (up ? -oy : oy);
                    // A displaced read outside the picture falls back to the pixel's own arriving
                    // colour.
                    row[x] = (sx >= 0 && sx < w && sy >= 0 && sy < h)
                                 ? reinterpret_cast<const P*>(n.Row(sy))[sx]
                                 : nrow[x];
                }
            }
        }
    }
    void BuildProfile() {
        // Sawtooth of four ramps, each rising from 0 toward Params[0]. With L = 160 and P0 = 5: q
        // = 40, and each 40 entries read 0..4.
        const int32_t q = std::max(1, FL / 4);
        FProfile.resize(static_cast<size_t>(FL));
        for (int32_t i = 0; i < FL; ++i) FProfile[static_cast<size_t>(i)] = (i % q) * Params[0] / q;
    }
    // FL starts at 4, the constructor's minimum.
    int32_t FCx = 0, FCy = 0, FQw = 0, FQh = 0, FL = 4, FReach = 0;
    std::vector<int32_t> FDist, FCos, FSin, FProfile;
};

// The box blur of one surface into another of the same size and format (see wipe.h).
void BoxBlur(TCustomDIBX* src, TDIBX& dst, int32_t r) {
    const int32_t w = src->Width(), h = src->Height(), bits = src->BitCount();
    // The result has the source's size and format.
    dst.SetSize(w, h, bits);
    const TChannelLayout L = ChannelLayout(bits);
    const uint32_t masks[3] = {L.RMask, L.GMask, L.BMask};
    const int32_t shifts[3] = {L.RShift, L.GShift, L.BShift};
    // Working copy of the pixels, read through GetPixel.
    std::vector<uint32_t> pass(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) pass[static_cast<size_t>(y) * w + x] = src->GetPixel(x, y);
    // Window length. For example, r = 1 averages 3 pixels.
    const int32_t n = 2 * r + 1;
    // One box pass over every row, or over every column when vertical. Each channel's result is
    // ORed into a zeroed buffer. Bits outside the three channel masks come out 0.
    auto run = [&](bool vertical) {
        std::vector<uint32_t> out(pass.size());
        const int32_t lines = vertical ? w : h, len = vertical ? h : w;
        for (int32_t l = 0; l < lines; ++l) {
            auto at = [&](int32_t i) {
                // Reads past either end repeat the edge pixel.
                i = std::clamp(i, 0, len - 1);
                return pass[vertical ? static_cast<size_t>(i) * w + l : static_cast<size_t>(l) * w + i];
            };
            for (int c = 0; c < 3; ++c) {
                if (!masks[c]) continue;
                uint32_t sum = 0;
                // Sum of the window centred on position 0. With r = 1, it is p0 + p0 + p1, and the
                // first output is that sum divided by 3, rounded down.
                for (int32_t i = -r; i <= r; ++i) sum += (at(i) & masks[c]) >> shifts[c];
                for (int32_t i = 0; i < len; ++i) {
                    const size_t k =
                        vertical ? static_cast<size_t>(i) * w + l : static_cast<size_t>(l) * w + i;
                    out[k] |= ((sum / n) << shifts[c]) & masks[c];
                    // Slides the window: after writing position i, it adds i + r + 1 and drops i -
                    // r.
                    sum += (at(i + r + 1) & masks[c]) >> shifts[c];
                    sum -= (at(i - r) & masks[c]) >> shifts[c];
                }
            }
        }
        // The second pass reads the first pass's result.
        pass.swap(out);
    };
    // An empty source skips both passes.
    if (w > 0 && h > 0) {
        run(false);
        run(true);
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) dst.SetPixel(x, y, pass[static_cast<size_t>(y) * w + x]);
}

// 25, 26: the leaving picture blurs, flashes white (black), and the arriving one sharpens out of it.
class TWipeBlurWhite : public TCustomWipe {
public:
    TWipeBlurWhite(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, bool black)
        : TCustomWipe(t, o, n), FBlack(black) {}

protected:
    void DrawStep(int32_t t, int32_t T) override {
        if (!FReady) {
            // Blurred copies are made once, on the first step, at radius min(W, H) / 20. For 640 x
            // 480 that is 24.
            const int32_t r = std::min(W(), H()) / 20;
            BoxBlur(OldImage, FOld, r);
            BoxBlur(NewImage, FNew, r);
            FReady = true;
        }
        // p runs from 0 to 638 through four phases.
        const int32_t p = static_cast<int32_t>(int64_t{t} * 639 / T);
        const TRect all = Target->BoundsRect();
        auto flash = [&](int32_t v) {
            if (FBlack)
                Target->FillRectSub(all, Grey(v));
            else
                Target->FillRectAdd(all, Grey(v));
        };
        // 0..255: the blurred leaving picture rises over the sharp one.
        if (p < 256) {
            Target->Assign(OldImage);
            Target->DrawAlpha(0, 0, p, false, false, false, FOld.BoundsRect(), &FOld);
        } else if (p < 320) {
            Target->Assign(&FOld);
            flash((p - 256) * 4);
        } else if (p < 384) {
            Target->Assign(&FNew);
            flash((383 - p) * 4);
        } else {
            Target->Assign(NewImage);
            Target->DrawAlpha(0, 0, 639 - p, false, false, false, FNew.BoundsRect(), &FNew);
        }
    }

private:
    bool FBlack, FReady = false;
    TDIBX FOld, FNew;
};

// 27, 28: rows (columns) turn over like cards, one after the other.
class TWipeTwist : public TCustomWipe {
public:
    TWipeTwist(TCustomDIBX* t, TCustomDIBX* o, TCustomDIBX* n, bool vertical)
        : TCustomWipe(t, o, n), FVertical(vertical) {}

protected:
    void DrawStep(int32_t t, int32_t T) override {
        TWipeView d(Target), o(OldImage), n(NewImage);
        if (!WipeSurfacesFit(d, o, n)) return;
        const int32_t lines = FVertical ? W() : H(), len = FVertical ? H() : W();
        // phi runs from 0 to just under 3π/2.
        const double phi = t * (3 * std::numbers::pi / 2) / T;
        // Each line (row, or column for V): its source picture and the part x0 .. x0 + aw that shows
        // it squeezed, the rest black; a line not turning shows itself whole.
        std::vector<TLine> at(static_cast<size_t>(lines));
        for (int32_t line = 0; line < lines; ++line) {
            // Reverse starts the turning with the last line.
            const int32_t k = Reverse ? lines - 1 - line : line;
            // Line k starts at k / lines * π/2 and turns for π. The first line is done at π and
            // the last just before 3π/2.
            const double e = phi - (static_cast<double>(k) / lines) * std::numbers::pi / 2;
            // Lines not yet turning show the leaving picture; lines done show the arriving one.
            if (e < 0 || e >= std::numbers::pi) {
                at[static_cast<size_t>(line)] = TLine{e < 0 ? &o : &n, 0, len};
                continue;
            }
            // During the first quarter turn, w is positive and the leaving picture is squeezed.
            // During the second, w is negative and the arriving one appears. At π/2 the width is 0
            // and the line is all black.
            const int32_t w = RoundHalfEven(std::cos(e) * len);
            const int32_t aw = std::abs(w);
            at[static_cast<size_t>(line)] = TLine{w > 0 ? &o : &n, (len - aw) / 2, aw};
        }
        if (d.Bpp == 4)
            Compose<uint32_t>(d, at, lines, len);
        else if (d.Bpp == 2)
            Compose<uint16_t>(d, at, lines, len);
    }

private:
    struct TLine {
        const TWipeView* s;
        int32_t x0, aw;
    };
    // Reads of a squeezed line step by len / aw with the remainder carried, so that pixel i reads
    // exactly (i - x0) x len / aw.
    struct TWalk {
        int32_t q = 0, r = 0;
        void Step(const TLine& l, int32_t len) {
            // For example, len = 10 and aw = 4 read 0, 2, 5, 7, each equal to i * 10 / 4 rounded
            // down. A line of width 0 never steps.
            q += len / l.aw;
            r += len % l.aw;
            if (r >= l.aw) {
                r -= l.aw;
                ++q;
            }
        }
    };
    template <class P>
    void Compose(const TWipeView& d, const std::vector<TLine>& at, int32_t lines, int32_t len) {
        if (FVertical) {
            // Rows are visited top-down, so each column keeps its own walk. It advances only on
            // rows inside its part.
            std::vector<TWalk> walks(static_cast<size_t>(lines));
            for (int32_t y = 0; y < len; ++y) {
                P* row = reinterpret_cast<P*>(d.Row(y));
                for (int32_t x = 0; x < lines; ++x) {
                    const TLine& l = at[static_cast<size_t>(x)];
                    if (y < l.x0 || y >= l.x0 + l.aw) {
                        // Outside the squeezed part the pixel is black.
                        row[x] = 0;
                        continue;
                    }
                    TWalk& w = walks[static_cast<size_t>(x)];
                    row[x] = reinterpret_cast<const P*>(l.s->Row(w.q))[x];
                    w.Step(l, len);
                }
            }
            return;
        }
        for (int32_t y = 0; y < lines; ++y) {
            const TLine& l = at[static_cast<size_t>(y)];
            P* row = reinterpret_cast<P*>(d.Row(y));
            const P* src = reinterpret_cast<const P*>(l.s->Row(y));
            // A line not turning is copied whole.
            if (l.aw == len) {
                std::memcpy(row, src, static_cast<size_t>(len) * sizeof(P));
                continue;
            }
            // Cleared to black first. The squeezed part is then filled from the walk.
            std::fill(row, row + len, P{0});
            TWalk w;
            for (int32_t x = l.x0; x < l.x0 + l.aw; ++x) {
                row[x] = src[w.q];
                w.Step(l, len);
            }
        }
    }

    bool FVertical;
};

// 29: the leaving picture cracks into tiles that jump up and fall away, one after the other.
class TWipeCrack : public TCustomWipe {
public:
    using TCustomWipe::TCustomWipe;
    void SetParam(int32_t index, int32_t value) override {
        if (index == 0) {
            // Tiles are at least 16 pixels. The tiles are rebuilt only when the size actually
            // changes.
            value = std::max(16, value);
            if (value == Params[0]) return;
            TCustomWipe::SetParam(0, value);
            BuildTiles();
        } else if (index == 1) {
            // A negative delay counts as 0.
            TCustomWipe::SetParam(1, std::max(0, value));
        } else {
            TCustomWipe::SetParam(index, value);
        }
    }
    void Prepare() override {
        // Builds the tiles if no size change has built them. DrawStep does the same.
        if (FTiles.empty()) BuildTiles();
    }

protected:
    struct TTile {
        int32_t X, Y, Drift;
    };
    void BuildTiles() {
        const int32_t s = std::max(16, Params[0]);
        // Grid covering the picture, with partial tiles at the right and bottom counted.
        const int32_t nx = (W() + s - 1) / s, ny = (H() + s - 1) / s;
        std::vector<int32_t> order(static_cast<size_t>(std::max(0, nx * ny)));
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
        // Shuffles the grid order with RandomInt. The shuffled order is the order in which tiles
        // drop.
        for (size_t i = order.size(); i-- > 1;)
            std::swap(order[i], order[static_cast<size_t>(RandomInt(static_cast<int32_t>(i + 1)))]);
        FTiles.clear();
        // Each tile keeps its grid place and a random sideways drift in hundredths of a pixel per
        // step.
        for (int32_t o : order) FTiles.push_back(TTile{(o % nx) * s, (o / nx) * s, RandomInt(200) - 100});
        FFall = 0;
        while ((5 * int64_t{FFall} * FFall - 1500 * int64_t{FFall}) / 1000 < H()) ++FFall;
    }
    void DrawStep(int32_t t, int32_t T) override {
        if (FTiles.empty()) BuildTiles();
        const int32_t s = std::max(16, Params[0]), delay = std::max(0, Params[1]);
        const int64_t count = static_cast<int64_t>(FTiles.size());
        // b spans FFall plus the delays of all the later tiles, so the last tile has fallen out by
        // the end.
        const int64_t b = int64_t{t} * (FFall + (count - 1) * delay) / T;
        // The arriving picture lies under everything.
        Target->Assign(NewImage);
        // Tiles that have not started yet are drawn in place.
        for (size_t j = 0; j < FTiles.size(); ++j) {
            const TTile& tile = FTiles[j];
            if (b < static_cast<int64_t>(j) * delay)
                Target->Draw(tile.X, tile.Y, false, false, false,
                             TRect{tile.X, tile.Y, tile.X + s, tile.Y + s}, OldImage);
        }
        // Moving tiles are drawn from last to first, so earlier tiles end on top.
        for (size_t j = FTiles.size(); j-- > 0;) {
            const TTile& tile = FTiles[j];
            const int64_t a = b - static_cast<int64_t>(j) * delay;
            if (a < 0) continue;
            // Tiles below the picture are no longer drawn.
            const int64_t y = tile.Y + (5 * a * a - 1500 * a) / 1000;
            if (y >= H()) continue;
            const int64_t x = tile.X + a * tile.Drift / 100;
            Target->Draw(Sat32(x), Sat32(y), false, false, false,
                         TRect{tile.X, tile.Y, tile.X + s, tile.Y + s}, OldImage);
        }
    }

private:
    std::vector<TTile> FTiles;
    int32_t FFall = 0;
};

// 30: zoom into the point (P0, P1) of the leaving picture and back out of the arriving one.
class TWipeZoomin : public TCustomWipe {
public:
    using TCustomWipe::TCustomWipe;

protected:
    void DrawStep(int32_t t, int32_t T) override {
        TWipeView d(Target), o(OldImage), n(NewImage);
        if (!WipeSurfacesFit(d, o, n)) return;
        // q runs from 0 to 2. The first half zooms into the leaving picture and the second zooms
        // back out of the arriving one.
        const double q = 2.0 * t / T;
        const bool first = q < 1;
        // f is the visible fraction, falling to 0 and then rising back to 1. c moves the centre
        // from the picture's middle to (P0, P1) and back.
        const double f = first ? 1 - q : q - 1, c = first ? q : 2 - q;
        const int32_t w = W(), h = H();
        // The viewport keeps at least one pixel.
        const int32_t vw = std::clamp(static_cast<int32_t>(w * f), 1, w),
                      vh = std::clamp(static_cast<int32_t>(h * f), 1, h);
        const double cx = w / 2.0 + (Params[0] - w / 2.0) * c, cy = h / 2.0 + (Params[1] - h / 2.0) * c;
        // Clamping keeps the viewport inside the picture. For example, 640 x 480 at q = 0.5 with
        // the default centre gives vw = 320 and l = 160.
        const int32_t l = std::clamp(static_cast<int32_t>(cx - vw / 2.0), 0, w - vw);
        const int32_t tp = std::clamp(static_cast<int32_t>(cy - vh / 2.0), 0, h - vh);
        WipeStretch(d, TRect{0, 0, w, h}, first ? o : n, TRect{l, tp, l + vw, tp + vh});
    }
};

} // namespace

// ---- the factory ---------------------------------------------------------------------------------

std::unique_ptr<TCustomWipe> CreateWipe(int32_t kind, TCustomDIBX* target, TCustomDIBX* oldImage,
                                        TCustomDIBX* newImage) {
    // Any null surface gives no wipe.
    if (!target || !oldImage || !newImage) return nullptr;
    TCustomDIBX *t = target, *o = oldImage, *n = newImage;
    std::unique_ptr<TCustomWipe> w;
    // Default parameters. Some kinds set their own below; all go in through SetParam after
    // construction.
    int32_t p0 = 0, p1 = 0;
    switch (kind) {
    case 1: w = std::make_unique<TWipeFade>(t, o, n); break;
    case 6: w = std::make_unique<TWipeScroll>(t, o, n, false); break;
    case 7: w = std::make_unique<TWipeScroll>(t, o, n, true); break;
    case 12: w = std::make_unique<TWipeWhite>(t, o, n, false); break;
    case 13: w = std::make_unique<TWipeWhite>(t, o, n, true); break;
    case 14: w = std::make_unique<TWipeFlash>(t, o, n); break;
    case 15: w = std::make_unique<TWipeMosaic>(t, o, n); break;
    case 16: w = std::make_unique<TWipeSudare>(t, o, n, false, false); break;
    case 17: w = std::make_unique<TWipeSudare>(t, o, n, true, false); break;
    case 18: w = std::make_unique<TWipeSpot>(t, o, n); break;
    case 20: w = std::make_unique<TWipeShadowWhite>(t, o, n, false); break;
    case 21: w = std::make_unique<TWipeShadowWhite>(t, o, n, true); break;
    case 22: w = std::make_unique<TWipeSmall>(t, o, n, false); break;
    case 23: w = std::make_unique<TWipeSmall>(t, o, n, true); break;
    case 24:
        w = std::make_unique<TWipeRipple>(t, o, n);
        p0 = 5;
        break;
    case 25: w = std::make_unique<TWipeBlurWhite>(t, o, n, false); break;
    case 26: w = std::make_unique<TWipeBlurWhite>(t, o, n, true); break;
    case 27: w = std::make_unique<TWipeTwist>(t, o, n, false); break;
    case 28: w = std::make_unique<TWipeTwist>(t, o, n, true); break;
    case 29:
        w = std::make_unique<TWipeCrack>(t, o, n);
        p0 = 64;
        p1 = 3;
        break;
    case 30:
        w = std::make_unique<TWipeZoomin>(t, o, n);
        p0 = target->Width() / 2;
        p1 = target->Height() / 2;
        break;
    case 32: w = std::make_unique<TWipeSudare>(t, o, n, false, true); break;
    case 33: w = std::make_unique<TWipeSudare>(t, o, n, true, true); break;
    // Every other number goes to the mask kinds, together with p0 and p1.
    default: w = CreateMaskWipe(kind, t, o, n, p0, p1); break;
    }
    // An unknown kind gives null.
    if (!w) return nullptr;
    // This goes through the virtual SetParam, so the ripple and crack overrides see the defaults
    // and rebuild their tables.
    w->SetParam(0, p0);
    w->SetParam(1, p1);
    return w;
}

} // namespace vobe

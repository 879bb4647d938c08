/*
 * Software drawing onto TPixelView targets of 8, 15, 16, 24 or 32 bits: fills, positioned copies
 * and blends with clipping and mirroring, rotation with zoom, stretches, glyph cells, palette
 * draws and tiling. Each public operation first checks the formats. It then plans which
 * destination pixels it touches and which source pixels feed them, through PlanBlit,
 * PlanStretchAxis, TRotation with Inside, or PlanCells. Rows then go to ApplyRow or KernelRow.
 * Forward rows of 15, 16 or 32 bits use the packed kernels that RowKernels returns for the SIMD
 * level in use; mirrored rows and other depths use the pxref reference rows. Sampled draws first
 * copy their samples into a forward row with TGather so the same row operations apply.
 */
#include "graphics/pixel_ops.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/pixel_kernels.h"
#include "graphics/pixel_ref.h"

namespace vobe::px {

namespace {

// Angles are in 256ths of a turn and are turned into radians with this in TRotation.
constexpr double Pi = 3.14159265358979323846;

// Bytes per pixel; 0 marks a depth the run-time operations refuse, which Drawable relies on.
// Depths 15 and 16 both take 2 bytes.
int BytesOf(int32_t bits) {
    switch (bits) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

// Targets of the run-time operations.
bool Drawable(const TPixelView& d) {
    return d.Valid() && BytesOf(d.BitCount) > 0;
}

// Only the depth is compared; d's own validity comes from Drawable, and sizes are left to the
// clipping plans.
bool SameFormat(const TPixelView& d, const TPixelView& s) {
    return s.Valid() && s.BitCount == d.BitCount;
}

// The mask is indexed with source coordinates, so it must be an 8-bit view at least as large as
// the source.
bool MaskCovers(const TPixelView& m, int32_t w, int32_t h) {
    return m.Valid() && m.BitCount == 8 && m.Width >= w && m.Height >= h;
}

// Brings levels and alphas into 0..255: -5 gives 0 and 300 gives 255. Callers treat 0 as drawing
// nothing.
uint32_t Clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint32_t>(v);
}

enum TRowOp { roCopy, roAlpha, roAdd, roMask, roMaskAlpha, roMaskAdd };

// The reference form of one row, for any depth and either direction: step is +1 or -1 for the
// source and mask reads. For 8-bit rows an add goes to AddBytes, which takes no level.
template <class F>
void RefRow(TRowOp op, uint8_t* d, const uint8_t* s, const uint8_t* m, int step, int n, uint32_t a,
            int64_t key) {
    switch (op) {
    case roCopy: pxref::CopyKey<F>(d, s, step, n, key); break;
    case roAlpha: pxref::Alpha<F>(d, s, step, n, a, key); break;
    case roAdd:
        if constexpr (F::Bytes == 1)
            pxref::AddBytes(d, s, step, n, key);
        else
            pxref::Add<F>(d, s, step, n, a, key);
        break;
    case roMask: pxref::Mask<F>(d, s, m, step, n); break;
    case roMaskAlpha: pxref::MaskAlpha<F>(d, s, m, step, n, a); break;
    case roMaskAdd: pxref::MaskAdd<F>(d, s, m, step, n, a); break;
    }
}

// One row of a blend read forwards, by the kernels of one level and format.
void KernelRow(const TRowKernels* k, TRowOp op, uint8_t* d, const uint8_t* s, const uint8_t* m, int n,
               uint32_t a, int64_t key) {
    // The packed kernels take no step, so callers must hand them rows read forwards from their
    // first pixel.
    switch (op) {
    case roCopy: k->CopyKey(d, s, n, key); return;
    case roAlpha: k->Alpha(d, s, n, a, key); return;
    case roAdd: k->Add(d, s, n, a, key); return;
    case roMask: k->Mask(d, s, m, n); return;
    case roMaskAlpha: k->MaskAlpha(d, s, m, n, a); return;
    case roMaskAdd: k->MaskAdd(d, s, m, n, a); return;
    }
}

// One row of a blend; the packed kernels take the rows read forwards.
void ApplyRow(int32_t bits, TRowOp op, uint8_t* d, const uint8_t* s, const uint8_t* m, int step, int n,
              uint32_t a, int64_t key) {
    // A count of 0 or less draws nothing.
    if (n <= 0) return;
    // RowKernels gives kernels only for 15, 16 and 32 bits. Rows of 8 or 24 bits, and every
    // mirrored row, fall through to the reference switch below.
    if (step == 1) {
        if (const TRowKernels* k = RowKernels(bits)) {
            KernelRow(k, op, d, s, m, n, a, key);
            return;
        }
    }
    switch (bits) {
    case 8: RefRow<pxref::F8>(op, d, s, m, step, n, a, key); break;
    case 15: RefRow<pxref::F15>(op, d, s, m, step, n, a, key); break;
    case 16: RefRow<pxref::F16>(op, d, s, m, step, n, a, key); break;
    case 24: RefRow<pxref::F24>(op, d, s, m, step, n, a, key); break;
    case 32: RefRow<pxref::F32>(op, d, s, m, step, n, a, key); break;
    default: break;
    }
}

// A positioned copy after clipping: destination origin, size, and where and which way the source is read.
struct TPlan {
    // sx and sy are the first source pixel read; when mirrored this is the rightmost column or
    // bottom row, and the steps of -1 walk back from it.
    int32_t dx, dy, w, h;
    int32_t sx, sy, sxStep, syStep;
};

// Clipping with mirroring. The source rectangle is first cut to the source's bounds (a rectangle reaching
// outside the source reads nothing there), then the destination to the clip: an overhang on the left
// drops source columns from the left, or from the right when mirrored.
bool PlanBlit(const TRect& clip, int32_t x, int32_t y, TRect S, bool flipH, bool flipV, int32_t sw,
              int32_t sh, TPlan& p) {
    // Positions are widened to 64 bits, so adding overhangs to int32 values cannot overflow.
    int64_t X = x, Y = y;
    int64_t sl = S.Left, st = S.Top, sr = S.Right, sb = S.Bottom;
    // A left overhang shifts the destination only when not mirrored; mirrored, the dropped columns
    // would have landed at the right end. Left = -3 with x = 10 unmirrored gives X = 13 and sl =
    // 0.
    if (sl < 0) {
        if (!flipH) X += -sl;
        sl = 0;
    }
    // Mirrored, a right overhang would land at the destination's left, so X moves right by its
    // size instead.
    if (sr > sw) {
        if (flipH) X += sr - sw;
        sr = sw;
    }
    if (st < 0) {
        if (!flipV) Y += -st;
        st = 0;
    }
    if (sb > sh) {
        if (flipV) Y += sb - sh;
        sb = sh;
    }
    if (sl >= sr || st >= sb) return false;
    // With X = 5 and clip.Left = 8, o is 3. Unmirrored, the three leftmost source columns are
    // dropped; mirrored, the three rightmost go, since those are drawn first.
    if (X < clip.Left) {
        int64_t o = clip.Left - X;
        if (flipH)
            sr -= o;
        else
            sl += o;
        X = clip.Left;
    }
    if (Y < clip.Top) {
        int64_t o = clip.Top - Y;
        if (flipV)
            sb -= o;
        else
            st += o;
        Y = clip.Top;
    }
    if (sl >= sr || st >= sb) return false;
    // The width is cut to clip.Right - X by trimming the end drawn last: the right side
    // unmirrored, the left side mirrored.
    if (X + (sr - sl) > clip.Right) {
        if (flipH)
            sl = sr - (clip.Right - X);
        else
            sr = sl + (clip.Right - X);
    }
    if (Y + (sb - st) > clip.Bottom) {
        if (flipV)
            st = sb - (clip.Bottom - Y);
        else
            sb = st + (clip.Bottom - Y);
    }
    if (sl >= sr || st >= sb) return false;
    p.dx = static_cast<int32_t>(X);
    p.dy = static_cast<int32_t>(Y);
    p.w = static_cast<int32_t>(sr - sl);
    p.h = static_cast<int32_t>(sb - st);
    p.sx = static_cast<int32_t>(flipH ? sr - 1 : sl);
    p.sy = static_cast<int32_t>(flipV ? sb - 1 : st);
    p.sxStep = flipH ? -1 : 1;
    p.syStep = flipV ? -1 : 1;
    return true;
}

void BlitRows(const TPixelView& d, const TPixelView& s, const TPixelView* m, const TPlan& p, TRowOp op,
              uint32_t a, int64_t key) {
    const int bpp = BytesOf(d.BitCount);
    // Whole rows of buffers without padding, read forwards: one long row (each pixel stands alone).
    const int64_t rowBytes = int64_t{p.w} * bpp;
    // The single-call path needs all of these: unmirrored reads starting at column 0 of both
    // views, and full-width rows without padding (a negative pitch never equals rowBytes). The
    // mask must have one byte per column, and the total must fit ApplyRow's int count. A 640 x 480
    // 32-bit view with pitch 2560 then blends as one row of 307200 pixels.
    if (p.sxStep == 1 && p.syStep == 1 && p.dx == 0 && p.sx == 0 && d.Pitch == rowBytes &&
        s.Pitch == rowBytes && p.w == d.Width && p.w == s.Width && (!m || m->Pitch == p.w) &&
        int64_t{p.w} * p.h <= INT32_MAX) {
        ApplyRow(d.BitCount, op, d.Row(p.dy), s.Row(p.sy), m ? m->Row(p.sy) : nullptr, 1, p.w * p.h, a, key);
        return;
    }
    for (int32_t r = 0; r < p.h; ++r) {
        // Mirrored vertically, source rows run upwards from p.sy.
        const int32_t sy = p.sy + r * p.syStep;
        uint8_t* dr = d.Row(p.dy + r) + static_cast<ptrdiff_t>(p.dx) * bpp;
        const uint8_t* sr = s.Row(sy) + static_cast<ptrdiff_t>(p.sx) * bpp;
        // The mask shares the source's coordinates at one byte per pixel, so its offset is p.sx
        // without scaling.
        const uint8_t* mr = m ? m->Row(sy) + p.sx : nullptr;
        ApplyRow(d.BitCount, op, dr, sr, mr, p.sxStep, p.w, a, key);
    }
}

void Blit(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, bool flipV, bool flipH, TRect src,
          const TPixelView& s, const TPixelView* m, TRowOp op, uint32_t a, int64_t key) {
    // Blit takes flipV before flipH, but PlanBlit takes them the other way round. Mismatched
    // depths, or a mask smaller than the source, draw nothing.
    if (!Drawable(d) || !SameFormat(d, s)) return;
    if (m && !MaskCovers(*m, s.Width, s.Height)) return;
    TPlan p;
    if (!PlanBlit(clip, x, y, src, flipH, flipV, s.Width, s.Height, p)) return;
    BlitRows(d, s, m, p, op, a, key);
}

// The destination rectangle cut to the clip; false when nothing is left.
bool ClipFill(const TRect& clip, TRect& r) {
    r = IntersectRect(r, clip);
    return !IsRectEmpty(r);
}

// Channel arithmetic with the masks of a format chosen at run time (the less travelled operations).
struct TFmt {
    // Mask and Shift number the channels 0 blue, 1 green, 2 red; 8-bit targets have one channel.
    // keyMask holds the 8, 16 or 24 bits that count when two colours are compared.
    TChannelLayout L;
    int n;
    uint32_t keyMask;
    explicit TFmt(int32_t bits) : L(ChannelLayout(bits)) {
        n = bits == 8 ? 1 : 3;
        keyMask = bits == 8 ? 0xFF : bits == 15 || bits == 16 ? 0xFFFF : 0xFFFFFF;
    }
    uint32_t Mask(int c) const { return c == 0 ? L.BMask : c == 1 ? L.GMask : L.RMask; }
    int Shift(int c) const { return c == 0 ? L.BShift : c == 1 ? L.GShift : L.RShift; }
    // Applies op to each channel shifted down to 0..M, M being the channel mask shifted down. The
    // result is shifted back and masked, so op must clamp to M itself; otherwise the excess bits
    // are cut off, not saturated.
    template <class Op> uint32_t Per(uint32_t s, uint32_t d, Op op) const {
        uint32_t out = 0;
        for (int c = 0; c < n; ++c) {
            uint32_t m = Mask(c);
            int sh = Shift(c);
            out |= (op((s & m) >> sh, (d & m) >> sh, m >> sh, c) << sh) & m;
        }
        return out;
    }
    uint32_t Ch(uint32_t v, int c) const { return (v & Mask(c)) >> Shift(c); }
};

// Source coordinates of the destination pixels along one axis of a stretch: stretch clipping and
// nearest-pixel sampling in 16.16 fixed point. -1 marks a sample outside the source.
bool PlanStretchAxis(int32_t dL, int32_t dR, int32_t sL, int32_t sR, int32_t cL, int32_t cR, bool flip,
                     int32_t sLimit, int32_t& d0, std::vector<int32_t>& idx) {
    const int64_t dw = static_cast<int64_t>(dR) - dL, sw = static_cast<int64_t>(sR) - sL;
    if (dw <= 0 || sw <= 0) return false;
    const double r = static_cast<double>(sw) / static_cast<double>(dw);
    // Destination pixel i reads source offset edge + ((start + i * step) >> 16). A source 100 wide
    // drawn 200 wide gives r = 0.5 and step = 32768, so the offsets run 0, 0, 1, 1, 2 and so on.
    const int64_t step = static_cast<int64_t>(r * 65536.0);
    int64_t start = 0, edge = 0, a = dL;
    // A start left of the clip skips (cL - a) destination pixels, that is (cL - a) * r source
    // pixels. This is split into a whole part, edge, and a 16.16 fraction, start. The cap keeps
    // the int64 conversion in range.
    if (a < cL) {
        const double adv = std::min(static_cast<double>(cL - a) * r, 4611686018427387904.0);
        edge = static_cast<int64_t>(adv);
        start = static_cast<int64_t>((adv - static_cast<double>(edge)) * 65536.0);
        a = cL;
    }
    // The span ends at the nearer of the destination's right edge and the clip's; idx gets one
    // entry per destination pixel counted from d0.
    const int64_t b = std::min<int64_t>(dR, cR);
    if (a >= b) return false;
    d0 = static_cast<int32_t>(a);
    idx.resize(static_cast<size_t>(b - a));
    // Walked incrementally and stopped at the source's far edge, so that no sum overflows.
    int64_t acc = start;
    for (int64_t i = 0; i < b - a; ++i, acc += step) {
        const int64_t k = edge + (acc >> 16);
        // Every later sample lies further along, so the rest of the row is marked outside at once.
        if (k >= sw) {
            std::fill(idx.begin() + i, idx.end(), -1);
            break;
        }
        // Mirrored, offset k counts back from sR - 1. A source rectangle reaching past the picture
        // gives positions outside 0..sLimit-1, which become -1; sL = -2 with k = 0 gives v = -2.
        const int64_t v = flip ? sR - 1 - k : sL + k;
        idx[i] = (v < 0 || v >= sLimit) ? -1 : static_cast<int32_t>(v);
    }
    return true;
}

// Gathers pixels into a forward row so that the row kernels can blend them.
struct TGather {
    // src holds n pixels of bpp bytes and mask holds n bytes, both in destination order; Begin's
    // cap must cover the most samples put before one Flush.
    std::vector<uint8_t> src, mask;
    int bpp = 0;
    int n = 0;
    // The buffers only grow, so reuse with a smaller cap keeps the storage.
    void Begin(int bytes, int32_t cap) {
        bpp = bytes;
        n = 0;
        if (src.size() < static_cast<size_t>(cap) * bytes) src.resize(static_cast<size_t>(cap) * bytes);
        if (mask.size() < static_cast<size_t>(cap)) mask.resize(static_cast<size_t>(cap));
    }
    // Appends the pixel at (x, y) and, given a mask, the mask byte at the same place; nothing is
    // bounds-checked, so the caller keeps x and y inside both views.
    void Put(const TPixelView& s, const TPixelView* m, int32_t x, int32_t y) {
        uint8_t* g = &src[static_cast<size_t>(n) * bpp];
        const uint8_t* p = s.Row(y) + static_cast<ptrdiff_t>(x) * bpp;
        switch (bpp) {
        case 4: std::memcpy(g, p, 4); break;
        case 2: std::memcpy(g, p, 2); break;
        case 1: *g = *p; break;
        default: std::memcpy(g, p, 3); break;
        }
        if (m) mask[n] = m->Row(y)[x];
        ++n;
    }
    // A whole row of samples at once, every one inside the source.
    template <int B>
    void Row(const TPixelView& s, const TPixelView* m, const int32_t* xs, int32_t count, int32_t y) {
        // Replaces the contents with count samples of row y, copying B bytes each; the mask uses
        // the same columns.
        const uint8_t* sr = s.Row(y);
        uint8_t* g = src.data();
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(g + static_cast<size_t>(i) * B, sr + static_cast<ptrdiff_t>(xs[i]) * B, B);
        if (m) {
            const uint8_t* mr = m->Row(y);
            for (int32_t i = 0; i < count; ++i) mask[i] = mr[xs[i]];
        }
        n = count;
    }
    // Blends the gathered run forwards at (dx, dy), so the packed kernels serve it whatever order
    // the source was read in. The mask buffer is passed even when op ignores it, and n returns to
    // 0 for the next run.
    void Flush(const TPixelView& d, int32_t dx, int32_t dy, TRowOp op, uint32_t a, int64_t key) {
        if (n == 0) return;
        ApplyRow(d.BitCount, op, d.Row(dy) + static_cast<ptrdiff_t>(dx) * bpp, src.data(), mask.data(), 1, n,
                 a, key);
        n = 0;
    }
};

// The operation of a combined blend value; false when it draws nothing.
bool BlendOp(int32_t blend, bool masked, bool transparent, int64_t key, TRowOp& op, uint32_t& a, int64_t& k) {
    // Blend values: 1..254 blend with that alpha, 255 copies (or applies the mask), and values
    // above 255 add at level blend - 256, capped at 255. So 300 adds at level 44, and 256 gives
    // level 0, which draws nothing. With a mask, the key is always -1.
    k = (!masked && transparent) ? key : -1;
    if (blend <= 0) return false;
    if (blend < 255) {
        op = masked ? roMaskAlpha : roAlpha;
        a = static_cast<uint32_t>(blend);
    } else if (blend == 255) {
        op = masked ? roMask : roCopy;
        a = 255;
    } else {
        a = std::min<uint32_t>(255, static_cast<uint32_t>(blend - 256));
        if (a == 0) return false;
        op = masked ? roMaskAdd : roAdd;
    }
    return true;
}

} // namespace

// ---- fills ---------------------------------------------------------------------------------------

void FillRect(const TPixelView& d, const TRect& clip, TRect r, uint32_t value) {
    // After clipping, rows are filled one at a time: kernels serve 15, 16 and 32 bits, 8-bit rows
    // take value's low byte, and the last branch is left for 24 bits.
    if (!Drawable(d) || !ClipFill(clip, r)) return;
    const int bpp = BytesOf(d.BitCount);
    const TRowKernels* k = RowKernels(d.BitCount);
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        uint8_t* p = d.Row(y) + static_cast<ptrdiff_t>(r.Left) * bpp;
        if (k) {
            k->Fill(p, r.Width(), value);
        } else if (bpp == 1) {
            std::memset(p, static_cast<uint8_t>(value), static_cast<size_t>(r.Width()));
        } else {
            pxref::Fill<pxref::F24>(p, r.Width(), value);
        }
    }
}

// op 0 fills with alpha, 1 adds and 2 subtracts; only op 0 reads alpha.
template <class F> static void FillRowRef(int op, uint8_t* p, int n, uint32_t v, uint32_t a) {
    if (op == 0) pxref::FillAlpha<F>(p, n, v, a);
    if (op == 1) pxref::FillAdd<F>(p, n, v);
    if (op == 2) pxref::FillSub<F>(p, n, v);
}

static void FillBlend(const TPixelView& d, const TRect& clip, TRect r, uint32_t value, uint32_t alpha,
                      int op) {
    if (!Drawable(d) || !ClipFill(clip, r)) return;
    const int bpp = BytesOf(d.BitCount);
    const TRowKernels* k = RowKernels(d.BitCount);
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        uint8_t* p = d.Row(y) + static_cast<ptrdiff_t>(r.Left) * bpp;
        const int n = r.Width();
        if (k) {
            if (op == 0) k->FillAlpha(p, n, value, alpha);
            if (op == 1) k->FillAdd(p, n, value);
            if (op == 2) k->FillSub(p, n, value);
        } else if (bpp == 1) {
            FillRowRef<pxref::F8>(op, p, n, value, alpha);
        } else {
            FillRowRef<pxref::F24>(op, p, n, value, alpha);
        }
    }
}

void FillRectAlpha(const TPixelView& d, const TRect& clip, TRect r, uint32_t value, int32_t alpha) {
    const uint32_t a = Clamp255(alpha);
    // Alpha 0 or less leaves the target alone; 255 still takes the alpha fill, not FillRect.
    if (a == 0) return;
    FillBlend(d, clip, r, value, a, 0);
}
void FillRectAdd(const TPixelView& d, const TRect& clip, TRect r, uint32_t value) {
    FillBlend(d, clip, r, value, 0, 1);
}
void FillRectSub(const TPixelView& d, const TRect& clip, TRect r, uint32_t value) {
    FillBlend(d, clip, r, value, 0, 2);
}

// ---- positioned copies and blends ------------------------------------------------------------------

void Draw(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, bool flipV, bool flipH,
          bool transparent, TRect src, const TPixelView& s, int64_t key) {
    // The key applies only with transparent set; -1 draws every pixel.
    Blit(d, clip, x, y, flipV, flipH, src, s, nullptr, roCopy, 0, transparent ? key : -1);
}

void DrawMask(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, const TPixelView& mask,
              bool flipV, bool flipH, TRect src, const TPixelView& s) {
    Blit(d, clip, x, y, flipV, flipH, src, s, &mask, roMask, 0, -1);
}

void DrawAlpha(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, int32_t alpha, bool flipV,
               bool flipH, bool transparent, TRect src, const TPixelView& s, int64_t key) {
    const uint32_t a = Clamp255(alpha);
    if (a == 0) return;
    Blit(d, clip, x, y, flipV, flipH, src, s, nullptr, roAlpha, a, transparent ? key : -1);
}

void DrawMaskAlpha(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, int32_t alpha,
                   const TPixelView& mask, bool flipV, bool flipH, TRect src, const TPixelView& s) {
    const uint32_t a = Clamp255(alpha);
    if (a == 0) return;
    Blit(d, clip, x, y, flipV, flipH, src, s, &mask, roMaskAlpha, a, -1);
}

void DrawAdd(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, int32_t level, bool flipV,
             bool flipH, TRect src, const TPixelView& s, int64_t key) {
    const uint32_t l = Clamp255(level);
    if (l == 0) return;
    // Unlike Draw, the key is passed on with no transparent flag, so a key of -1 is what draws
    // every pixel.
    Blit(d, clip, x, y, flipV, flipH, src, s, nullptr, roAdd, l, key);
}

void DrawMaskAdd(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, int32_t level,
                 const TPixelView& mask, bool flipV, bool flipH, TRect src, const TPixelView& s) {
    const uint32_t l = Clamp255(level);
    if (l == 0) return;
    Blit(d, clip, x, y, flipV, flipH, src, s, &mask, roMaskAdd, l, -1);
}

void FillMask(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, int32_t alpha, uint32_t colour,
              bool flipV, bool flipH, TRect src, const TPixelView& mask) {
    const uint32_t a = Clamp255(alpha);
    // The mask alone is the source: colour is laid over the destination with each mask byte's
    // weight and the alpha.
    if (a == 0 || !Drawable(d) || !mask.Valid() || mask.BitCount != 8) return;
    // Unlike Blit, a source rectangle reaching outside the mask is refused whole rather than cut.
    if (src.Left < 0 || src.Top < 0 || src.Right > mask.Width || src.Bottom > mask.Height) return;
    TPlan p;
    if (!PlanBlit(clip, x, y, src, flipH, flipV, mask.Width, mask.Height, p)) return;
    const int bpp = BytesOf(d.BitCount);
    // Mirrored columns leave k null, so the reference row walks the mask backwards; mirrored rows
    // only change which mask row is read.
    const TRowKernels* k = p.sxStep == 1 ? RowKernels(d.BitCount) : nullptr;
    for (int32_t r = 0; r < p.h; ++r) {
        uint8_t* dr = d.Row(p.dy + r) + static_cast<ptrdiff_t>(p.dx) * bpp;
        const uint8_t* mr = mask.Row(p.sy + r * p.syStep) + p.sx;
        if (k) {
            k->FillMask(dr, mr, p.w, colour, a);
            continue;
        }
        switch (d.BitCount) {
        case 8: pxref::FillMask<pxref::F8>(dr, mr, p.sxStep, p.w, colour, a); break;
        case 15: pxref::FillMask<pxref::F15>(dr, mr, p.sxStep, p.w, colour, a); break;
        case 16: pxref::FillMask<pxref::F16>(dr, mr, p.sxStep, p.w, colour, a); break;
        case 24: pxref::FillMask<pxref::F24>(dr, mr, p.sxStep, p.w, colour, a); break;
        case 32: pxref::FillMask<pxref::F32>(dr, mr, p.sxStep, p.w, colour, a); break;
        }
    }
}

// ---- rotation and zoom -------------------------------------------------------------------------------

namespace {

struct TRotation {
    double zx, zy, c, s;
    // Zoom is in 256ths, so 256 is 1.0 and 512 doubles. Angle 64 gives w = pi / 2, with c close to
    // 0 and s = 1.
    TRotation(int32_t angle, int32_t zoomX, int32_t zoomY) {
        zx = zoomX / 256.0;
        zy = zoomY / 256.0;
        const double w = angle * 2.0 * Pi / 256.0;
        c = std::cos(w);
        s = std::sin(w);
    }
    // Bounding box of the source rectangle's corners, relative to the pivot, scaled, turned and moved to
    // (x, y); the right and bottom edges + 1, truncated.
    TRect Box(double x, double y, double px, double py, double w, double h) const {
        // Each corner is taken relative to the pivot, scaled, rotated to (x c - y s, x s + y c)
        // and moved to (x, y). With no rotation, zoom 256, pivot (0, 0), w = 10 and h = 5 at (20,
        // 30), the box is {20, 30, 31, 36}.
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        const double cx[4] = {-px, w - px, -px, w - px}, cy[4] = {-py, -py, h - py, h - py};
        for (int i = 0; i < 4; ++i) {
            double ux = cx[i] * zx, uy = cy[i] * zy;
            double X = ux * c - uy * s + x, Y = ux * s + uy * c + y;
            if (i == 0 || X < minX) minX = X;
            if (i == 0 || X > maxX) maxX = X;
            if (i == 0 || Y < minY) minY = Y;
            if (i == 0 || Y > maxY) maxY = Y;
        }
        // Values are clamped before the cast, as converting an out-of-range double to int32 is
        // undefined.
        auto T = [](double v) {
            v = std::clamp(v, -2147483648.0, 2147483647.0);
            return static_cast<int32_t>(v);
        };
        return TRect{T(minX), T(minY), T(maxX + 1), T(maxY + 1)};
    }
};

// Holds for -2^30 up to but not including 2^30; used for the 16.16 steps handed to the 32-bit line
// sampler.
bool Fits32(int64_t v) {
    return v >= -(int64_t{1} << 30) && v < (int64_t{1} << 30);
}
// A picture that the packed samplers may read with 32-bit offsets and whole 4-byte words.
bool Fits32(const TPixelView& v) {
    // A negative pitch, rows running upwards, is measured by its size: pitch 4096 and height 1000
    // give 4096000 bytes.
    const int64_t pitch = v.Pitch < 0 ? -int64_t{v.Pitch} : v.Pitch;
    return pitch >= 4 && pitch * v.Height < (int64_t{1} << 30);
}

// Rounds towards minus infinity, unlike /: FloorDiv(-7, 2) is -4, where -7 / 2 is -3.
int64_t FloorDiv(int64_t a, int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Narrows [lo, hi) to the indices i with 0 <= f + i df < lim.
void Inside(int64_t f, int64_t df, int64_t lim, int64_t& lo, int64_t& hi) {
    // With df = 0, every index has the same position, so all of them stay or none do.
    if (df == 0) {
        if (f < 0 || f >= lim) hi = lo;
        return;
    }
    int64_t a, b; // a <= i < b
    // With f = -65536, df = 32768 and lim = 4 * 65536, a is 2 and b is 10: index 2 is the first at
    // 0 and index 9 the last below lim.
    if (df > 0) {
        a = FloorDiv(-f + df - 1, df);     // f + i df >= 0
        b = FloorDiv(lim - 1 - f, df) + 1; // f + i df <= lim - 1
    } else {
        // A negative step is handled as e = -df, with positions falling as i grows.
        const int64_t e = -df;
        a = FloorDiv(f - lim, e) + 1; // f - i e < lim
        b = FloorDiv(f, e) + 1;       // f - i e >= 0
    }
    // The bounds only narrow [lo, hi), so one call for x and one for y leave the indices inside
    // both.
    lo = std::max(lo, a);
    hi = std::min(hi, b);
}

} // namespace

TRect RotatedBounds(int32_t x, int32_t y, int32_t pivotX, int32_t pivotY, bool flipH, bool flipV,
                    int32_t pictureWidth, int32_t pictureHeight, int32_t zoomX, int32_t zoomY, TRect src,
                    int32_t angle) {
    // Mirrored, the pivot is measured from the picture's opposite edge: width 100 with pivotX 10
    // gives 89.
    const double px = flipH ? static_cast<double>(pictureWidth) - pivotX - 1 : pivotX;
    const double py = flipV ? static_cast<double>(pictureHeight) - pivotY - 1 : pivotY;
    TRotation rot(angle, zoomX, zoomY);
    // The box spans the source rectangle's size, not the picture's.
    return rot.Box(x, y, px, py, static_cast<double>(RectW(src)), static_cast<double>(RectH(src)));
}

void DrawRotate(const TPixelView& d, const TRect& clip, int32_t cx, int32_t cy, int32_t blend, bool flipV,
                bool flipH, bool transparent, int32_t angle, int32_t pivotY, int32_t pivotX, TRect src,
                const TPixelView& s, int64_t key, int32_t zoomY, int32_t zoomX, const TPixelView* mask) {
    // The arguments put pivotY before pivotX and zoomY before zoomX; a zoom of 0 or less, or
    // mismatched depths, draws nothing.
    if (zoomX <= 0 || zoomY <= 0 || !Drawable(d) || !SameFormat(d, s)) return;
    if (mask && !MaskCovers(*mask, s.Width, s.Height)) return;
    TRowOp op;
    uint32_t a;
    int64_t k;
    if (!BlendOp(blend, mask != nullptr, transparent, key, op, a, k)) return;
    const int64_t sw = RectW(src), sh = RectH(src);
    if (sw <= 0 || sh <= 0) return;
    TRotation rot(angle, zoomX, zoomY);
    // Only destination pixels inside both the rotated box and the clip are visited, and each is
    // mapped back into the source.
    TRect area = IntersectRect(
        rot.Box(cx, cy, pivotX, pivotY, static_cast<double>(sw), static_cast<double>(sh)), clip);
    if (IsRectEmpty(area)) return;
    // Inverse mapping: destination steps in source pixels, 16.16.
    const int64_t xdx = static_cast<int64_t>(rot.c / rot.zx * 65536.0);
    const int64_t ydx = static_cast<int64_t>(-rot.s / rot.zy * 65536.0);
    const int64_t xdy = static_cast<int64_t>(rot.s / rot.zx * 65536.0);
    const int64_t ydy = static_cast<int64_t>(rot.c / rot.zy * 65536.0);
    TGather g;
    // The gather buffer holds one row of the area, the longest run any row can give.
    g.Begin(BytesOf(d.BitCount), area.Width());
    // The per-pixel tests are the reference; the packed levels take the interval of each row, which
    // needs the source rectangle inside the source.
    const bool fast = GetSimdLevel() != slReference && src.Left >= 0 && src.Top >= 0 &&
                      src.Right <= s.Width && src.Bottom <= s.Height;
    // The line sampler keeps positions and byte offsets in 32 bits.
    const TRowKernels* line = fast && Fits32(s) && (!mask || Fits32(*mask)) && sw < 32768 && sh < 32768 &&
                                      Fits32(xdx) && Fits32(ydx)
                                  ? RowKernels(d.BitCount)
                                  : nullptr;
    for (int32_t Y = area.Top; Y < area.Bottom; ++Y) {
        // fx and fy are the source position of the row's first pixel, relative to the source
        // rectangle and before mirroring; (cx, cy) maps to the pivot.
        int64_t fx = (static_cast<int64_t>(pivotX) << 16) + xdx * (area.Left - static_cast<int64_t>(cx)) +
                     xdy * (Y - static_cast<int64_t>(cy));
        int64_t fy = (static_cast<int64_t>(pivotY) << 16) + ydx * (area.Left - static_cast<int64_t>(cx)) +
                     ydy * (Y - static_cast<int64_t>(cy));
        // Here the source rectangle lies inside the picture, so the rectangle test alone suffices.
        // Positions move linearly along a row, so the inside ones form one interval.
        if (fast) {
            // The samples inside the source form one interval of the row: gather it without tests.
            int64_t lo = 0, hi = area.Width();
            // In 16.16, a position is inside while it is at least 0 and below size << 16.
            Inside(fx, xdx, sw << 16, lo, hi);
            Inside(fy, ydx, sh << 16, lo, hi);
            if (lo >= hi) continue;
            fx += lo * xdx;
            fy += lo * ydx;
            if (line) {
                // The line sampler writes straight into the gather buffer; mirroring runs back
                // from the rectangle edge given as origin, with direction -1.
                g.n = static_cast<int>(hi - lo);
                line->GatherLine(g.src.data(), mask ? g.mask.data() : nullptr, s.Bits, s.Pitch,
                                 mask ? mask->Bits : nullptr, mask ? mask->Pitch : 0,
                                 static_cast<int32_t>(fx), static_cast<int32_t>(fy),
                                 static_cast<int32_t>(xdx), static_cast<int32_t>(ydx),
                                 flipH ? src.Right - 1 : src.Left, flipV ? src.Bottom - 1 : src.Top,
                                 flipH ? -1 : 1, flipV ? -1 : 1, g.n);
                g.Flush(d, area.Left + static_cast<int32_t>(lo), Y, op, a, k);
                continue;
            }
            // Packed level beyond the line sampler's limits: every index in [lo, hi) is inside, so
            // samples are put without tests.
            for (int64_t i = lo; i < hi; ++i, fx += xdx, fy += ydx) {
                const int32_t sx = static_cast<int32_t>(fx >> 16), sy = static_cast<int32_t>(fy >> 16);
                g.Put(s, mask, flipH ? src.Right - sx - 1 : src.Left + sx,
                      flipV ? src.Bottom - sy - 1 : src.Top + sy);
            }
            g.Flush(d, area.Left + static_cast<int32_t>(lo), Y, op, a, k);
            continue;
        }
        // Reference path: each pixel is tested against the source rectangle and then the picture,
        // and every gap flushes the run so far. With pixels 3..5 inside and 6 outside, 3..5 are
        // flushed at runStart 3, which then becomes 7.
        int32_t runStart = area.Left;
        for (int32_t X = area.Left; X < area.Right; ++X, fx += xdx, fy += ydx) {
            const int64_t sx = fx >> 16, sy = fy >> 16;
            bool in = sx >= 0 && sy >= 0 && sx < sw && sy < sh;
            int64_t ax = 0, ay = 0;
            if (in) {
                ax = flipH ? src.Right - sx - 1 : src.Left + sx;
                ay = flipV ? src.Bottom - sy - 1 : src.Top + sy;
                in = ax >= 0 && ay >= 0 && ax < s.Width && ay < s.Height;
            }
            if (!in) {
                g.Flush(d, runStart, Y, op, a, k);
                runStart = X + 1;
                continue;
            }
            g.Put(s, mask, static_cast<int32_t>(ax), static_cast<int32_t>(ay));
        }
        g.Flush(d, runStart, Y, op, a, k);
    }
}

// ---- stretching ----------------------------------------------------------------------------------------

void StretchDraw(TStretchKind kind, const TPixelView& d, const TRect& clip, TRect dest, const TPixelView& s,
                 int32_t value, const TPixelView* mask, bool flipV, bool flipH, bool transparent, TRect src,
                 int64_t key) {
    // Masked kinds need a mask covering the source, and a value of 0 or less draws nothing; a kind
    // other than skAlpha, skMaskAlpha and skAdd maps to roMaskAdd.
    const bool masked = kind == skMaskAlpha || kind == skMaskAdd;
    if (!Drawable(d) || !SameFormat(d, s)) return;
    if (masked && (!mask || !MaskCovers(*mask, s.Width, s.Height))) return;
    const uint32_t a = Clamp255(value);
    if (a == 0) return;
    const TRowOp op = kind == skAlpha       ? roAlpha
                      : kind == skMaskAlpha ? roMaskAlpha
                      : kind == skAdd       ? roAdd
                                            : roMaskAdd;
    const int64_t k = (!masked && transparent) ? key : -1;
    std::vector<int32_t> xs, ys;
    int32_t dx0, dy0;
    // Columns are clipped by the clip's left and right, and rows by its top and bottom. Each axis
    // gives a start and one source index (or -1) per destination pixel.
    if (!PlanStretchAxis(dest.Left, dest.Right, src.Left, src.Right, clip.Left, clip.Right, flipH, s.Width,
                         dx0, xs))
        return;
    if (!PlanStretchAxis(dest.Top, dest.Bottom, src.Top, src.Bottom, clip.Top, clip.Bottom, flipV, s.Height,
                         dy0, ys))
        return;
    TGather g;
    g.Begin(BytesOf(d.BitCount), static_cast<int32_t>(xs.size()));
    const TPixelView* m = masked ? mask : nullptr;
    // allIn means no column falls outside the source, as GatherRow requires; it also lets the
    // reference path gather whole rows without tests.
    const bool allIn = std::find(xs.begin(), xs.end(), -1) == xs.end();
    const int32_t nx = static_cast<int32_t>(xs.size());
    if (const TRowKernels* K = GetSimdLevel() != slReference && allIn ? RowKernels(d.BitCount) : nullptr) {
        // Packed sampling; a source row met again on the next line is not sampled again.
        int32_t sampled = -1;
        for (size_t j = 0; j < ys.size(); ++j) {
            if (ys[j] < 0) continue;
            // Consecutive lines on the same source row keep the gathered row, since Flush leaves
            // the buffer as it is; doubling the height samples each source row once for two lines.
            if (ys[j] != sampled) {
                K->GatherRow(g.src.data(), s.Row(ys[j]), xs.data(), nx, s.Width);
                if (m) K->GatherBytes(g.mask.data(), m->Row(ys[j]), xs.data(), nx, m->Width);
                sampled = ys[j];
            }
            g.n = nx;
            g.Flush(d, dx0, dy0 + static_cast<int32_t>(j), op, a, k);
        }
        return;
    }
    for (size_t j = 0; j < ys.size(); ++j) {
        if (ys[j] < 0) continue;
        const int32_t Y = dy0 + static_cast<int32_t>(j);
        // With every column inside, rows are gathered with fixed-size copies; otherwise runs
        // between outside columns are flushed as each ends.
        if (allIn) {
            switch (g.bpp) {
            case 4: g.Row<4>(s, m, xs.data(), nx, ys[j]); break;
            case 2: g.Row<2>(s, m, xs.data(), nx, ys[j]); break;
            case 1: g.Row<1>(s, m, xs.data(), nx, ys[j]); break;
            default: g.Row<3>(s, m, xs.data(), nx, ys[j]); break;
            }
            g.Flush(d, dx0, Y, op, a, k);
            continue;
        }
        int32_t runStart = dx0;
        for (size_t i = 0; i < xs.size(); ++i) {
            if (xs[i] < 0) {
                g.Flush(d, runStart, Y, op, a, k);
                runStart = dx0 + static_cast<int32_t>(i) + 1;
                continue;
            }
            g.Put(s, m, xs[i], ys[j]);
        }
        g.Flush(d, runStart, Y, op, a, k);
    }
}

// ---- glyphs ----------------------------------------------------------------------------------------------

namespace {

// Cells of sub x sub source pixels: the destination rectangle and where each cell's pixels start.
bool PlanCells(const TRect& clip, int32_t x, int32_t y, int32_t sub, const TRect& src, const TPixelView& s,
               bool flipH, bool flipV, TPlan& p) {
    // Each destination pixel is a cell of sub x sub source bits, and the source rectangle must lie
    // inside the picture. Partial cells are dropped: width 50 with sub 4 gives 12 cells and leaves
    // 2 columns unused.
    if (sub <= 0 || src.Left < 0 || src.Top < 0 || src.Right > s.Width || src.Bottom > s.Height) return false;
    const int32_t cw = src.Width() / sub, ch = src.Height() / sub;
    if (cw <= 0 || ch <= 0) return false;
    // The plan is a blit of a cw x ch picture of cells, so clipping and mirroring act on whole
    // cells and p.sx, p.sy are cell indices.
    return PlanBlit(clip, x, y, TRect{0, 0, cw, ch}, flipH, flipV, cw, ch, p);
}

} // namespace

// The ink counts of a row of cells taken eight samples at a time: each sample row is unpacked into
// per-sample bytes (1 for ink, a 0 bit) and added up, then each cell sums its sub columns; the colour
// is then mixed in as the reference does.
template <class F>
void GlyphCellRows(const TPixelView& d, const TPlan& p, const TPixelView& s1, const TRect& src, int32_t sub,
                   uint32_t a, uint32_t colour) {
    // Unpack turns a byte into eight byte lanes, lane k set to 1 when bit 7 - k is 0, so the top
    // bit comes first and 0 bits count as ink. Adding sub rows leaves each lane at most sub, so
    // lanes never carry into one another.
    static const auto Unpack = [] {
        std::array<uint64_t, 256> u{};
        for (uint32_t b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k)
                if (!((b >> (7 - k)) & 1)) u[b] |= uint64_t{1} << (8 * k);
        return u;
    }();
    const uint32_t nn = static_cast<uint32_t>(sub * sub);
    // cLo is the leftmost cell of the span: p.sx itself unmirrored, or p.sx - w + 1 when p.sx is
    // the rightmost. The bits read then run from x0 for nx bits.
    const int32_t cLo = p.sxStep > 0 ? p.sx : p.sx - p.w + 1;
    const int32_t x0 = src.Left + cLo * sub, nx = p.w * sub, bytes = (nx + 7) / 8;
    // Rows hold one bit per pixel, rounded up to whole bytes; shift is x0's place within its byte.
    const int32_t rowBytes = (s1.Width + 7) / 8, shift = x0 & 7;
    std::vector<uint64_t> ink(static_cast<size_t>(bytes));
    std::vector<uint32_t> cnt(static_cast<size_t>(p.w));
    for (int32_t r = 0; r < p.h; ++r) {
        const int32_t cy = p.sy + r * p.syStep;
        std::fill(ink.begin(), ink.end(), 0);
        for (int32_t v = 0; v < sub; ++v) {
            const uint8_t* row = s1.Row(src.Top + cy * sub + v) + (x0 >> 3);
            const int32_t avail = rowBytes - (x0 >> 3);
            for (int32_t j = 0; j < bytes; ++j) {
                uint32_t b = row[j];
                // With a shift, each byte is joined with the next and shifted so that bit x0 comes
                // first; shift 3 keeps bits 3..10 of the pair, counted from the top. Past the
                // row's end 0xFF is fed in, which holds no ink.
                if (shift) b = ((b << 8) | (j + 1 < avail ? row[j + 1] : 0xFF)) >> (8 - shift);
                ink[static_cast<size_t>(j)] += Unpack[b & 0xFF];
            }
        }
        // Each cell adds up its sub lanes; cnt is indexed from cLo in source order.
        const uint8_t* ib = reinterpret_cast<const uint8_t*>(ink.data());
        for (int32_t i = 0; i < p.w; ++i) {
            uint32_t c = 0;
            for (int32_t u = 0; u < sub; ++u) c += ib[i * sub + u];
            cnt[static_cast<size_t>(i)] = c;
        }
        uint8_t* drow = d.Row(p.dy + r) + static_cast<ptrdiff_t>(p.dx) * F::Bytes;
        for (int32_t i = 0; i < p.w; ++i, drow += F::Bytes) {
            // Destination pixel i takes cell p.sx + i * p.sxStep, which runs backwards when
            // mirrored.
            uint32_t c = cnt[static_cast<size_t>(p.sx + i * p.sxStep - cLo)];
            // Alpha scales the ink count: a full 4 x 4 cell (16) at alpha 128 counts as 8.
            if (a < 255) c = (a * c) >> 8;
            if (c == 0) continue;
            // The colour gets weight c and the destination the other nn - c samples. The sum is
            // shifted down by 4 and clamped to the channel's maximum M. With sub 4, c = 12, colour
            // 200 and destination 40 give (2400 + 160) >> 4 = 160.
            const uint32_t rest = nn > c ? nn - c : 0;
            F::Store(drow,
                     pxref::PerChannel<F>(colour, F::Load(drow), [&](uint32_t sc, uint32_t dc, uint32_t M) {
                         const uint32_t o = (sc * c + dc * rest) >> 4;
                         return o > M ? M : o;
                     }));
        }
    }
}

void DrawGlyph(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, int32_t sub, int32_t alpha,
               bool flipV, bool flipH, uint32_t colour, TRect src, const TPixelView& s1) {
    const uint32_t a = Clamp255(alpha);
    // Only 1-bit sources are taken; a 0 bit is ink.
    if (a == 0 || !Drawable(d) || !s1.Valid() || s1.BitCount != 1) return;
    TPlan p;
    if (!PlanCells(clip, x, y, sub, src, s1, flipH, flipV, p)) return;
    // Counts of up to 15 x 15 samples fit the byte lanes.
    if (GetSimdLevel() != slReference && sub <= 15) {
        // The packed path serves 15, 16 and 32 bits; 8- and 24-bit targets and cells wider than 15
        // use the per-pixel loop below, with the same count and mix.
        switch (d.BitCount) {
        case 15: GlyphCellRows<pxref::F15>(d, p, s1, src, sub, a, colour); return;
        case 16: GlyphCellRows<pxref::F16>(d, p, s1, src, sub, a, colour); return;
        case 32: GlyphCellRows<pxref::F32>(d, p, s1, src, sub, a, colour); return;
        default: break;
        }
    }
    const TFmt f(d.BitCount);
    const uint32_t nn = static_cast<uint32_t>(sub * sub);
    for (int32_t r = 0; r < p.h; ++r) {
        const int32_t cy = p.sy + r * p.syStep;
        for (int32_t i = 0; i < p.w; ++i) {
            const int32_t cx = p.sx + i * p.sxStep;
            uint32_t c = 0;
            for (int32_t v = 0; v < sub; ++v)
                for (int32_t u = 0; u < sub; ++u)
                    if (ReadPixel(s1, src.Left + cx * sub + u, src.Top + cy * sub + v) == 0) ++c;
            if (a < 255) c = (a * c) >> 8;
            if (c == 0) continue;
            const int32_t X = p.dx + i, Y = p.dy + r;
            uint32_t dv = ReadPixel(d, X, Y);
            WritePixel(d, X, Y, f.Per(colour, dv, [&](uint32_t sc, uint32_t dc, uint32_t M, int) {
                uint32_t o = (sc * c + dc * (nn > c ? nn - c : 0)) >> 4;
                return o > M ? M : o;
            }));
        }
    }
}

void DrawGlyph3(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, int32_t sub, int32_t blend,
                bool flipV, bool flipH, const std::array<uint32_t, 3>& colours, TRect src,
                const TPixelView& s4) {
    // Each 4-bit sample's low two bits pick a class: 0 is empty, and 1, 2 and 3 take colours[0],
    // [1] and [2].
    if (blend <= 0 || !Drawable(d) || !s4.Valid() || s4.BitCount != 4) return;
    TPlan p;
    if (!PlanCells(clip, x, y, sub, src, s4, flipH, flipV, p)) return;
    const TFmt f(d.BitCount);
    const uint64_t nn = static_cast<uint64_t>(sub) * sub;
    const bool additive = blend > 255;
    // Above 255 the draw adds at level blend - 256, capped at 255; otherwise blend is the alpha.
    const uint64_t a = additive ? std::min(255, blend - 256) : static_cast<uint64_t>(blend);
    for (int32_t r = 0; r < p.h; ++r) {
        const int32_t cy = p.sy + r * p.syStep;
        for (int32_t i = 0; i < p.w; ++i) {
            const int32_t cx = p.sx + i * p.sxStep;
            uint64_t cnt[4] = {0, 0, 0, 0};
            for (int32_t v = 0; v < sub; ++v)
                for (int32_t u = 0; u < sub; ++u)
                    ++cnt[ReadPixel(s4, src.Left + cx * sub + u, src.Top + cy * sub + v) & 3];
            // A cell with no inked samples leaves the pixel alone.
            if (cnt[0] == nn) continue;
            const int32_t X = p.dx + i, Y = p.dy + r;
            // At blend 255, a cell wholly of class 1 or wholly of class 2 is written directly in
            // that colour; class 3 has no such shortcut.
            if (blend == 255 && (cnt[1] == nn || cnt[2] == nn)) {
                WritePixel(d, X, Y, colours[cnt[1] == nn ? 0 : 1]);
                continue;
            }
            // inked is the weight taken from the destination in the alpha form, and every term
            // carries a factor of nn * 256. With sub 2 and blend 255, two class-1 samples of
            // channel 200 over 100 give (102000 + 100 * 514) / 1024 = 149.
            const uint64_t inked = (cnt[1] + cnt[2] + cnt[3]) * a;
            const uint64_t div = nn * 256;
            uint32_t dv = ReadPixel(d, X, Y);
            WritePixel(d, X, Y, f.Per(0, dv, [&](uint32_t, uint32_t dc, uint32_t M, int c) {
                uint64_t sum = 0;
                for (int k = 0; k < 3; ++k) sum += cnt[k + 1] * a * f.Ch(colours[k], c);
                // The additive form keeps all of the destination and adds the weighted colours;
                // both forms clamp to M.
                uint64_t o = additive ? (sum + dc * div) / div : (sum + dc * (div - inked)) / div;
                return static_cast<uint32_t>(o > M ? M : o);
            }));
        }
    }
}

// ---- palette draws -------------------------------------------------------------------------------------

void DrawPalette4(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, const uint32_t* palette,
                  int32_t paletteCount, int32_t blend, bool flipV, bool flipH, TRect src,
                  const TPixelView& s4, int64_t key) {
    // Only 4-bit sources; indices equal to a non-negative key, or at or past paletteCount, are
    // skipped.
    if (blend <= 0 || !palette || !Drawable(d) || !s4.Valid() || s4.BitCount != 4) return;
    TPlan p;
    if (!PlanBlit(clip, x, y, src, flipH, flipV, s4.Width, s4.Height, p)) return;
    const TFmt f(d.BitCount);
    // Above 255 the level is blend - 256, capped at 255; a level of 0 draws nothing.
    const uint32_t level = blend > 255 ? std::min<uint32_t>(255, static_cast<uint32_t>(blend - 256)) : 0;
    if (blend > 255 && level == 0) return;
    for (int32_t r = 0; r < p.h; ++r) {
        const int32_t sy = p.sy + r * p.syStep;
        for (int32_t i = 0; i < p.w; ++i) {
            const uint32_t idx = ReadPixel(s4, p.sx + i * p.sxStep, sy);
            if ((key >= 0 && idx == static_cast<uint32_t>(key)) || static_cast<int32_t>(idx) >= paletteCount)
                continue;
            const uint32_t c = palette[idx];
            const int32_t X = p.dx + i, Y = p.dy + r;
            const uint32_t dv = ReadPixel(d, X, Y);
            if (blend == 255) {
                WritePixel(d, X, Y, c);
            } else if (blend < 255) {
                // A colour equal to the destination is skipped, as the mix would not keep it:
                // channel 200 at alpha 255 gives (255 * 200) >> 8 = 199.
                if (((c ^ dv) & f.keyMask) == 0) continue;
                const uint32_t al = static_cast<uint32_t>(blend);
                WritePixel(d, X, Y, f.Per(c, dv, [&](uint32_t sc, uint32_t dc, uint32_t, int) {
                    return (al * sc + (255 - al) * dc) >> 8;
                }));
            } else {
                // A colour with no channel bits, or a destination with every channel at its
                // maximum, is skipped.
                const uint32_t all = f.Mask(0) | f.Mask(1) | f.Mask(2);
                if ((c & all) == 0 || (dv & all) == all) continue;
                WritePixel(d, X, Y, f.Per(c, dv, [&](uint32_t sc, uint32_t dc, uint32_t M, int) {
                    uint32_t o = dc + ((level * sc) >> 8);
                    return o > M ? M : o;
                }));
            }
        }
    }
}

namespace {

// Adds (level * channel) >> 8 to each channel of one pixel, clamped, through TFmt for any depth.
void AddPaletteColour(const TFmt& f, const TPixelView& d, int32_t X, int32_t Y, uint32_t c, uint32_t level) {
    const uint32_t dv = ReadPixel(d, X, Y);
    WritePixel(d, X, Y, f.Per(c, dv, [&](uint32_t sc, uint32_t dc, uint32_t M, int) {
        uint32_t o = dc + ((level * sc) >> 8);
        return o > M ? M : o;
    }));
}

// A 32-bit palette with every channel already scaled by the level: (level x channel) >> 8.
struct TScaledPalette32 {
    // Entries past count, or past 256, stay 0, and each colour's top byte is dropped.
    uint32_t v[256] = {};
    TScaledPalette32(const uint32_t* palette, int32_t count, uint32_t level) {
        for (int32_t i = 0; i < count && i < 256; ++i) {
            const uint32_t c = palette[i];
            v[i] = (((((c >> 16) & 0xFF) * level) >> 8) << 16) | (((((c >> 8) & 0xFF) * level) >> 8) << 8) |
                   (((c & 0xFF) * level) >> 8);
        }
    }
};

// min(255, d + s) per colour channel of two 32-bit pixels; the unused top byte becomes 0, as the
// channel-wise formula leaves it.
inline uint32_t AddSaturated32(uint32_t d, uint32_t s) {
    // Channels 200 and 100 give 255; 10 and 20 give 30.
    const uint32_t r = std::min<uint32_t>(((d >> 16) & 0xFF) + ((s >> 16) & 0xFF), 255);
    const uint32_t g = std::min<uint32_t>(((d >> 8) & 0xFF) + ((s >> 8) & 0xFF), 255);
    const uint32_t b = std::min<uint32_t>((d & 0xFF) + (s & 0xFF), 255);
    return (r << 16) | (g << 8) | b;
}

} // namespace

void DrawPalette8Add(const TPixelView& d, const TRect& clip, int32_t x, int32_t y, const uint32_t* palette,
                     int32_t paletteCount, int32_t level, bool flipV, bool flipH, TRect src,
                     const TPixelView& s8, int64_t key) {
    const uint32_t l = Clamp255(level);
    if (l == 0 || !palette || !Drawable(d) || !s8.Valid() || s8.BitCount != 8) return;
    TPlan p;
    if (!PlanBlit(clip, x, y, src, flipH, flipV, s8.Width, s8.Height, p)) return;
    // 32-bit targets scale the palette once and then add per pixel; other depths go through
    // AddPaletteColour.
    if (d.BitCount == 32) {
        // The palette scaled once; then a saturating add per pixel (the same bits as the formula).
        const TScaledPalette32 sp(palette, paletteCount, l);
        for (int32_t r = 0; r < p.h; ++r) {
            const uint8_t* sr = s8.Row(p.sy + r * p.syStep) + p.sx;
            uint32_t* dr = reinterpret_cast<uint32_t*>(d.Row(p.dy + r)) + p.dx;
            int32_t i = 0;
#if defined(__SSE2__)
            // Four pixels at a time; pixels whose index does not draw keep all their bits, the others
            // lose the unused top byte, as the channel-wise formula leaves it.
            if (p.sxStep == 1) {
                const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
                // An index draws when above key and below paletteCount, so key -1 draws every
                // index and key 3 skips 0..3; a drawing lane gets all ones.
                auto draws = [&](int32_t idx) { return idx > key && idx < paletteCount ? -1 : 0; };
                for (; i + 4 <= p.w; i += 4) {
                    const __m128i on =
                        _mm_setr_epi32(draws(sr[i]), draws(sr[i + 1]), draws(sr[i + 2]), draws(sr[i + 3]));
                    const __m128i add = _mm_and_si128(
                        on, _mm_setr_epi32(static_cast<int32_t>(sp.v[sr[i]]), static_cast<int32_t>(sp.v[sr[i + 1]]),
                                           static_cast<int32_t>(sp.v[sr[i + 2]]),
                                           static_cast<int32_t>(sp.v[sr[i + 3]])));
                    __m128i* q = reinterpret_cast<__m128i*>(dr + i);
                    const __m128i dv = _mm_loadu_si128(q);
                    // Saturating byte adds match AddSaturated32 on the three colour bytes; the top
                    // byte is cleared after.
                    const __m128i sum = _mm_and_si128(_mm_adds_epu8(dv, add), colours);
                    // Lanes whose index does not draw keep the destination exactly.
                    _mm_storeu_si128(q, _mm_or_si128(_mm_andnot_si128(on, dv), _mm_and_si128(on, sum)));
                }
            }
#endif
            // Leftover pixels, and every pixel of a mirrored row, go one at a time; sr already
            // points at p.sx, so i * p.sxStep walks left when mirrored.
            for (; i < p.w; ++i) {
                const int32_t idx = sr[i * p.sxStep];
                if (idx > key && idx < paletteCount) dr[i] = AddSaturated32(dr[i], sp.v[idx]);
            }
        }
        return;
    }
    const TFmt f(d.BitCount);
    for (int32_t r = 0; r < p.h; ++r) {
        const uint8_t* sr = s8.Row(p.sy + r * p.syStep);
        for (int32_t i = 0; i < p.w; ++i) {
            const int32_t idx = sr[p.sx + i * p.sxStep];
            if (idx <= key || idx >= paletteCount) continue;
            AddPaletteColour(f, d, p.dx + i, p.dy + r, palette[idx], l);
        }
    }
}

void StretchDrawPalette(const TPixelView& d, const TRect& clip, TRect dest, const TPixelView& s8,
                        const uint32_t* palette, int32_t paletteCount, int32_t level, bool flipV, bool flipH,
                        int32_t threshold, TRect src) {
    // Here threshold is inclusive: indices from threshold up to paletteCount - 1 are drawn.
    const uint32_t l = Clamp255(level);
    if (l == 0 || !palette || !Drawable(d) || !s8.Valid() || s8.BitCount != 8) return;
    std::vector<int32_t> xs, ys;
    int32_t dx0, dy0;
    if (!PlanStretchAxis(dest.Left, dest.Right, src.Left, src.Right, clip.Left, clip.Right, flipH, s8.Width,
                         dx0, xs))
        return;
    if (!PlanStretchAxis(dest.Top, dest.Bottom, src.Top, src.Bottom, clip.Top, clip.Bottom, flipV, s8.Height,
                         dy0, ys))
        return;
    // A -1 on either axis marks a sample outside the source, which is skipped; dr already starts
    // at dx0.
    if (d.BitCount == 32) {
        const TScaledPalette32 sp(palette, paletteCount, l);
        for (size_t j = 0; j < ys.size(); ++j) {
            if (ys[j] < 0) continue;
            const uint8_t* sr = s8.Row(ys[j]);
            uint32_t* dr = reinterpret_cast<uint32_t*>(d.Row(dy0 + static_cast<int32_t>(j))) + dx0;
            for (size_t i = 0; i < xs.size(); ++i) {
                if (xs[i] < 0) continue;
                const int32_t idx = sr[xs[i]];
                if (idx >= threshold && idx < paletteCount) dr[i] = AddSaturated32(dr[i], sp.v[idx]);
            }
        }
        return;
    }
    const TFmt f(d.BitCount);
    for (size_t j = 0; j < ys.size(); ++j) {
        if (ys[j] < 0) continue;
        const uint8_t* sr = s8.Row(ys[j]);
        for (size_t i = 0; i < xs.size(); ++i) {
            if (xs[i] < 0) continue;
            const int32_t idx = sr[xs[i]];
            if (idx < threshold || idx >= paletteCount) continue;
            AddPaletteColour(f, d, dx0 + static_cast<int32_t>(i), dy0 + static_cast<int32_t>(j), palette[idx],
                             l);
        }
    }
}

// ---- tiling --------------------------------------------------------------------------------------------

int32_t WrapOrigin(int32_t o, int32_t w) {
    // Reduces an origin modulo w to a non-negative value: 13 with w 10 gives 3, and -3 gives 7. A
    // negative multiple of w gives w itself, which the callers' later modulo folds to 0. A width
    // of 0 or less gives 0.
    if (w <= 0) return 0;
    if (o >= 0) return o % w;
    return w - static_cast<int32_t>((-static_cast<int64_t>(o)) % w);
}

void TileZoom(const TPixelView& d, const TRect& clip, TRect dest, int32_t zoomX, int32_t blend, bool flipV,
              bool flipH, bool transparent, int32_t originY, int32_t originX, const TPixelView& s,
              int64_t key, int32_t zoomY, const TPixelView* mask) {
    // The arguments put zoomX second, originY before originX, and zoomY near the end; zoom is in
    // 256ths, and 0 or less draws nothing.
    if (zoomX <= 0 || zoomY <= 0 || !Drawable(d) || !SameFormat(d, s)) return;
    if (mask && !MaskCovers(*mask, s.Width, s.Height)) return;
    TRowOp op;
    uint32_t a;
    int64_t k;
    if (!BlendOp(blend, mask != nullptr, transparent, key, op, a, k)) return;
    TRect area = IntersectRect(dest, clip);
    if (IsRectEmpty(area)) return;
    const int64_t w16 = static_cast<int64_t>(s.Width) << 16, h16 = static_cast<int64_t>(s.Height) << 16;
    // Each destination pixel moves 256 / zoom source pixels in 16.16, so zoom 512 gives 32768. The
    // step is capped at one whole tile, which lets the row walk below wrap with one subtraction.
    const int64_t stepX = std::min<int64_t>((int64_t{256} << 16) / zoomX, w16);
    const int64_t stepY = std::min<int64_t>((int64_t{256} << 16) / zoomY, h16);
    const int64_t startX = static_cast<int64_t>(WrapOrigin(originX, s.Width)) << 16;
    const int64_t startY = static_cast<int64_t>(WrapOrigin(originY, s.Height)) << 16;
    const TRowKernels* K = GetSimdLevel() != slReference ? RowKernels(d.BitCount) : nullptr;
    // Unzoomed across and unmirrored, each line blends whole runs of a source row, from sx0 to the
    // row's end and then from 0. With width 8, sx0 6 and an area 5 wide, 2 pixels are blended,
    // then 3.
    if (K && zoomX == 256 && !flipH) {
        // Unzoomed across: each line is whole runs of a source row, drawn as the plain blends are.
        const int bpp = BytesOf(d.BitCount);
        const int32_t ox = WrapOrigin(originX, s.Width);
        const int32_t sx0 =
            static_cast<int32_t>((ox + (area.Left - static_cast<int64_t>(dest.Left))) % s.Width);
        // The row position walks by stepY (at most h16), wrapping as the remainder does.
        int64_t fy = (startY + (area.Top - static_cast<int64_t>(dest.Top)) * stepY) % h16;
        // fy stays within 0..h16-1, since adding stepY, at most h16, passes h16 at most once.
        for (int32_t Y = area.Top; Y < area.Bottom;
             ++Y, fy = fy + stepY >= h16 ? fy + stepY - h16 : fy + stepY) {
            int32_t sy = static_cast<int32_t>(fy >> 16);
            // Mirrored vertically, the row is read from the bottom, and the mask row follows the
            // same sy.
            if (flipV) sy = s.Height - 1 - sy;
            uint8_t* dr = d.Row(Y);
            const uint8_t* sr = s.Row(sy);
            const uint8_t* mr = mask ? mask->Row(sy) : nullptr;
            int32_t sx = sx0;
            for (int32_t X = area.Left; X < area.Right;) {
                const int32_t n = std::min(s.Width - sx, area.Right - X);
                KernelRow(K, op, dr + static_cast<ptrdiff_t>(X) * bpp, sr + static_cast<ptrdiff_t>(sx) * bpp,
                          mr ? mr + sx : nullptr, n, a, k);
                X += n;
                sx = 0;
            }
        }
        return;
    }
    // On the zoomed or mirrored path, each column's source index is worked out once from its own
    // offset to dest.Left, so no rounding builds up across the row.
    std::vector<int32_t> xs(static_cast<size_t>(area.Width()));
    for (int32_t X = area.Left; X < area.Right; ++X) {
        int32_t sx =
            static_cast<int32_t>(((startX + (X - static_cast<int64_t>(dest.Left)) * stepX) % w16) >> 16);
        xs[X - area.Left] = flipH ? s.Width - 1 - sx : sx;
    }
    TGather g;
    g.Begin(BytesOf(d.BitCount), area.Width());
    const int32_t nx = area.Width();
    int32_t sampled = -1;
    for (int32_t Y = area.Top; Y < area.Bottom; ++Y) {
        int32_t sy =
            static_cast<int32_t>(((startY + (Y - static_cast<int64_t>(dest.Top)) * stepY) % h16) >> 16);
        if (flipV) sy = s.Height - 1 - sy;
        // Packed gathers keep the row while consecutive lines land on the same source row.
        if (K) {
            // Packed sampling; a source row met again on the next line is not sampled again.
            if (sy != sampled) {
                K->GatherRow(g.src.data(), s.Row(sy), xs.data(), nx, s.Width);
                if (mask) K->GatherBytes(g.mask.data(), mask->Row(sy), xs.data(), nx, mask->Width);
                sampled = sy;
            }
            g.n = nx;
            g.Flush(d, area.Left, Y, op, a, k);
            continue;
        }
        // Every sample lies inside the source: the row is gathered whole.
        switch (g.bpp) {
        case 4: g.Row<4>(s, mask, xs.data(), nx, sy); break;
        case 2: g.Row<2>(s, mask, xs.data(), nx, sy); break;
        case 1: g.Row<1>(s, mask, xs.data(), nx, sy); break;
        default: g.Row<3>(s, mask, xs.data(), nx, sy); break;
        }
        g.Flush(d, area.Left, Y, op, a, k);
    }
}

void TileFill(const TPixelView& d, const TRect& clip, TRect dest, const TPixelView& s, bool flipV, bool flipH,
              int32_t originY, int32_t originX) {
    // A plain copy: no blend, key or mask, and both views must share a depth.
    if (!Drawable(d) || !SameFormat(d, s)) return;
    TRect area = IntersectRect(dest, clip);
    if (IsRectEmpty(area)) return;
    const int bpp = BytesOf(d.BitCount);
    const int32_t ox = WrapOrigin(originX, s.Width), oy = WrapOrigin(originY, s.Height);
    for (int32_t Y = area.Top; Y < area.Bottom; ++Y) {
        int32_t sy = static_cast<int32_t>((oy + (Y - static_cast<int64_t>(dest.Top))) % s.Height);
        if (flipV) sy = s.Height - 1 - sy;
        const uint8_t* sr = s.Row(sy);
        uint8_t* dr = d.Row(Y);
        int32_t sx = static_cast<int32_t>((ox + (area.Left - static_cast<int64_t>(dest.Left))) % s.Width);
        // Unmirrored, each line is copied by memcpy in runs up to the source's right edge, first
        // from sx and then from 0.
        if (!flipH) {
            for (int32_t X = area.Left; X < area.Right;) {
                const int32_t n = std::min(s.Width - sx, area.Right - X);
                std::memcpy(dr + static_cast<ptrdiff_t>(X) * bpp, sr + static_cast<ptrdiff_t>(sx) * bpp,
                            static_cast<size_t>(n) * bpp);
                X += n;
                sx = 0;
            }
        } else {
            // Mirrored across, pixels go one at a time, column sx read from the right edge, with
            // sx wrapping to 0 after the last.
            for (int32_t X = area.Left; X < area.Right; ++X) {
                std::memcpy(dr + static_cast<ptrdiff_t>(X) * bpp,
                            sr + static_cast<ptrdiff_t>(s.Width - 1 - sx) * bpp, bpp);
                if (++sx == s.Width) sx = 0;
            }
        }
    }
}

} // namespace vobe::px

/*
 * Turns font glyphs into cached coverage bitmaps and composites them onto colour surfaces with an
 * 8-bit alpha surface. TFontPixelManager, made lazily as a global, keeps open faces keyed by name,
 * height and bold/italic, per-face ABC widths, and a most-recently-used list of TFontPixel glyphs
 * found through buckets indexed by the code's low byte. MakeBitmap renders a glyph, quantises its
 * coverage to the current grey level, and records offsets and bar metrics. The drawing routines
 * lock surfaces through TGlyphTarget, clip to the clip rectangle, and mix colours per channel by
 * coverage. The reference routines test the format per pixel; the fast ones are templated on 15,
 * 16 or 32 bits, with AVX2 for 32-bit DrawOver and DrawBorder chosen at run time. DrawCell lays
 * down shadow, border, text and bars in an order the alpha accumulation depends on.
 */
#include "text/font_pixel.h"

#if defined(__x86_64__) || defined(__i386__)
#define VOBE_GLYPH_AVX2 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/error.h"
#include "graphics/pixel_format.h"
#include "graphics/pixel_kernels.h"
#include "platform/cp932.h"

namespace vobe {

// ---- coverage levels ----------------------------------------------------------------------------

namespace {

// Indexed by the step LevelStep returns: 5 entries for level 1's four steps, 17 for level 2's
// sixteen.
constexpr uint8_t kLevel1[5] = {0, 79, 127, 207, 255};
constexpr uint8_t kLevel2[17] = {0,   43,  55,  67,  79,  91,  103, 115, 159,
                                 171, 183, 195, 207, 219, 231, 243, 255};

// Level 1 has 4 steps and level 2 has 16; every other level, 3 and above, has 64.
constexpr int32_t StepsOfLevel(int32_t level) {
    return level == 1 ? 4 : level == 2 ? 16 : 64;
}

} // namespace

// Level 0 and below is monochrome. The value is clamped to the level's step range, and levels
// above 2 are computed: 3v + 15, plus 16 at each of 8, 24 and 40, capped at 255. v = 1 gives 18, v
// = 8 gives 55, and v = 64 gives 192 + 15 + 48 = 255.
uint8_t CoverageOfLevel(int32_t level, int32_t value) {
    if (level <= 0) return value > 0 ? 255 : 0;
    value = std::clamp(value, 0, StepsOfLevel(level));
    if (level == 1) return kLevel1[value];
    if (level == 2) return kLevel2[value];
    if (value == 0) return 0;
    int32_t c = 3 * value + 15;
    if (value >= 8) c += 16;
    if (value >= 24) c += 16;
    if (value >= 40) c += 16;
    return static_cast<uint8_t>(std::min(c, 255));
}

// Rounds 8-bit coverage to the nearest step: level 1 with coverage 200 gives (800 + 127) / 255 =
// 3. Monochrome thresholds at 128.
int32_t LevelStep(int32_t level, uint8_t coverage8) {
    if (level <= 0) return coverage8 >= 128 ? 1 : 0;
    const int32_t steps = StepsOfLevel(level);
    return (coverage8 * steps + 127) / 255;
}

// ---- the cache ----------------------------------------------------------------------------------

namespace {
TFontPixelManager* GManager = nullptr;
}

// Made on first use. After FreeFontPixelManager, the next call makes a fresh manager with empty
// caches.
TFontPixelManager& FontPixelManager() {
    if (!GManager) GManager = new TFontPixelManager();
    return *GManager;
}

void FreeFontPixelManager() {
    delete GManager;
    GManager = nullptr;
}

TFontPixelManager::TFontPixelManager() = default;
TFontPixelManager::~TFontPixelManager() = default;

// Entry i in usage order, with 0 the most recently used. The list is walked, so the cost grows
// with i, and an index past the end gives null.
const TFontPixel* TFontPixelManager::Cached(size_t i) const {
    if (i >= FUsage.size()) return nullptr;
    return std::next(FUsage.begin(), static_cast<ptrdiff_t>(i))->get();
}

// Underline and strike-out bits are dropped from the key, so styled and plain text share one face.
// An empty name opens the default name but is cached under the empty key. An open failure throws
// EVobeError.
std::shared_ptr<TFontFace> TFontPixelManager::Face(const std::string& fontName, TGlyphStyle style,
                                                   int32_t height) {
    // Underline and strike-out are drawn as bars, not by the font.
    const TGlyphStyle faceStyle = style & (FontStyleBold | FontStyleItalic);
    TFontKey key{fontName, height, faceStyle};
    auto it = FFaces.find(key);
    if (it != FFaces.end()) return it->second;
    std::string name = fontName.empty() ? SJ("ＭＳ ゴシック") : fontName;
    auto face = TFontEngine::Instance().OpenFont(name, height, faceStyle);
    if (!face) throw EVobeError("Error:GetOutlineTextMetrics");
    // A bounded set of open faces: games use a handful of fonts and sizes.
    if (FFaces.size() >= 64) {
        FFaces.clear();
        FWidths.clear();
        FFaceNumbers.clear();
        ++FGeneration;
    }
    FFaces.emplace(key, face);
    // Numbers start at 1; FaceABC uses 0 for a face missing from this map.
    FFaceNumbers.emplace(face.get(), static_cast<uint32_t>(FFaceNumbers.size() + 1));
    return face;
}

const TFontMetrics& TFontPixelManager::Metrics(const std::string& fontName, TGlyphStyle style,
                                               int32_t height) {
    return Face(fontName, style, height)->Metrics();
}

// The key puts the face number above bit 16 and the 16-bit code below: face 3, code 0x82A0 gives
// 0x382A0. With ink, A is the origin, B the ink width and C the rest of the advance: origin 1,
// width 10, advance 12 gives 1, 10, 1. Without ink the whole advance is A. A failed render caches
// the default widths.
TABCWidths TFontPixelManager::FaceABC(TFontFace* face, int32_t code) {
    auto num = FFaceNumbers.find(face);
    const uint64_t key = (uint64_t(num == FFaceNumbers.end() ? 0 : num->second) << 16) | uint16_t(code);
    auto it = FWidths.find(key);
    if (it != FWidths.end()) return it->second;
    TABCWidths w;
    TGlyphImage img;
    if (face->RenderGlyph(static_cast<uint16_t>(code), true, img)) {
        if (img.HasInk()) {
            w.A = img.OriginX;
            w.B = img.Width;
            w.C = img.AdvanceX - img.OriginX - img.Width;
        } else {
            w.A = img.AdvanceX;
        }
    }
    FWidths.emplace(key, w);
    return w;
}

TABCWidths TFontPixelManager::CharABC(int32_t code, const std::string& fontName, TGlyphStyle style,
                                      int32_t height) {
    return FaceABC(Face(fontName, style, height).get(), code);
}

// A hit must match code, height, full style, the manager's current Level and name, and is spliced
// to the front of the usage list after a linear search. A miss goes to the front and into its
// bucket. Past MaxGlyphs the least recently used glyph leaves its bucket and is freed. A returned
// pointer lasts until a later call evicts it or the manager is freed.
TFontPixel* TFontPixelManager::GetGlyph(int32_t code, const std::string& fontName, TGlyphStyle style,
                                        int32_t height) {
    const int16_t code16 = static_cast<int16_t>(code);
    auto& bucket = FBuckets[static_cast<uint8_t>(code)];
    for (TFontPixel* g : bucket) {
        if (g->Code == code16 && g->Height == height && g->Style == style && g->Level == Level &&
            g->FontName == fontName) {
            auto it = std::find_if(FUsage.begin(), FUsage.end(), [g](const auto& p) { return p.get() == g; });
            if (it != FUsage.begin()) FUsage.splice(FUsage.begin(), FUsage, it);
            return g;
        }
    }
    auto owned = std::make_unique<TFontPixel>();
    TFontPixel* g = owned.get();
    g->Code = code16;
    g->FontName = fontName;
    g->Height = height;
    g->Style = style;
    g->Level = Level;
    FUsage.push_front(std::move(owned));
    bucket.push_back(g);
    if (FUsage.size() > MaxGlyphs) {
        TFontPixel* last = FUsage.back().get();
        auto& b = FBuckets[static_cast<uint8_t>(last->Code)];
        b.erase(std::remove(b.begin(), b.end(), last), b.end());
        FUsage.pop_back();
    }
    MakeBitmap(*g);
    return g;
}

// The last face used and a copy of its metrics are kept, so runs of one font skip the face lookup;
// Face may throw.
void TFontPixelManager::MakeBitmap(TFontPixel& g) {
    TFontKey key{g.FontName, g.Height, g.Style};
    if (key != FSelected || !FSelectedFace) {
        FSelectedFace = Face(g.FontName, g.Style, g.Height);
        FSelectedMetrics = FSelectedFace->Metrics();
        FSelected = key;
    }
    const TFontMetrics& m = FSelectedMetrics;
    const uint32_t code = static_cast<uint16_t>(g.Code);
    TGlyphImage img;
    bool ok = FSelectedFace->RenderGlyph(code, Level > 0, img);
    // Level is the manager's own setting, so after one failure every later glyph renders
    // monochrome and matches only level-0 entries.
    if (!ok && Level > 0) {
        // The grey formats failed: monochrome from now on, as the system's fallback does.
        Level = 0;
        g.Level = 0;
        ok = FSelectedFace->RenderGlyph(code, false, img);
    }
    // When both renders fail, all sizes stay at their defaults.
    if (!ok) return; // an empty glyph: draws nothing, advances by 0
    g.Advance = img.AdvanceX;
    // Bar metrics are set before the ink test, so a glyph without ink, such as a space, still
    // draws its underline or strike-out.
    if (g.Style & FontStyleUnderline) g.UnderlineSize = m.UnderlineThickness;
    if (g.Style & FontStyleStrikeOut) {
        g.StrikeTop = m.Ascent - m.StrikeoutPosition;
        g.StrikeSize = m.StrikeoutThickness;
    }
    if (!img.HasInk()) {
        g.ExtraAdvance = img.AdvanceX;
        return;
    }
    g.BitmapWidth = img.Width;
    g.BitmapHeight = img.Height;
    g.Bitmap.resize(img.Coverage.size());
    // Monochrome turns any nonzero coverage into 255. Grey snaps each value to a step and back
    // through the level's table: level 1 with 200 gives step 3, then kLevel1[3].
    for (size_t i = 0; i < img.Coverage.size(); ++i)
        g.Bitmap[i] = g.Level == 0 ? (img.Coverage[i] ? 255 : 0)
                                   : CoverageOfLevel(g.Level, LevelStep(g.Level, img.Coverage[i]));
    // Offsets are clamped at 0, so a negative bearing or ink above the ascent starts at the cell
    // edge. ExtraAdvance is the room right of the ink, also at least 0.
    g.OffsetX = std::max(0, img.OriginX);
    g.OffsetY = std::max(0, m.Ascent - img.OriginY);
    g.ExtraAdvance = std::max(0, img.AdvanceX - img.Width - g.OffsetX);
}

// ---- drawing primitives -------------------------------------------------------------------------

namespace {

// A locked destination with its clip.
struct TGlyphTarget {
    // The surface, its locked view and the drawable rectangle (its clip intersected with its
    // bounds).
    TCustomDIBX& s;
    TPixelView v;
    TRect clip;
    explicit TGlyphTarget(TCustomDIBX& surface) : s(surface) {
        uint8_t* p = s.Lock(0, 0);
        // On a failed lock v.Bits stays null, so Valid is false and the destructor does not
        // unlock.
        if (!p) return;
        v.Bits = p;
        v.Pitch = s.Pitch();
        v.Width = s.Width();
        v.Height = s.Height();
        v.BitCount = s.BitCount();
        clip = IntersectRect(s.GetClipRect(), s.BoundsRect());
    }
    ~TGlyphTarget() {
        if (v.Bits) s.Unlock();
    }
    // Not copyable, so each lock is released exactly once.
    TGlyphTarget(const TGlyphTarget&) = delete;
    TGlyphTarget& operator=(const TGlyphTarget&) = delete;
    bool Valid() const { return v.Valid() && !clip.IsEmpty(); }
};

// Per-channel mix (w * a + (255 - w) * b) >> 8 within the format's channel masks.
struct TMixer {
    uint32_t masks[3];
    explicit TMixer(int32_t bits) {
        TChannelLayout l = ChannelLayout(bits);
        masks[0] = l.RMask, masks[1] = l.GMask, masks[2] = l.BMask;
    }
    uint32_t Mix(uint32_t w, uint32_t a, uint32_t b) const {
        uint32_t r = 0;
        for (uint32_t m : masks) r |= ((w * (a & m) + (255 - w) * (b & m)) >> 8) & m;
        return r;
    }
};

inline uint32_t Get(const TPixelView& v, int32_t x, int32_t y) {
    // 15-bit and 16-bit surfaces share the 16-bit access. Callers check ColourFormat first, so
    // other depths never reach here.
    return v.BitCount == 32 ? reinterpret_cast<const uint32_t*>(v.Row(y))[x]
                            : reinterpret_cast<const uint16_t*>(v.Row(y))[x];
}
inline void Put(const TPixelView& v, int32_t x, int32_t y, uint32_t p) {
    if (v.BitCount == 32)
        reinterpret_cast<uint32_t*>(v.Row(y))[x] = p;
    else
        reinterpret_cast<uint16_t*>(v.Row(y))[x] = static_cast<uint16_t>(p);
}
inline bool ColourFormat(const TPixelView& v) {
    return v.BitCount == 15 || v.BitCount == 16 || v.BitCount == 32;
}

// The glyph pixels that land inside the clip: calls f(gx, gy, dx, dy, c) for each with c != 0.
template <class F> void ForEachInk(const TFontPixel& g, const TRect& clip, int32_t x, int32_t y, F f) {
    if (!g.HasBitmap()) return;
    const int64_t x0 = std::max<int64_t>(0, int64_t(clip.Left) - x);
    const int64_t y0 = std::max<int64_t>(0, int64_t(clip.Top) - y);
    const int64_t x1 = std::min<int64_t>(g.BitmapWidth, int64_t(clip.Right) - x);
    const int64_t y1 = std::min<int64_t>(g.BitmapHeight, int64_t(clip.Bottom) - y);
    for (int64_t gy = y0; gy < y1; ++gy) {
        const uint8_t* row = g.Bitmap.data() + gy * g.BitmapWidth;
        for (int64_t gx = x0; gx < x1; ++gx)
            if (row[gx]) f(static_cast<int32_t>(x + gx), static_cast<int32_t>(y + gy), row[gx]);
    }
}

// The DrawOver step of one pixel.
inline void OverPixel(const TPixelView& cv, const TPixelView& av, const TMixer& mix, uint32_t colour,
                      int32_t px, int32_t py, uint32_t c) {
    // Full coverage replaces the colour and sets alpha 255. Otherwise alpha grows as a union, and
    // w is the new ink's share of it. With a = 128 and c = 128, na = 128 + 16256 / 255 = 191 and w
    // = 32640 / 191 = 170.
    uint8_t& a = av.Row(py)[px];
    if (c == 255) {
        Put(cv, px, py, colour);
        a = 255;
        return;
    }
    const uint32_t na = a + c * (255 - a) / 255;
    const uint32_t w = na == 0 ? 255 : c * 255 / na;
    a = static_cast<uint8_t>(na);
    Put(cv, px, py, mix.Mix(w, colour, Get(cv, px, py)));
}

} // namespace

// Coverage is ignored: every inked pixel gets the full colour, and alpha is untouched.
void DrawSolid(const TFontPixel& g, TCustomDIBX& dest, int32_t x, int32_t y, int32_t colour) {
    TGlyphTarget t(dest);
    if (!t.Valid() || !ColourFormat(t.v)) return;
    const uint32_t p = static_cast<uint32_t>(dest.ColorToPixel(colour));
    ForEachInk(g, t.clip, x, y, [&](int32_t px, int32_t py, uint8_t) { Put(t.v, px, py, p); });
}

// Mixes against a fixed background colour, not the surface's pixels; full coverage gives the exact
// colour.
void DrawOnColourReference(const TFontPixel& g, TCustomDIBX& dest, int32_t x, int32_t y, int32_t colour,
                           int32_t background) {
    TGlyphTarget t(dest);
    if (!t.Valid() || !ColourFormat(t.v)) return;
    const uint32_t p = static_cast<uint32_t>(dest.ColorToPixel(colour));
    const uint32_t b = static_cast<uint32_t>(dest.ColorToPixel(background));
    const TMixer mix(t.v.BitCount);
    ForEachInk(g, t.clip, x, y,
               [&](int32_t px, int32_t py, uint8_t c) { Put(t.v, px, py, c == 255 ? p : mix.Mix(c, p, b)); });
}

void DrawOverReference(const TFontPixel& g, TCustomDIBX& colourDest, TCustomDIBX& alphaDest, int32_t x,
                       int32_t y, int32_t colour) {
    TGlyphTarget t(colourDest), a(alphaDest);
    if (!t.Valid() || !a.Valid() || !ColourFormat(t.v) || a.v.BitCount != 8) return;
    TRect clip = IntersectRect(t.clip, a.clip);
    const uint32_t p = static_cast<uint32_t>(colourDest.ColorToPixel(colour));
    const TMixer mix(t.v.BitCount);
    ForEachInk(g, clip, x, y,
               [&](int32_t px, int32_t py, uint8_t c) { OverPixel(t.v, a.v, mix, p, px, py, c); });
}

// Any ink, however faint, sets alpha to 255.
void MarkMask(const TFontPixel& g, TCustomDIBX& alphaDest, int32_t x, int32_t y) {
    TGlyphTarget a(alphaDest);
    if (!a.Valid() || a.v.BitCount != 8) return;
    ForEachInk(g, a.clip, x, y, [&](int32_t px, int32_t py, uint8_t) { a.v.Row(py)[px] = 255; });
}

// Keeps the larger value, so overlapping glyphs never lower alpha.
void MaxMask(const TFontPixel& g, TCustomDIBX& alphaDest, int32_t x, int32_t y) {
    TGlyphTarget a(alphaDest);
    if (!a.Valid() || a.v.BitCount != 8) return;
    ForEachInk(g, a.clip, x, y, [&](int32_t px, int32_t py, uint8_t c) {
        uint8_t& d = a.v.Row(py)[px];
        d = std::max(d, c);
    });
}

// Each ink pixel applies its coverage with the Over step to the (2n+1)-pixel square around it,
// skipping itself. The clip is grown by n so ink just outside the clip still reaches in. Over
// steps do not commute, so the fast versions must keep this exact order.
void DrawBorderReference(const TFontPixel& g, TCustomDIBX& colourDest, TCustomDIBX& alphaDest, int32_t colour,
                         int32_t n, int32_t x, int32_t y) {
    TGlyphTarget t(colourDest), a(alphaDest);
    if (!t.Valid() || !a.Valid() || !ColourFormat(t.v) || a.v.BitCount != 8 || n <= 0) return;
    n = std::min(n, 64);
    const TRect clip = IntersectRect(t.clip, a.clip);
    const uint32_t p = static_cast<uint32_t>(colourDest.ColorToPixel(colour));
    const TMixer mix(t.v.BitCount);
    // Every glyph pixel, then its offsets row by row: the order in which the alpha accumulates.
    TRect grown{clip.Left - n, clip.Top - n, clip.Right + n, clip.Bottom + n};
    ForEachInk(g, grown, x, y, [&](int32_t px, int32_t py, uint8_t c) {
        for (int32_t dy = -n; dy <= n; ++dy) {
            const int32_t yy = py + dy;
            if (yy < clip.Top || yy >= clip.Bottom) continue;
            for (int32_t dx = -n; dx <= n; ++dx) {
                const int32_t xx = px + dx;
                if ((dx == 0 && dy == 0) || xx < clip.Left || xx >= clip.Right) continue;
                OverPixel(t.v, a.v, mix, p, xx, yy, c);
            }
        }
    });
}

// ---- the fast routines --------------------------------------------------------------------------
// The same arithmetic as the reference routines above, typed by pixel format and free of per-pixel
// format tests; the tests compare both on random data.

namespace {

template <int Bits> struct TFmt;
template <> struct TFmt<32> {
    using P = uint32_t;
    // Gives the same result as TMixer on the 32-bit masks.
    static P Mix(uint32_t w, P a, P b) {
        // Red and blue in one product: each channel's sum stays below 2^16, so none carries into another.
        const uint32_t v = 255 - w;
        const uint32_t rb = ((w * (a & 0xFF00FF) + v * (b & 0xFF00FF)) >> 8) & 0xFF00FF;
        const uint32_t g = ((w * (a & 0xFF00) + v * (b & 0xFF00)) >> 8) & 0xFF00;
        return rb | g;
    }
};
template <uint32_t R, uint32_t G, uint32_t B> struct TFmt16 {
    using P = uint16_t;
    // Gives the same result as TMixer on these masks: each masked product fits in 32 bits.
    static P Mix(uint32_t w, P a, P b) {
        const uint32_t v = 255 - w;
        return static_cast<P>((((w * (a & R) + v * (b & R)) >> 8) & R) |
                              (((w * (a & G) + v * (b & G)) >> 8) & G) |
                              (((w * (a & B) + v * (b & B)) >> 8) & B));
    }
};
template <> struct TFmt<16> : TFmt16<0xF800, 0x07E0, 0x001F> {};
template <> struct TFmt<15> : TFmt16<0x7C00, 0x03E0, 0x001F> {};

// x / 255 for 0 <= x <= 65534.
inline uint32_t Div255(uint32_t x) {
    // x = 254 gives 255 >> 8 = 0, x = 255 gives 256 >> 8 = 1, and x = 510 gives 512 >> 8 = 2.
    return (x + 1 + (x >> 8)) >> 8;
}

// The two special cases equal the general formula: A = 0 gives na = c and w = 255, and A = 255
// gives na = 255 and w = c. Div255 agrees with OverPixel's division because c * (255 - A) is at
// most 65025.
template <class F> inline void Over(typename F::P* px, uint8_t* a, typename F::P colour, uint32_t c) {
    if (c == 255) {
        *px = colour;
        *a = 255;
        return;
    }
    const uint32_t A = *a;
    uint32_t na, w;
    if (A == 0) {
        na = c, w = 255;
    } else if (A == 255) {
        na = 255, w = c;
    } else {
        na = A + Div255(c * (255 - A));
        w = c * 255 / na;
    }
    *a = static_cast<uint8_t>(na);
    *px = F::Mix(w, colour, *px);
}

// Glyph pixels [x0, x1) x [y0, y1) of the bitmap that land inside the clip at (x, y).
struct TSpan {
    int32_t x0, y0, x1, y1;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};
// Both ends are clamped to the bitmap, so a glyph wholly outside the clip gives an empty span.
TSpan Span(const TFontPixel& g, const TRect& clip, int64_t x, int64_t y) {
    return {static_cast<int32_t>(std::max<int64_t>(0, clip.Left - x)),
            static_cast<int32_t>(std::max<int64_t>(0, clip.Top - y)),
            static_cast<int32_t>(std::clamp<int64_t>(clip.Right - x, 0, g.BitmapWidth)),
            static_cast<int32_t>(std::clamp<int64_t>(clip.Bottom - y, 0, g.BitmapHeight))};
}

template <int Bits>
void OverGlyph(const TFontPixel& g, const TPixelView& cv, const TPixelView& av, const TRect& clip, int32_t x,
               int32_t y, uint32_t colour) {
    using F = TFmt<Bits>;
    using P = typename F::P;
    const TSpan s = Span(g, clip, x, y);
    for (int32_t gy = s.y0; gy < s.y1; ++gy) {
        const uint8_t* src = g.Bitmap.data() + size_t(gy) * size_t(g.BitmapWidth);
        // The row pointers are offset by x so bitmap column gx is cp[gx]; only columns from s.x0
        // on are touched, and those land inside the clip.
        P* cp = reinterpret_cast<P*>(cv.Row(y + gy)) + x;
        uint8_t* ap = av.Row(y + gy) + x;
        for (int32_t gx = s.x0; gx < s.x1; ++gx)
            if (src[gx]) Over<F>(cp + gx, ap + gx, static_cast<P>(colour), src[gx]);
    }
}

template <int Bits>
void OnColourGlyph(const TFontPixel& g, const TPixelView& cv, const TRect& clip, int32_t x, int32_t y,
                   uint32_t colour, uint32_t background) {
    using F = TFmt<Bits>;
    using P = typename F::P;
    const TSpan s = Span(g, clip, x, y);
    for (int32_t gy = s.y0; gy < s.y1; ++gy) {
        const uint8_t* src = g.Bitmap.data() + size_t(gy) * size_t(g.BitmapWidth);
        P* cp = reinterpret_cast<P*>(cv.Row(y + gy)) + x;
        for (int32_t gx = s.x0; gx < s.x1; ++gx) {
            const uint32_t c = src[gx];
            // Coverage 0 leaves the pixel; 255 writes the colour without mixing.
            if (c == 255)
                cp[gx] = static_cast<P>(colour);
            else if (c)
                cp[gx] = F::Mix(c, static_cast<P>(colour), static_cast<P>(background));
        }
    }
}

template <int Bits>
void BorderGlyph(const TFontPixel& g, const TPixelView& cv, const TPixelView& av, const TRect& clip,
                 int32_t n, int32_t x, int32_t y, uint32_t colour) {
    using F = TFmt<Bits>;
    using P = typename F::P;
    const P col = static_cast<P>(colour);
    const int32_t cpitch = cv.Pitch / int32_t(sizeof(P)), apitch = av.Pitch;
    // Glyph pixels whose whole neighbourhood lies inside the clip need no tests.
    const TRect inner{clip.Left + n, clip.Top + n, clip.Right - n, clip.Bottom - n};
    const TRect grown{clip.Left - n, clip.Top - n, clip.Right + n, clip.Bottom + n};
    const TSpan s = Span(g, grown, x, y);
    for (int32_t gy = s.y0; gy < s.y1; ++gy) {
        const uint8_t* src = g.Bitmap.data() + size_t(gy) * size_t(g.BitmapWidth);
        const int32_t py = y + gy;
        const bool rowInside = py >= inner.Top && py < inner.Bottom;
        for (int32_t gx = s.x0; gx < s.x1; ++gx) {
            const uint32_t c = src[gx];
            if (!c) continue;
            const int32_t px = x + gx;
            // The quick path walks the square by pitch and skips its centre (dy 0, k n). It keeps
            // the reference order: rows top down, columns left to right.
            if (rowInside && px >= inner.Left && px < inner.Right) {
                P* cp = reinterpret_cast<P*>(cv.Row(py - n)) + (px - n);
                uint8_t* ap = av.Row(py - n) + (px - n);
                for (int32_t dy = -n; dy <= n; ++dy, cp += cpitch, ap += apitch)
                    for (int32_t k = 0; k <= 2 * n; ++k)
                        if (dy != 0 || k != n) Over<F>(cp + k, ap + k, col, c);
                continue;
            }
            for (int32_t dy = -n; dy <= n; ++dy) {
                const int32_t yy = py + dy;
                if (yy < clip.Top || yy >= clip.Bottom) continue;
                P* cp = reinterpret_cast<P*>(cv.Row(yy));
                uint8_t* ap = av.Row(yy);
                for (int32_t dx = -n; dx <= n; ++dx) {
                    const int32_t xx = px + dx;
                    if ((dx == 0 && dy == 0) || xx < clip.Left || xx >= clip.Right) continue;
                    Over<F>(cp + xx, ap + xx, col, c);
                }
            }
        }
    }
}

#ifdef VOBE_GLYPH_AVX2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2glyph {

// Eight Over steps at once, with the scalar step's exact arithmetic.
// col255 is the colour mixed at weight 255 (what an empty pixel becomes under partial coverage).
inline void Over8(__m256i& p, __m256i& a, __m256i c, __m256i col, __m256i col255) {
    // p, a and c hold one pixel, alpha and coverage per 32-bit lane; lanes without coverage are
    // left unchanged.
    const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi32(255), one = _mm256_set1_epi32(1);
    const __m256i nz = _mm256_cmpgt_epi32(c, zero);
    if (_mm256_testz_si256(nz, nz)) return;
    const __m256i full = _mm256_cmpeq_epi32(c, k255);
    // Mixing at weight 255 ignores the old pixel, so col255 = Mix(255, colour, 0) is exact for
    // every empty pixel.
    if (_mm256_testz_si256(a, a)) {
        // All eight pixels empty: alpha becomes the coverage, the weight is 255.
        p = _mm256_blendv_epi8(_mm256_blendv_epi8(p, col255, nz), col, full);
        a = c;
        return;
    }
    // Every product below is under 2^16: 16-bit multiplies give it exactly.
    const __m256i t = _mm256_mullo_epi16(c, _mm256_sub_epi32(k255, a));
    const __m256i na = _mm256_add_epi32(
        a, _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(t, one), _mm256_srli_epi32(t, 8)), 8));
    // w = c * 255 / na: 255 on an empty pixel, c on a full one, a division otherwise.
    const __m256i a0 = _mm256_cmpeq_epi32(a, zero), a255 = _mm256_cmpeq_epi32(a, k255);
    // Weight 255 for empty pixels, c for full-alpha ones, and 0 elsewhere until the division below
    // fills those lanes.
    __m256i w = _mm256_blendv_epi8(_mm256_blendv_epi8(zero, c, a255), k255, a0);
    const __m256i general = _mm256_andnot_si256(_mm256_or_si256(_mm256_or_si256(a0, a255), full), nz);
    if (!_mm256_testz_si256(general, general)) {
        // m < 2^16 and na <= 255: a quotient that is no integer lies at least 1/255 from the next one,
        // far more than the rounding of a float division, so truncating it gives the integer quotient.
        const __m256i m = _mm256_sub_epi32(_mm256_slli_epi32(c, 8), c);
        const __m256i q = _mm256_cvttps_epi32(
            _mm256_div_ps(_mm256_cvtepi32_ps(m), _mm256_cvtepi32_ps(_mm256_max_epi32(na, one))));
        w = _mm256_blendv_epi8(w, q, general);
    }
    const __m256i v = _mm256_sub_epi32(k255, w);
    // The weight is copied into both 16-bit halves, so one 16-bit multiply scales red and blue
    // separately. Each sum stays at most 65025, so the adds and shifts stay within their 16 bits.
    const __m256i w2 = _mm256_or_si256(w, _mm256_slli_epi32(w, 16)),
                  v2 = _mm256_or_si256(v, _mm256_slli_epi32(v, 16));
    const __m256i mrb = _mm256_set1_epi32(0xFF00FF), mg = _mm256_set1_epi32(0xFF00),
                  m8 = _mm256_set1_epi32(0xFF);
    const __m256i rb = _mm256_and_si256(
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(w2, _mm256_and_si256(col, mrb)),
                                           _mm256_mullo_epi16(v2, _mm256_and_si256(p, mrb))),
                          8),
        mrb);
    // Green is shifted down to the low byte and multiplied. Masking the sum with 0xFF00 equals the
    // scalar's (sum >> 8) << 8 on green.
    const __m256i g = _mm256_and_si256(
        _mm256_add_epi32(_mm256_mullo_epi16(w, _mm256_and_si256(_mm256_srli_epi32(col, 8), m8)),
                         _mm256_mullo_epi16(v, _mm256_and_si256(_mm256_srli_epi32(p, 8), m8))),
        mg);
    // Partial lanes take the mixed pixel and new alpha, full lanes the colour and 255, and zero
    // lanes stay as they were.
    const __m256i part = _mm256_andnot_si256(full, nz);
    p = _mm256_blendv_epi8(p, _mm256_or_si256(rb, g), part);
    a = _mm256_blendv_epi8(a, na, part);
    p = _mm256_blendv_epi8(p, col, full);
    a = _mm256_blendv_epi8(a, k255, full);
}

// One destination row, Y, for BorderBlock. pw is the padded bitmap's row stride and pad its
// margin, and x, y place the glyph on the surface.
struct TBorderRow {
    uint32_t* crow;
    uint8_t* arow;
    const uint8_t* padded;
    int32_t pw, pad, n, x, y, Y;
    __m256i col, col255;
};

// K vectors of a destination row from X on; returns the next X.
template <int K> int32_t BorderBlock(const TBorderRow& r, int32_t X) {
    __m256i p[K], a[K];
    for (int j = 0; j < K; ++j) {
        p[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.crow + X + 8 * j));
        a[j] = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.arow + X + 8 * j)));
    }
    for (int32_t dy = r.n; dy >= -r.n; --dy) {
        // The source row for offset dy is Y - dy in glyph rows, shifted by the pad.
        const uint8_t* prow = r.padded + size_t(r.Y - r.y - dy + r.pad) * r.pw + (X - r.x + r.pad);
        // Destination X takes coverage from source X - dx, hence prow - dx. With dy and dx
        // counting down, the sources come in raster order, as in the reference.
        for (int32_t dx = r.n; dx >= -r.n; --dx) {
            if (dx == 0 && dy == 0) continue;
            for (int j = 0; j < K; ++j)
                Over8(p[j], a[j],
                      _mm256_cvtepu8_epi32(
                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(prow - dx + 8 * j))),
                      r.col, r.col255);
        }
    }
    for (int j = 0; j < K; ++j) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.crow + X + 8 * j), p[j]);
        // Saturating packs narrow the lanes to bytes within each 128-bit half; bytes 0 to 3 of
        // each half hold the eight alphas.
        const __m256i a16 = _mm256_packus_epi32(a[j], a[j]);
        const __m256i a8 = _mm256_packus_epi16(a16, a16);
        const uint32_t lo = static_cast<uint32_t>(_mm256_extract_epi32(a8, 0));
        const uint32_t hi = static_cast<uint32_t>(_mm256_extract_epi32(a8, 4));
        std::memcpy(r.arow + X + 8 * j, &lo, 4);
        std::memcpy(r.arow + X + 8 * j + 4, &hi, 4);
    }
    return X + 8 * K;
}

// The border of a glyph on a 32-bit colour surface: every destination pixel takes the Over steps of
// its neighbours in the order the reference applies them (the source pixels in raster order).
void Border32(const TFontPixel& g, const TPixelView& cv, const TPixelView& av, const TRect& clip, int32_t n,
              int32_t x, int32_t y, uint32_t colour) {
    // A margin of 2n around the glyph and 8 spare columns keep every read at X - dx + 8j inside
    // the buffer, which is pw wide and gh + 4n high. The zero padding adds nothing, because zero
    // coverage changes no lane. The thread_local buffer is reused and re-zeroed on each call.
    const int32_t gw = g.BitmapWidth, gh = g.BitmapHeight, pad = 2 * n;
    const int32_t pw = gw + 2 * pad + 8, ph = gh + 2 * pad;
    thread_local std::vector<uint8_t> padded;
    padded.assign(size_t(pw) * size_t(ph), 0);
    for (int32_t gy = 0; gy < gh; ++gy)
        std::copy_n(g.Bitmap.data() + size_t(gy) * gw, gw, padded.data() + size_t(gy + pad) * pw + pad);
    // Only destination pixels within n of the glyph and inside the clip are visited.
    const int32_t X0 = std::max(clip.Left, x - n), X1 = std::min<int64_t>(clip.Right, int64_t(x) + gw + n);
    const int32_t Y0 = std::max(clip.Top, y - n), Y1 = std::min<int64_t>(clip.Bottom, int64_t(y) + gh + n);
    const __m256i col = _mm256_set1_epi32(static_cast<int32_t>(colour));
    using F = TFmt<32>;
    const __m256i col255 = _mm256_set1_epi32(static_cast<int32_t>(F::Mix(255, colour, 0)));
    for (int32_t Y = Y0; Y < Y1; ++Y) {
        uint32_t* crow = reinterpret_cast<uint32_t*>(cv.Row(Y));
        uint8_t* arow = av.Row(Y);
        int32_t X = X0;
        // Four vectors side by side: their step chains are independent and overlap in the processor.
        const TBorderRow r{crow, arow, padded.data(), pw, pad, n, x, y, Y, col, col255};
        while (X + 32 <= X1) X = BorderBlock<4>(r, X);
        if (X + 24 <= X1) X = BorderBlock<3>(r, X);
        if (X + 16 <= X1) X = BorderBlock<2>(r, X);
        if (X + 8 <= X1) X = BorderBlock<1>(r, X);
        for (; X < X1; ++X) {
            for (int32_t dy = n; dy >= -n; --dy) {
                const uint8_t* prow = padded.data() + size_t(Y - y - dy + pad) * pw + (X - x + pad);
                for (int32_t dx = n; dx >= -n; --dx) {
                    const uint32_t c = prow[-dx];
                    if ((dx == 0 && dy == 0) || !c) continue;
                    Over<F>(crow + X, arow + X, colour, c);
                }
            }
        }
    }
}

// DrawOver on a 32-bit colour surface, eight pixels at a time.
void Over32(const TFontPixel& g, const TPixelView& cv, const TPixelView& av, const TRect& clip, int32_t x,
            int32_t y, uint32_t colour) {
    const TSpan s = Span(g, clip, x, y);
    const __m256i col = _mm256_set1_epi32(static_cast<int32_t>(colour));
    using F = TFmt<32>;
    const __m256i col255 = _mm256_set1_epi32(static_cast<int32_t>(F::Mix(255, colour, 0)));
    for (int32_t gy = s.y0; gy < s.y1; ++gy) {
        const uint8_t* src = g.Bitmap.data() + size_t(gy) * size_t(g.BitmapWidth);
        uint32_t* cp = reinterpret_cast<uint32_t*>(cv.Row(y + gy)) + x;
        uint8_t* ap = av.Row(y + gy) + x;
        int32_t gx = s.x0;
        for (; gx + 8 <= s.x1; gx += 8) {
            uint64_t cov;
            // Eight coverage bytes are read as one word, so a run without ink costs a single test.
            std::memcpy(&cov, src + gx, 8);
            if (cov == 0) continue;
            __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cp + gx));
            __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ap + gx)));
            Over8(p, a, _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(cov))), col, col255);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cp + gx), p);
            const __m256i a16 = _mm256_packus_epi32(a, a);
            const __m256i a8 = _mm256_packus_epi16(a16, a16);
            const uint32_t lo = static_cast<uint32_t>(_mm256_extract_epi32(a8, 0));
            const uint32_t hi = static_cast<uint32_t>(_mm256_extract_epi32(a8, 4));
            std::memcpy(ap + gx, &lo, 4);
            std::memcpy(ap + gx + 4, &hi, 4);
        }
        for (; gx < s.x1; ++gx)
            if (src[gx]) Over<F>(cp + gx, ap + gx, colour, src[gx]);
    }
}

} // namespace avx2glyph
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// Other depths draw nothing; every public caller has already checked ColourFormat.
template <template <int> class Fn, class... A> void ByFormat(int32_t bits, A&&... args) {
    if (bits == 32)
        Fn<32>::Run(args...);
    else if (bits == 16)
        Fn<16>::Run(args...);
    else if (bits == 15)
        Fn<15>::Run(args...);
}
// A function template cannot be a template template argument, so each kernel is wrapped in a class
// template with a static Run.
template <int B> struct TOverFn {
    template <class... A> static void Run(A&&... a) { OverGlyph<B>(a...); }
};
template <int B> struct TOnColourFn {
    template <class... A> static void Run(A&&... a) { OnColourGlyph<B>(a...); }
};
template <int B> struct TBorderFn {
    template <class... A> static void Run(A&&... a) { BorderGlyph<B>(a...); }
};

} // namespace

void DrawOnColour(const TFontPixel& g, TCustomDIBX& dest, int32_t x, int32_t y, int32_t colour,
                  int32_t background) {
    TGlyphTarget t(dest);
    // The templated twin of DrawOnColourReference.
    if (!t.Valid() || !ColourFormat(t.v) || !g.HasBitmap()) return;
    ByFormat<TOnColourFn>(t.v.BitCount, g, t.v, t.clip, x, y,
                          static_cast<uint32_t>(dest.ColorToPixel(colour)),
                          static_cast<uint32_t>(dest.ColorToPixel(background)));
}

void DrawOver(const TFontPixel& g, TCustomDIBX& colourDest, TCustomDIBX& alphaDest, int32_t x, int32_t y,
              int32_t colour) {
    TGlyphTarget t(colourDest), a(alphaDest);
    if (!t.Valid() || !a.Valid() || !ColourFormat(t.v) || a.v.BitCount != 8 || !g.HasBitmap()) return;
    const TRect clip = IntersectRect(t.clip, a.clip);
    const uint32_t c = static_cast<uint32_t>(colourDest.ColorToPixel(colour));
#ifdef VOBE_GLYPH_AVX2
    // The AVX2 path runs only on x86 builds whose CPU reports AVX2 at run time; otherwise the
    // templated scalar kernel runs.
    if (t.v.BitCount == 32 && GetSimdLevel() >= slAVX2) {
        avx2glyph::Over32(g, t.v, a.v, clip, x, y, c);
        return;
    }
#endif
    ByFormat<TOverFn>(t.v.BitCount, g, t.v, a.v, clip, x, y, c);
}

void DrawBorder(const TFontPixel& g, TCustomDIBX& colourDest, TCustomDIBX& alphaDest, int32_t colour,
                int32_t n, int32_t x, int32_t y) {
    TGlyphTarget t(colourDest), a(alphaDest);
    if (!t.Valid() || !a.Valid() || !ColourFormat(t.v) || a.v.BitCount != 8 || n <= 0 || !g.HasBitmap())
        return;
    const TRect clip = IntersectRect(t.clip, a.clip);
    const uint32_t c = static_cast<uint32_t>(colourDest.ColorToPixel(colour));
#ifdef VOBE_GLYPH_AVX2
    if (t.v.BitCount == 32 && GetSimdLevel() >= slAVX2) {
        // Both paths cap n at 64, as the reference does.
        avx2glyph::Border32(g, t.v, a.v, clip, std::min(n, 64), x, y, c);
        return;
    }
#endif
    ByFormat<TBorderFn>(t.v.BitCount, g, t.v, a.v, clip, std::min(n, 64), x, y, c);
}

// ---- the cell routine ---------------------------------------------------------------------------

namespace {

// Fills a bar: the colour in the colour surface (none: left as it is), 255 in the alpha surface.
void Bar(TCustomDIBX& colourDest, TCustomDIBX& alphaDest, TRect& out, int32_t left, int32_t top,
         int32_t width, int32_t height, const int32_t* colour) {
    // outRect grows to cover the bar. Alpha is set to 255 even when colour is null and the colour
    // surface is left as it was.
    if (width <= 0 || height <= 0) return;
    const TRect r = Bounds(left, top, width, height);
    if (colour) colourDest.FillRect(r, static_cast<uint32_t>(colourDest.ColorToPixel(*colour)));
    alphaDest.FillRect(r, 255);
    out = UnionRect(out, r);
}

// Copies the coverage into the alpha surface (clipped).
void CopyCoverage(const TFontPixel& g, TCustomDIBX& alphaDest, int32_t x, int32_t y) {
    TGlyphTarget a(alphaDest);
    if (!a.Valid() || a.v.BitCount != 8 || !g.HasBitmap()) return;
    const int64_t x0 = std::max<int64_t>(0, int64_t(a.clip.Left) - x);
    const int64_t x1 = std::min<int64_t>(g.BitmapWidth, int64_t(a.clip.Right) - x);
    const int64_t y0 = std::max<int64_t>(0, int64_t(a.clip.Top) - y);
    const int64_t y1 = std::min<int64_t>(g.BitmapHeight, int64_t(a.clip.Bottom) - y);
    // Unlike MaxMask, zeros are copied too, so alpha under the glyph box is overwritten. An empty
    // row range needs no test because the loop simply does not run.
    if (x1 <= x0) return;
    for (int64_t gy = y0; gy < y1; ++gy)
        std::copy_n(g.Bitmap.data() + gy * g.BitmapWidth + x0, x1 - x0, a.v.Row(int32_t(y + gy)) + (x + x0));
}

} // namespace

void TFontPixelManager::DrawCell(const TFontPixel& glyph, TCustomDIBX& colourDest, TCustomDIBX& alphaDest,
                                 bool clear, TRect& outRect, int32_t shadowColour, int32_t borderColour,
                                 int32_t textColour, bool cutRight, bool shiftLeft, int32_t d, int32_t n,
                                 const TRect& cell) {
    // n is the border width given to DrawBorder and d the offset of the shadow layer, both clamped
    // to 0 to 64.
    n = std::clamp(n, 0, 64);
    d = std::clamp(d, 0, 64);
    const int32_t L = cell.Left, T = cell.Top, W = cell.Width(), H = cell.Height();
    const int32_t ox = glyph.OffsetX, oy = glyph.OffsetY, gw = glyph.BitmapWidth, gh = glyph.BitmapHeight;
    const int32_t sa = glyph.StrikeTop, st = glyph.StrikeSize, ut = glyph.UnderlineSize;
    // 1. Ink narrower than the cell is centred by its A, B and C widths.
    int32_t s = 0;
    // gap is the room left for the ink in a square of min(W, Height). The ink centre is put at the
    // same fraction of the gap as within A + B + C: with A 1, B 6, C 1, gap 10 and ox 1, s =
    // lrint(4 * 10 / 8) - 1 = 4. Without side bearings, or with a zero sum, it takes half the gap.
    const int32_t gap = std::min(W, glyph.Height) - gw;
    if (ox + glyph.ExtraAdvance < gap) {
        const TABCWidths w =
            CharABC(static_cast<uint16_t>(glyph.Code), glyph.FontName, glyph.Style, glyph.Height);
        if (w.A + w.C != 0 && w.Sum() != 0)
            s = static_cast<int32_t>(std::lrint((w.A + w.B / 2) * double(gap) / w.Sum()));
        else
            s = gap / 2;
        s = std::max(0, s - ox);
    }
    // 2.
    outRect = Bounds(L + ox + s, T + oy, gw + 2 * n + d, gh + 2 * n + d);
    // cut shortens text-layer bars by d on the right; shifted moves shadow bars d to the right and
    // narrows them by d.
    auto cut = [&](int32_t width) { return cutRight ? width - d : width; };
    auto shifted = [&](int32_t& left, int32_t& width) {
        if (shiftLeft) left += d, width -= d;
    };
    // Shadow first, then the text layer's underline, glyph and strike-out, so later Over steps
    // leave the text on top.
    if (n > 0 || d > 0) {
        // 3.
        if (clear) alphaDest.FillRect(Bounds(L + ox, T + oy, gw + 2 * n + d, gh + 2 * n + d), 0);
        if (d > 0) {
            if (ut > 0) {
                int32_t bl = L, bw = W;
                shifted(bl, bw);
                Bar(colourDest, alphaDest, outRect, bl, T + H - 2 * n - ut, bw, 2 * n + ut, &shadowColour);
            }
            // Without a border, the shadow's coverage goes straight into alpha and its ink is
            // painted solid, offset d down and right.
            if (n == 0) {
                const int32_t sx = L + ox + d + s, sy = T + oy + d;
                CopyCoverage(glyph, alphaDest, sx, sy);
                DrawSolid(glyph, colourDest, sx, sy, shadowColour);
                outRect = UnionRect(outRect, Bounds(sx, sy, gw, gh));
            } else {
                // With a border, the shadow is the glyph's border ring in shadow colour at offset
                // d; sx includes n, so the ring reaches back to L + ox + d + s.
                const int32_t sx = L + n + ox + d + s, sy = T + n + oy + d;
                DrawBorder(glyph, colourDest, alphaDest, shadowColour, n, sx, sy);
                outRect = UnionRect(outRect, Bounds(sx - n, sy - n, gw + 2 * n, gh + 2 * n));
            }
            if (st > 0) {
                int32_t bl = L, bw = W;
                shifted(bl, bw);
                Bar(colourDest, alphaDest, outRect, bl, T + d + sa, bw, 2 * n + st, &shadowColour);
            }
        }
        const int32_t px = L + n + ox + s, py = T + n + oy;
        if (ut > 0) {
            // The underline in text colour, with a border bar n high above and below it.
            Bar(colourDest, alphaDest, outRect, L, T + H - d - n - ut, cut(W), ut, &textColour);
            if (n > 0) {
                Bar(colourDest, alphaDest, outRect, L, T + H - d - 2 * n - ut, cut(W), n, &borderColour);
                Bar(colourDest, alphaDest, outRect, L, T + H - d - n, cut(W), n, &borderColour);
            }
        }
        if (n == 0) {
            DrawOver(glyph, colourDest, alphaDest, px, py, textColour);
        } else {
            // The border goes first, then the ink area's alpha is forced to 255, and the text is
            // mixed against the border colour, so soft edges fade into the border.
            DrawBorder(glyph, colourDest, alphaDest, borderColour, n, px, py);
            MarkMask(glyph, alphaDest, px, py);
            DrawOnColour(glyph, colourDest, px, py, textColour, borderColour);
        }
        if (st > 0) {
            Bar(colourDest, alphaDest, outRect, L, T + n + sa, cut(W), st, &textColour);
            if (n > 0) {
                Bar(colourDest, alphaDest, outRect, L, T + sa, cut(W), n, &borderColour);
                Bar(colourDest, alphaDest, outRect, L, T + sa + n + st, cut(W), n, &borderColour);
            }
        }
        return;
    }
    // 4. Neither border nor shadow.
    const int32_t px = L + ox + s, py = T + oy;
    // Clearing fills the glyph box with the text colour and copies coverage into alpha, so alpha
    // alone shapes the letter. Otherwise solid ink is painted, and alpha only ever rises.
    if (clear) {
        if (glyph.HasBitmap())
            colourDest.FillRect(Bounds(px, py, gw, gh),
                                static_cast<uint32_t>(colourDest.ColorToPixel(textColour)));
        CopyCoverage(glyph, alphaDest, px, py);
    } else {
        DrawSolid(glyph, colourDest, px, py, textColour);
        MaxMask(glyph, alphaDest, px, py);
    }
    // Colourless bars: only alpha is raised, and the colour surface under them stays as it was.
    if (ut > 0) Bar(colourDest, alphaDest, outRect, L, T + H - ut, W, ut, nullptr);
    if (st > 0) Bar(colourDest, alphaDest, outRect, L, T + sa, W, st, nullptr);
}

} // namespace vobe

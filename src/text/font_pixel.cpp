#include "text/font_pixel.h"

#include <algorithm>
#include <cmath>

#include "graphics/pixel_format.h"
#include "platform/cp932.h"
#include "platform/error.h"

namespace vobe {

// ---- coverage levels ----------------------------------------------------------------------------

namespace {

constexpr uint8_t kLevel1[5] = {0, 79, 127, 207, 255};
constexpr uint8_t kLevel2[17] = {0, 43, 55, 67, 79, 91, 103, 115, 159, 171, 183, 195, 207, 219, 231, 243, 255};

constexpr int32_t StepsOfLevel(int32_t level) {
    return level == 1 ? 4 : level == 2 ? 16 : 64;
}

} // namespace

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

int32_t LevelStep(int32_t level, uint8_t coverage8) {
    if (level <= 0) return coverage8 >= 128 ? 1 : 0;
    const int32_t steps = StepsOfLevel(level);
    return (coverage8 * steps + 127) / 255;
}

// ---- the cache ----------------------------------------------------------------------------------

namespace {
TFontPixelManager* GManager = nullptr;
}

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

const TFontPixel* TFontPixelManager::Cached(size_t i) const {
    if (i >= FUsage.size()) return nullptr;
    return std::next(FUsage.begin(), static_cast<ptrdiff_t>(i))->get();
}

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
    FFaceNumbers.emplace(face.get(), static_cast<uint32_t>(FFaceNumbers.size() + 1));
    return face;
}

const TFontMetrics& TFontPixelManager::Metrics(const std::string& fontName, TGlyphStyle style, int32_t height) {
    return Face(fontName, style, height)->Metrics();
}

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
    if (!ok && Level > 0) {
        // The grey formats failed: monochrome from now on, as the system's fallback does.
        Level = 0;
        g.Level = 0;
        ok = FSelectedFace->RenderGlyph(code, false, img);
    }
    if (!ok) return; // an empty glyph: draws nothing, advances by 0
    g.Advance = img.AdvanceX;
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
    for (size_t i = 0; i < img.Coverage.size(); ++i)
        g.Bitmap[i] = g.Level == 0 ? (img.Coverage[i] ? 255 : 0)
                                   : CoverageOfLevel(g.Level, LevelStep(g.Level, img.Coverage[i]));
    g.OffsetX = std::max(0, img.OriginX);
    g.OffsetY = std::max(0, m.Ascent - img.OriginY);
    g.ExtraAdvance = std::max(0, img.AdvanceX - img.Width - g.OffsetX);
}

// ---- drawing primitives -------------------------------------------------------------------------

namespace {

// A locked destination with its clip.
struct TGlyphTarget {
    TCustomDIBX& s;
    TPixelView v;
    TRect clip;
    explicit TGlyphTarget(TCustomDIBX& surface) : s(surface) {
        uint8_t* p = s.Lock(0, 0);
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
template <class F>
void ForEachInk(const TFontPixel& g, const TRect& clip, int32_t x, int32_t y, F f) {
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
inline void OverPixel(const TPixelView& cv, const TPixelView& av, const TMixer& mix, uint32_t colour, int32_t px,
                      int32_t py, uint32_t c) {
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

void DrawSolid(const TFontPixel& g, TCustomDIBX& dest, int32_t x, int32_t y, int32_t colour) {
    TGlyphTarget t(dest);
    if (!t.Valid() || !ColourFormat(t.v)) return;
    const uint32_t p = static_cast<uint32_t>(dest.ColorToPixel(colour));
    ForEachInk(g, t.clip, x, y, [&](int32_t px, int32_t py, uint8_t) { Put(t.v, px, py, p); });
}

void DrawOnColour(const TFontPixel& g, TCustomDIBX& dest, int32_t x, int32_t y, int32_t colour,
                  int32_t background) {
    TGlyphTarget t(dest);
    if (!t.Valid() || !ColourFormat(t.v)) return;
    const uint32_t p = static_cast<uint32_t>(dest.ColorToPixel(colour));
    const uint32_t b = static_cast<uint32_t>(dest.ColorToPixel(background));
    const TMixer mix(t.v.BitCount);
    ForEachInk(g, t.clip, x, y, [&](int32_t px, int32_t py, uint8_t c) {
        Put(t.v, px, py, c == 255 ? p : mix.Mix(c, p, b));
    });
}

void DrawOver(const TFontPixel& g, TCustomDIBX& colourDest, TCustomDIBX& alphaDest, int32_t x, int32_t y,
              int32_t colour) {
    TGlyphTarget t(colourDest), a(alphaDest);
    if (!t.Valid() || !a.Valid() || !ColourFormat(t.v) || a.v.BitCount != 8) return;
    TRect clip = IntersectRect(t.clip, a.clip);
    const uint32_t p = static_cast<uint32_t>(colourDest.ColorToPixel(colour));
    const TMixer mix(t.v.BitCount);
    ForEachInk(g, clip, x, y, [&](int32_t px, int32_t py, uint8_t c) { OverPixel(t.v, a.v, mix, p, px, py, c); });
}

void MarkMask(const TFontPixel& g, TCustomDIBX& alphaDest, int32_t x, int32_t y) {
    TGlyphTarget a(alphaDest);
    if (!a.Valid() || a.v.BitCount != 8) return;
    ForEachInk(g, a.clip, x, y, [&](int32_t px, int32_t py, uint8_t) { a.v.Row(py)[px] = 255; });
}

void MaxMask(const TFontPixel& g, TCustomDIBX& alphaDest, int32_t x, int32_t y) {
    TGlyphTarget a(alphaDest);
    if (!a.Valid() || a.v.BitCount != 8) return;
    ForEachInk(g, a.clip, x, y, [&](int32_t px, int32_t py, uint8_t c) {
        uint8_t& d = a.v.Row(py)[px];
        d = std::max(d, c);
    });
}

void DrawBorder(const TFontPixel& g, TCustomDIBX& colourDest, TCustomDIBX& alphaDest, int32_t colour, int32_t n,
                int32_t x, int32_t y) {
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

// ---- the cell routine ---------------------------------------------------------------------------

namespace {

// Fills a bar: the colour in the colour surface (none: left as it is), 255 in the alpha surface.
void Bar(TCustomDIBX& colourDest, TCustomDIBX& alphaDest, TRect& out, int32_t left, int32_t top, int32_t width,
         int32_t height, const int32_t* colour) {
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
    if (x1 <= x0) return;
    for (int64_t gy = y0; gy < y1; ++gy)
        std::copy_n(g.Bitmap.data() + gy * g.BitmapWidth + x0, x1 - x0, a.v.Row(int32_t(y + gy)) + (x + x0));
}

} // namespace

void TFontPixelManager::DrawCell(const TFontPixel& glyph, TCustomDIBX& colourDest, TCustomDIBX& alphaDest,
                                 bool clear, TRect& outRect, int32_t shadowColour, int32_t borderColour,
                                 int32_t textColour, bool cutRight, bool shiftLeft, int32_t d, int32_t n,
                                 const TRect& cell) {
    n = std::clamp(n, 0, 64);
    d = std::clamp(d, 0, 64);
    const int32_t L = cell.Left, T = cell.Top, W = cell.Width(), H = cell.Height();
    const int32_t ox = glyph.OffsetX, oy = glyph.OffsetY, gw = glyph.BitmapWidth, gh = glyph.BitmapHeight;
    const int32_t sa = glyph.StrikeTop, st = glyph.StrikeSize, ut = glyph.UnderlineSize;
    // 1. Ink narrower than the cell is centred by its A, B and C widths.
    int32_t s = 0;
    const int32_t gap = std::min(W, glyph.Height) - gw;
    if (ox + glyph.ExtraAdvance < gap) {
        const TABCWidths w = CharABC(static_cast<uint16_t>(glyph.Code), glyph.FontName, glyph.Style, glyph.Height);
        if (w.A + w.C != 0 && w.Sum() != 0)
            s = static_cast<int32_t>(std::lrint((w.A + w.B / 2) * double(gap) / w.Sum()));
        else
            s = gap / 2;
        s = std::max(0, s - ox);
    }
    // 2.
    outRect = Bounds(L + ox + s, T + oy, gw + 2 * n + d, gh + 2 * n + d);
    auto cut = [&](int32_t width) { return cutRight ? width - d : width; };
    auto shifted = [&](int32_t& left, int32_t& width) {
        if (shiftLeft) left += d, width -= d;
    };
    if (n > 0 || d > 0) {
        // 3.
        if (clear) alphaDest.FillRect(Bounds(L + ox, T + oy, gw + 2 * n + d, gh + 2 * n + d), 0);
        if (d > 0) {
            if (ut > 0) {
                int32_t bl = L, bw = W;
                shifted(bl, bw);
                Bar(colourDest, alphaDest, outRect, bl, T + H - 2 * n - ut, bw, 2 * n + ut, &shadowColour);
            }
            if (n == 0) {
                const int32_t sx = L + ox + d + s, sy = T + oy + d;
                CopyCoverage(glyph, alphaDest, sx, sy);
                DrawSolid(glyph, colourDest, sx, sy, shadowColour);
                outRect = UnionRect(outRect, Bounds(sx, sy, gw, gh));
            } else {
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
            Bar(colourDest, alphaDest, outRect, L, T + H - d - n - ut, cut(W), ut, &textColour);
            if (n > 0) {
                Bar(colourDest, alphaDest, outRect, L, T + H - d - 2 * n - ut, cut(W), n, &borderColour);
                Bar(colourDest, alphaDest, outRect, L, T + H - d - n, cut(W), n, &borderColour);
            }
        }
        if (n == 0) {
            DrawOver(glyph, colourDest, alphaDest, px, py, textColour);
        } else {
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
    if (clear) {
        if (glyph.HasBitmap())
            colourDest.FillRect(Bounds(px, py, gw, gh), static_cast<uint32_t>(colourDest.ColorToPixel(textColour)));
        CopyCoverage(glyph, alphaDest, px, py);
    } else {
        DrawSolid(glyph, colourDest, px, py, textColour);
        MaxMask(glyph, alphaDest, px, py);
    }
    if (ut > 0) Bar(colourDest, alphaDest, outRect, L, T + H - ut, W, ut, nullptr);
    if (st > 0) Bar(colourDest, alphaDest, outRect, L, T + sa, W, st, nullptr);
}

} // namespace vobe

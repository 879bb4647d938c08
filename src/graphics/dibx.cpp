#include "graphics/dibx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/error.h"
#include "graphics/image_loader.h"
#include "graphics/pixel_ops.h"
#include "graphics/vask_image.h"
#include "platform/cp932.h"

namespace vobe {

namespace {

TLayeredImageReader LayeredReader = ReadVaskFirstFrame;

// A surface locked for the duration of one operation.
struct TLocked {
    TCustomDIBX* s;
    TPixelView v;
    explicit TLocked(TCustomDIBX* surface) : s(surface) {
        if (!s) return;
        uint8_t* p = s->Lock(0, 0);
        if (!p) return;
        v.Bits = p;
        v.Pitch = s->Pitch();
        v.Width = s->Width();
        v.Height = s->Height();
        v.BitCount = s->BitCount();
    }
    ~TLocked() {
        if (v.Bits) s->Unlock();
    }
    TLocked(const TLocked&) = delete;
    TLocked& operator=(const TLocked&) = delete;
};

int64_t KeyOf(TCustomDIBX* s) {
    return (s && s->TransparentColor >= 0) ? s->TransparentColor : -1;
}

// Restores a surface's clip on every way out.
struct TClipKeeper {
    TCustomDIBX* s;
    TRect saved;
    explicit TClipKeeper(TCustomDIBX* surface) : s(surface), saved(surface->ClipRect) {}
    ~TClipKeeper() { s->ClipRect = saved; }
};

bool SameExt(const std::string& name, const char* ext) {
    const size_t n = std::strlen(ext);
    return name.size() >= n && AnsiLowerCase(name.substr(name.size() - n)) == ext;
}

} // namespace

void SetLayeredImageReader(TLayeredImageReader reader) {
    LayeredReader = reader;
}

// ---- TCustomDIBX ---------------------------------------------------------------------------------------

bool TCustomDIBX::IsEmpty() {
    return Width() == 0 || Height() == 0;
}
int32_t TCustomDIBX::BitCount() {
    return 0;
}
void TCustomDIBX::SetBitCount(int32_t) {}
uint32_t TCustomDIBX::RedMask() {
    return 0;
}
uint32_t TCustomDIBX::GreenMask() {
    return 0;
}
uint32_t TCustomDIBX::BlueMask() {
    return 0;
}
int32_t TCustomDIBX::Pitch() {
    return 0;
}
uint32_t TCustomDIBX::GetPixel(int32_t, int32_t) {
    return 0;
}
void TCustomDIBX::SetPixel(int32_t, int32_t, uint32_t) {}
int32_t TCustomDIBX::BlueShift() {
    return 0;
}
int32_t TCustomDIBX::GreenShift() {
    return 0;
}
int32_t TCustomDIBX::RedShift() {
    return 0;
}
int32_t TCustomDIBX::Height() {
    return FHeight;
}
int32_t TCustomDIBX::Width() {
    return FWidth;
}
TCustomDIBX* TCustomDIBX::Target() {
    return nullptr;
}
int32_t TCustomDIBX::StorageBitCount() {
    return BitCount();
}

void TCustomDIBX::SetSize(int32_t width, int32_t height, int32_t) {
    FWidth = std::max(0, width);
    FHeight = std::max(0, height);
}

uint8_t* TCustomDIBX::Lock(int32_t, int32_t) {
    return nullptr;
}
void TCustomDIBX::Unlock() {}
void TCustomDIBX::ResetClip() {
    ClipRect.Right = 0;
}

void TCustomDIBX::AddClip(TRect r) {
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, Width());
    r.Bottom = std::min(r.Bottom, Height());
    if (IsRectEmpty(r)) return;
    ClipRect = ClipRect.Right == 0 ? r : UnionRect(ClipRect, r);
}

int32_t TCustomDIBX::ColorToPixel(int32_t colour) {
    return colour;
}

TRect TCustomDIBX::DrawClip() {
    return IntersectRect(GetClipRect(), BoundsRect());
}

// The whole surface within the clip: a container redrawing a dirty area touches only that area.
void TCustomDIBX::FillArea(const TDrawArgs& a) {
    if (a.Op == dkFill) {
        FillRect(BoundsRect(), a.Value);
        return;
    }
    TLocked d(this);
    if (!d.v.Valid()) return;
    const TRect clip = DrawClip();
    switch (a.Op) {
    case dkFillRect: px::FillRect(d.v, clip, a.Dest, a.Value); break;
    case dkFillRectAlpha: px::FillRectAlpha(d.v, clip, a.Dest, a.Value, a.Level); break;
    case dkFillRectAdd: px::FillRectAdd(d.v, clip, a.Dest, a.Value); break;
    case dkFillRectSub: px::FillRectSub(d.v, clip, a.Dest, a.Value); break;
    default: break;
    }
}

namespace {

// The four strips of a frame of width w: top and bottom full width, left and right between them.
template <class Fn> void FrameStrips(const TRect& r, int32_t w, Fn fill) {
    if (w <= 0) return;
    fill(TRect{r.Left, r.Top, r.Right, Sat32(static_cast<int64_t>(r.Top) + w)});
    fill(TRect{r.Left, Sat32(static_cast<int64_t>(r.Bottom) - w), r.Right, r.Bottom});
    const int64_t inner = RectH(r) - 2 * static_cast<int64_t>(w);
    if (inner > 0) {
        fill(SatBounds(r.Left, static_cast<int64_t>(r.Top) + w, w, inner));
        fill(SatBounds(static_cast<int64_t>(r.Right) - w, static_cast<int64_t>(r.Top) + w, w, inner));
    }
}

} // namespace

void TCustomDIBX::FrameRect(TRect r, int32_t width, uint32_t value) {
    FrameStrips(r, width, [&](TRect s) { FillRect(s, value); });
}
void TCustomDIBX::FrameRectAlpha(TRect r, int32_t width, int32_t alpha, uint32_t value) {
    if (alpha <= 0) return;
    FrameStrips(r, width, [&](TRect s) { FillRectAlpha(s, value, alpha); });
}
void TCustomDIBX::FrameRectAdd(TRect r, int32_t width, uint32_t value) {
    FrameStrips(r, width, [&](TRect s) { FillRectAdd(s, value); });
}

void TCustomDIBX::Assign(TCustomDIBX* source) {
    if (!source) return;
    Draw(0, 0, false, false, false, source->BoundsRect(), source);
}

void TCustomDIBX::DrawAt(const TDrawArgs& a) {
    TLocked d(this);
    if (!d.v.Valid()) return;
    TLocked s(a.Source), m(a.Mask);
    const TRect clip = DrawClip();
    const int32_t x = a.X, y = a.Y;
    switch (a.Op) {
    case dkDraw:
        px::Draw(d.v, clip, x, y, a.FlipV, a.FlipH, a.Transparent, a.Src, s.v, KeyOf(a.Source));
        break;
    case dkDrawMask: px::DrawMask(d.v, clip, x, y, m.v, a.FlipV, a.FlipH, a.Src, s.v); break;
    case dkDrawAlpha:
        px::DrawAlpha(d.v, clip, x, y, a.Level, a.FlipV, a.FlipH, a.Transparent, a.Src, s.v, KeyOf(a.Source));
        break;
    case dkDrawMaskAlpha:
        px::DrawMaskAlpha(d.v, clip, x, y, a.Level, m.v, a.FlipV, a.FlipH, a.Src, s.v);
        break;
    case dkDrawAdd:
        px::DrawAdd(d.v, clip, x, y, a.Level, a.FlipV, a.FlipH, a.Src, s.v, KeyOf(a.Source));
        break;
    case dkDrawMaskAdd: px::DrawMaskAdd(d.v, clip, x, y, a.Level, m.v, a.FlipV, a.FlipH, a.Src, s.v); break;
    case dkDrawPalette4:
        px::DrawPalette4(d.v, clip, x, y, a.Palette, 16, a.Level, a.FlipV, a.FlipH, a.Src, s.v,
                         KeyOf(a.Source));
        break;
    case dkDrawPalette8Add:
        px::DrawPalette8Add(d.v, clip, x, y, a.Palette, 256, a.Level, a.FlipV, a.FlipH, a.Src, s.v,
                            KeyOf(a.Source));
        break;
    case dkFillMask: px::FillMask(d.v, clip, x, y, a.Level, a.Value, a.FlipV, a.FlipH, a.Src, m.v); break;
    default: break;
    }
}

// Pieces of the source drawn in rows and columns from the wrapped origin, the clip narrowed to the
// destination meanwhile. piece(x, y, source rectangle of the piece).
template <class Fn>
void TCustomDIBX::TileGeneric(TRect dest, int32_t gapX, int32_t originY, int32_t originX, TRect src,
                              int32_t gapY, Fn piece) {
    if (RectW(src) <= 0 || RectH(src) <= 0 || RectW(src) > INT32_MAX || RectH(src) > INT32_MAX) return;
    const int32_t w = src.Width(), h = src.Height();
    TClipKeeper keep(this);
    const TRect c = IntersectRect(DrawClip(), dest);
    if (IsRectEmpty(c)) return;
    ClipRect = c;
    const int32_t ox = px::WrapOrigin(originX, w), oy = px::WrapOrigin(originY, h);
    // Later pieces repeat with these periods; at least one pixel so that the walk always ends.
    const int64_t periodX = std::max<int64_t>(1, static_cast<int64_t>(w) + gapX);
    const int64_t periodY = std::max<int64_t>(1, static_cast<int64_t>(h) + gapY);
    int64_t y = dest.Top;
    bool firstRow = true;
    while (y < c.Bottom) {
        const int32_t top = firstRow ? src.Top + oy : src.Top;
        const int32_t ph = src.Bottom - top;
        if (!firstRow && y + ph <= c.Top) {
            // Jump over whole rows above the clip.
            const int64_t skip = (c.Top - (y + ph)) / periodY;
            if (skip > 0) {
                y += skip * periodY;
                continue;
            }
        }
        if (y + ph > c.Top) {
            int64_t x = dest.Left;
            bool firstCol = true;
            while (x < c.Right) {
                const int32_t left = firstCol ? src.Left + ox : src.Left;
                const int32_t pw = src.Right - left;
                if (!firstCol && x + pw <= c.Left) {
                    const int64_t skip = (c.Left - (x + pw)) / periodX;
                    if (skip > 0) {
                        x += skip * periodX;
                        continue;
                    }
                }
                if (pw > 0 && x + pw > c.Left)
                    piece(static_cast<int32_t>(x), static_cast<int32_t>(y),
                          TRect{left, top, src.Right, src.Bottom});
                x += (firstCol && pw == 0) ? gapX : std::max<int64_t>(1, static_cast<int64_t>(pw) + gapX);
                firstCol = false;
            }
        }
        y += (firstRow && ph == 0) ? gapY : std::max<int64_t>(1, static_cast<int64_t>(ph) + gapY);
        firstRow = false;
    }
}

void TCustomDIBX::DrawArea(const TDrawArgs& a) {
    // Tiles and frames are made of the other operations of this surface.
    auto tiles = [&](auto piece) { TileGeneric(a.Dest, a.GapX, a.OriginY, a.OriginX, a.Src, a.GapY, piece); };
    switch (a.Op) {
    case dkTileDraw:
        tiles([&](int32_t x, int32_t y, TRect p) { Draw(x, y, false, false, a.Transparent, p, a.Source); });
        return;
    case dkTileDrawAlpha:
        if (a.Level <= 0) return;
        tiles([&](int32_t x, int32_t y, TRect p) {
            DrawAlpha(x, y, a.Level, false, false, a.Transparent, p, a.Source);
        });
        return;
    case dkTileDrawAdd:
        if (a.Level <= 0) return;
        tiles([&](int32_t x, int32_t y, TRect p) { DrawAdd(x, y, a.Level, false, false, p, a.Source); });
        return;
    case dkTileDrawMask:
        tiles([&](int32_t x, int32_t y, TRect p) { DrawMask(x, y, a.Mask, false, false, p, a.Source); });
        return;
    case dkTileDrawMaskAlpha:
        if (a.Level <= 0) return;
        tiles([&](int32_t x, int32_t y, TRect p) {
            DrawMaskAlpha(x, y, a.Level, a.Mask, false, false, p, a.Source);
        });
        return;
    case dkTileDrawMaskAdd:
        if (a.Level <= 0) return;
        tiles([&](int32_t x, int32_t y, TRect p) {
            DrawMaskAdd(x, y, a.Level, a.Mask, false, false, p, a.Source);
        });
        return;
    case dkTileStretchDraw:
    case dkTileStretchDrawMask: TileStretchGeneric(a); return;
    case dkFramePattern:
        FrameStrips(a.Dest, a.FrameWidth,
                    [&](TRect s) { TileFill(s, a.Source, false, false, a.OriginY, a.OriginX); });
        return;
    default: break;
    }
    TLocked d(this);
    if (!d.v.Valid()) return;
    TLocked s(a.Source), m(a.Mask);
    const TRect clip = DrawClip();
    switch (a.Op) {
    case dkDrawRotate:
        px::DrawRotate(d.v, clip, a.X, a.Y, a.Level, a.FlipV, a.FlipH, a.Transparent, a.Angle, a.PivotY,
                       a.PivotX, a.Src, s.v, KeyOf(a.Source), a.ZoomY, a.ZoomX, nullptr);
        break;
    case dkDrawRotateMask:
        if (!m.v.Valid()) return;
        px::DrawRotate(d.v, clip, a.X, a.Y, a.Level, a.FlipV, a.FlipH, false, a.Angle, a.PivotY, a.PivotX,
                       a.Src, s.v, -1, a.ZoomY, a.ZoomX, &m.v);
        break;
    case dkStretchDrawAlpha:
        px::StretchDraw(px::skAlpha, d.v, clip, a.Dest, s.v, a.Level, nullptr, a.FlipV, a.FlipH,
                        a.Transparent, a.Src, KeyOf(a.Source));
        break;
    case dkStretchDrawMaskAlpha:
        px::StretchDraw(px::skMaskAlpha, d.v, clip, a.Dest, s.v, a.Level, &m.v, a.FlipV, a.FlipH, false,
                        a.Src, -1);
        break;
    case dkStretchDrawAdd:
        px::StretchDraw(px::skAdd, d.v, clip, a.Dest, s.v, a.Level, nullptr, a.FlipV, a.FlipH, a.Transparent,
                        a.Src, KeyOf(a.Source));
        break;
    case dkStretchDrawMaskAdd:
        px::StretchDraw(px::skMaskAdd, d.v, clip, a.Dest, s.v, a.Level, &m.v, a.FlipV, a.FlipH, false, a.Src,
                        -1);
        break;
    case dkStretchDrawPalette:
        px::StretchDrawPalette(d.v, clip, a.Dest, s.v, a.Palette, 256, a.Level, a.FlipV, a.FlipH, a.Threshold,
                               a.Src);
        break;
    case dkDrawGlyph:
        px::DrawGlyph(d.v, clip, a.X, a.Y, a.Sub, a.Level, a.FlipV, a.FlipH, a.Value, a.Src, s.v);
        break;
    case dkDrawGlyph3:
        px::DrawGlyph3(d.v, clip, a.X, a.Y, a.Sub, a.Level, a.FlipV, a.FlipH, *a.Colours, a.Src, s.v);
        break;
    case dkTileZoom:
        px::TileZoom(d.v, clip, a.Dest, a.ZoomX, a.Level, a.FlipV, a.FlipH, a.Transparent, a.OriginY,
                     a.OriginX, s.v, KeyOf(a.Source), a.ZoomY, nullptr);
        break;
    case dkTileZoomMask:
        if (!m.v.Valid()) return;
        px::TileZoom(d.v, clip, a.Dest, a.ZoomX, a.Level, a.FlipV, a.FlipH, false, a.OriginY, a.OriginX, s.v,
                     -1, a.ZoomY, &m.v);
        break;
    case dkTileFill: px::TileFill(d.v, clip, a.Dest, s.v, a.FlipV, a.FlipH, a.OriginY, a.OriginX); break;
    default: break;
    }
}

void TCustomDIBX::TileStretchGeneric(const TDrawArgs& a) {
    const bool masked = a.Op == dkTileStretchDrawMask;
    if (masked && !a.Mask) return;
    const TRect dest = a.Dest, src = a.Src;
    const int32_t blend = a.Level, zoomX = a.ZoomX, zoomY = a.ZoomY;
    if (blend <= 0 || zoomX <= 0 || zoomY <= 0 || RectW(src) <= 0 || RectH(src) <= 0) return;
    if (blend > 255 && blend - 256 <= 0) return;
    TClipKeeper keep(this);
    const TRect c = IntersectRect(DrawClip(), dest);
    if (IsRectEmpty(c)) return;
    ClipRect = c;
    // Copies larger than any surface are cut to a size that still covers one.
    auto copySize = [](int64_t size, int32_t zoom) {
        return static_cast<int32_t>(
            std::clamp(std::trunc(size * static_cast<double>(zoom) / 256.0), 1.0, 1e9));
    };
    const int32_t cw = copySize(RectW(src), zoomX), ch = copySize(RectH(src), zoomY);
    // Start of the first copy and the period, in 16.16.
    auto axis = [](int32_t edge, int32_t dist, int32_t zoom, int32_t origin, int64_t& start, int64_t& step) {
        // Beyond 2^30 pixels only the first copy can show; a negative distance steps by one pixel.
        const double period = std::clamp(dist * static_cast<double>(zoom) / 256.0, 0.0, 1073741824.0);
        double back = 0;
        if (period > 0) {
            const double q = origin / period;
            back = (q - std::trunc(q)) * period;
            if (origin < 0) back = period + back;
        }
        start = (static_cast<int64_t>(edge) << 16) - static_cast<int64_t>(back * 65536.0);
        step = std::max<int64_t>(65536, static_cast<int64_t>(period * 65536.0));
    };
    int64_t sx0, stepX, sy0, stepY;
    axis(dest.Left, a.GapX, zoomX, a.OriginX, sx0, stepX);
    axis(dest.Top, a.GapY, zoomY, a.OriginY, sy0, stepY);
    // Copies wholly before the clip are skipped.
    auto firstAt = [](int64_t start, int64_t step, int32_t clipStart, int32_t size) {
        const int64_t need = (static_cast<int64_t>(clipStart) - size) << 16;
        if (start >= need) return start;
        return start + ((need - start) / step) * step;
    };
    for (int64_t y16 = firstAt(sy0, stepY, c.Top, ch); (y16 >> 16) < c.Bottom; y16 += stepY) {
        const int32_t Y = static_cast<int32_t>(y16 >> 16);
        for (int64_t x16 = firstAt(sx0, stepX, c.Left, cw); (x16 >> 16) < c.Right; x16 += stepX) {
            const int32_t X = static_cast<int32_t>(x16 >> 16);
            const TRect r = SatBounds(X, Y, cw, ch);
            if (!masked) {
                if (blend <= 255)
                    StretchDrawAlpha(r, a.Source, blend, a.FlipV, a.FlipH, a.Transparent, src);
                else
                    StretchDrawAdd(r, a.Source, std::min(255, blend - 256), a.FlipV, a.FlipH, a.Transparent,
                                   src);
            } else {
                if (blend <= 255)
                    StretchDrawMaskAlpha(r, a.Source, blend, a.Mask, a.FlipV, a.FlipH, src);
                else
                    StretchDrawMaskAdd(r, a.Source, std::min(255, blend - 256), a.Mask, a.FlipV, a.FlipH,
                                       src);
            }
        }
    }
}

bool TCustomDIBX::LoadFromFile(const std::string& name) {
    if (!SameExt(name, ".bmp")) return false;
    std::unique_ptr<TFileStream> f;
    try {
        f = std::make_unique<TFileStream>(name, fmOpenRead);
    } catch (const EVobeError&) {
        return false;
    }
    return LoadFromStream(*f, 0);
}

bool TCustomDIBX::LoadFromStream(TStream& stream, int32_t key) {
    uint8_t sig[4] = {0, 0, 0, 0};
    stream.SetPosition(0);
    stream.Read(sig, 4);
    stream.SetPosition(0);
    TDIBSurface pic;
    if (sig[0] == 'B' && sig[1] == 'M') {
        LoadBitmapFromStream(stream, pic);
    } else if (sig[1] == 'P' && sig[2] == 'N' && sig[3] == 'G') {
        int32_t transparent;
        LoadPngFromStream(stream, pic, transparent);
    } else if (std::memcmp(sig, "Vask", 4) == 0) {
        if (!LayeredReader || !LayeredReader(stream, key, pic)) return false;
    } else {
        return false;
    }
    if (pic.Empty()) return true;
    // The picture in this surface's own format, then copied in.
    TDIBSurface conv(pic.Width(), pic.Height(), BitCount() > 0 ? BitCount() : 32);
    conv.ConvertFrom(pic);
    SetSize(pic.Width(), pic.Height(), BitCount());
    TLocked d(this);
    if (!d.v.Valid() || d.v.BitCount != conv.LogicalBitCount()) return true;
    const int64_t rowBytes = DibRowBytes(conv.Width(), conv.LogicalBitCount());
    const int64_t n = std::min<int64_t>(rowBytes, std::abs(static_cast<int64_t>(d.v.Pitch)));
    for (int32_t y = 0; y < std::min(d.v.Height, conv.Height()); ++y)
        std::memcpy(d.v.Row(y), conv.ScanLine(y), static_cast<size_t>(n));
    return true;
}

void TCustomDIBX::SaveToFile(const std::string& name) {
    if (!SameExt(name, ".bmp")) return;
    TLocked d(this);
    TDIBSurface out(std::max(0, Width()), std::max(0, Height()), 24);
    if (d.v.Valid()) {
        TDIBSurface own(d.v.Width, d.v.Height, d.v.BitCount);
        if (auto* dx = dynamic_cast<TDIBX*>(this)) own.Palette = dx->DIB()->Palette;
        const int64_t n = std::min<int64_t>(own.Pitch(), std::abs(static_cast<int64_t>(d.v.Pitch)));
        for (int32_t y = 0; y < d.v.Height; ++y)
            std::memcpy(own.ScanLine(y), d.v.Row(y), static_cast<size_t>(n));
        out.ConvertFrom(own);
    }
    TFileStream f(name, fmCreate);
    SaveBitmapToStream(out, f);
}

void TCustomDIBX::Clear() {
    FWidth = 0;
    FHeight = 0;
}

void TCustomDIBX::ReleaseSurface() {}
void TCustomDIBX::GetPaletteEntries(uint32_t*, int32_t, int32_t) {}
void TCustomDIBX::SetPaletteEntries(const uint32_t*, int32_t, int32_t) {}

void TCustomDIBX::StretchToDC(const TPixelView& dc, TRect dest, TRect src) {
    TLocked s(this);
    if (!s.v.Valid() || !dc.Valid()) return;
    src = IntersectRect(src, BoundsRect());
    const int64_t dw = RectW(dest), dh = RectH(dest), sw = RectW(src), sh = RectH(src);
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    const TRect area = IntersectRect(dest, TRect{0, 0, dc.Width, dc.Height});
    if (IsRectEmpty(area)) return;
    const int32_t sb = s.v.BitCount, db = dc.BitCount;
    const int bpp = (StorageBitCount() + 7) / 8;
    const bool sameFormat = sb == db && sb >= 8;
    std::vector<int32_t> xs(static_cast<size_t>(area.Width()));
    for (int32_t X = area.Left; X < area.Right; ++X)
        xs[X - area.Left] = src.Left + static_cast<int32_t>((X - static_cast<int64_t>(dest.Left)) * sw / dw);
    uint32_t palette[256] = {};
    if (sb <= 8) GetPalette(palette);
    for (int32_t Y = area.Top; Y < area.Bottom; ++Y) {
        const int32_t sy = src.Top + static_cast<int32_t>((Y - static_cast<int64_t>(dest.Top)) * sh / dh);
        if (sameFormat && dw == sw) {
            std::memcpy(dc.Row(Y) + static_cast<ptrdiff_t>(area.Left) * bpp,
                        s.v.Row(sy) + static_cast<ptrdiff_t>(xs[0]) * bpp,
                        static_cast<size_t>(area.Width()) * bpp);
            continue;
        }
        for (int32_t X = area.Left; X < area.Right; ++X) {
            uint32_t v = ReadPixel(s.v, xs[X - area.Left], sy);
            if (!sameFormat) {
                uint8_t r, g, b;
                if (sb <= 8) {
                    const uint32_t e = palette[v & 0xFF];
                    r = static_cast<uint8_t>(e >> 16);
                    g = static_cast<uint8_t>(e >> 8);
                    b = static_cast<uint8_t>(e);
                } else {
                    PixelToRGB(sb, v, r, g, b);
                }
                v = RGBToNative(db, r, g, b);
            }
            WritePixel(dc, X, Y, v);
        }
    }
}

void TCustomDIBX::Dormant() {}

TRect TCustomDIBX::RotatedBounds(int32_t x, int32_t y, int32_t pivotX, int32_t pivotY, bool flipH, bool flipV,
                                 int32_t pictureWidth, int32_t pictureHeight, int32_t zoomX, int32_t zoomY,
                                 TRect src, int32_t angle) {
    return px::RotatedBounds(x, y, pivotX, pivotY, flipH, flipV, pictureWidth, pictureHeight, zoomX, zoomY,
                             src, angle);
}

// ---- TDIBX ---------------------------------------------------------------------------------------------

TDIBX::TDIBX() : FDIB(new TDIBSurface(1, 1, 15)), FBorrowed(false) {
    FWidth = 1;
    FHeight = 1;
}

TDIBX::TDIBX(TDIBSurface* borrowed) : FDIB(borrowed), FBorrowed(true) {
    FWidth = borrowed->Width();
    FHeight = borrowed->Height();
}

TDIBX::~TDIBX() {
    if (!FBorrowed) delete FDIB;
}

int32_t TDIBX::BitCount() {
    return FDIB->LogicalBitCount();
}

void TDIBX::SetBitCount(int32_t bits) {
    if (bits != 1 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 24) bits = 32;
    if (bits == BitCount()) return;
    FDIB->SetSize(FDIB->Width(), FDIB->Height(), bits);
}

namespace {

TChannelLayout SurfaceLayout(int32_t bits) {
    if (bits == 24) return ChannelLayout(32);
    return ChannelLayout(bits);
}

} // namespace

uint32_t TDIBX::RedMask() {
    return SurfaceLayout(BitCount()).RMask;
}
uint32_t TDIBX::GreenMask() {
    return SurfaceLayout(BitCount()).GMask;
}
uint32_t TDIBX::BlueMask() {
    return SurfaceLayout(BitCount()).BMask;
}
int32_t TDIBX::BlueShift() {
    return SurfaceLayout(BitCount()).BShift;
}
int32_t TDIBX::GreenShift() {
    return SurfaceLayout(BitCount()).GShift;
}
int32_t TDIBX::RedShift() {
    return SurfaceLayout(BitCount()).RShift;
}
int32_t TDIBX::Pitch() {
    return FDIB->Pitch();
}
int32_t TDIBX::StorageBitCount() {
    return FDIB->BitCount();
}

uint32_t TDIBX::GetPixel(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
    return FDIB->GetPixel(x, y);
}

void TDIBX::SetPixel(int32_t x, int32_t y, uint32_t value) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    FDIB->SetPixel(x, y, value);
}

void TDIBX::SetSize(int32_t width, int32_t height, int32_t bits) {
    if (bits <= 0) bits = BitCount();
    FDIB->SetSize(std::max(0, width), std::max(0, height), bits);
    FWidth = FDIB->Width();
    FHeight = FDIB->Height();
}

uint8_t* TDIBX::Lock(int32_t x, int32_t y) {
    if (!FDIB->Bits() || x < 0 || y < 0 || x >= FDIB->Width() || y >= FDIB->Height() || FWidth == 0 ||
        FHeight == 0)
        return nullptr;
    return FDIB->ScanLine(y) + static_cast<ptrdiff_t>(x) * ((FDIB->BitCount() + 7) / 8);
}

int32_t TDIBX::ColorToPixel(int32_t colour) {
    if (colour < 0) return -1;
    const int32_t bits = BitCount();
    if (bits != 15 && bits != 16 && bits != 32) return colour;
    const uint32_t c = static_cast<uint32_t>(colour);
    return static_cast<int32_t>(RGBToNative(bits, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
}

void TDIBX::Assign(TCustomDIBX* source) {
    auto* s = dynamic_cast<TDIBX*>(source);
    if (s && s != this && s->Width() == Width() && s->Height() == Height() && s->Pitch() == Pitch() &&
        FDIB->Bits() && s->FDIB->Bits()) {
        std::memcpy(FDIB->Bits(), s->FDIB->Bits(),
                    static_cast<size_t>(std::abs(Pitch())) * static_cast<size_t>(Height()));
        return;
    }
    TCustomDIBX::Assign(source);
}

void TDIBX::Clear() {
    FDIB->SetSize(8, 8, FDIB->LogicalBitCount());
    FWidth = 0;
    FHeight = 0;
}

void TDIBX::GetPaletteEntries(uint32_t* entries, int32_t first, int32_t count) {
    if (!entries || first < 0 || count <= 0) return;
    for (int32_t i = 0; i < count && first + i < 256; ++i) entries[i] = FDIB->Palette[first + i];
}

void TDIBX::SetPaletteEntries(const uint32_t* entries, int32_t first, int32_t count) {
    if (!entries || first < 0 || count <= 0) return;
    for (int32_t i = 0; i < count && first + i < 256; ++i) FDIB->Palette[first + i] = entries[i] & 0xFFFFFF;
}

// ---- TDIBXWave -----------------------------------------------------------------------------------------

int32_t TDIBXWave::BitCount() {
    return FTarget ? FTarget->BitCount() : 0;
}
uint32_t TDIBXWave::RedMask() {
    return FTarget ? FTarget->RedMask() : 0;
}
uint32_t TDIBXWave::GreenMask() {
    return FTarget ? FTarget->GreenMask() : 0;
}
uint32_t TDIBXWave::BlueMask() {
    return FTarget ? FTarget->BlueMask() : 0;
}
int32_t TDIBXWave::BlueShift() {
    return FTarget ? FTarget->BlueShift() : 0;
}
int32_t TDIBXWave::GreenShift() {
    return FTarget ? FTarget->GreenShift() : 0;
}
int32_t TDIBXWave::RedShift() {
    return FTarget ? FTarget->RedShift() : 0;
}
int32_t TDIBXWave::StorageBitCount() {
    return FTarget ? FTarget->StorageBitCount() : 0;
}
int32_t TDIBXWave::ColorToPixel(int32_t colour) {
    if (colour < 0) return -1;
    return FTarget ? FTarget->ColorToPixel(colour) : colour;
}

uint32_t TDIBXWave::GetPixel(int32_t x, int32_t y) {
    const int64_t i = static_cast<int64_t>(y) - OriginY;
    if (!FTarget || i < 0 || i >= static_cast<int64_t>(Offsets.size())) return 0;
    return FTarget->GetPixel(Sat32(static_cast<int64_t>(x) + Offsets[i]), y);
}

void TDIBXWave::SetPixel(int32_t x, int32_t y, uint32_t value) {
    const int64_t i = static_cast<int64_t>(y) - OriginY;
    if (!FTarget || i < 0 || i >= static_cast<int64_t>(Offsets.size())) return;
    FTarget->SetPixel(Sat32(static_cast<int64_t>(x) + Offsets[i]), y, value);
}

void TDIBXWave::SetSize(int32_t width, int32_t height, int32_t) {
    FWidth = std::max(0, width);
    FHeight = std::max(0, height);
    Offsets.resize(static_cast<size_t>(FHeight), 0);
}

void TDIBXWave::ResetClip() {
    ClipRect.Right = 0;
    if (FTarget) FTarget->ResetClip();
}

void TDIBXWave::AddClip(TRect r) {
    r.Left = std::max(r.Left, OriginX);
    r.Top = std::max(r.Top, OriginY);
    r.Right = std::min(r.Right, Sat32(static_cast<int64_t>(OriginX) + FWidth));
    r.Bottom = std::min(r.Bottom, Sat32(static_cast<int64_t>(OriginY) + FHeight));
    if (IsRectEmpty(r)) return;
    ClipRect = ClipRect.Right == 0 ? r : UnionRect(ClipRect, r);
    if (FTarget) FTarget->AddClip(ClipRect);
}

template <class Fn> void TDIBXWave::ForRuns(int32_t y, int64_t h, Fn fn) {
    if (!FTarget || h <= 0) return;
    const int64_t n = static_cast<int64_t>(Offsets.size());
    int64_t r = std::max<int64_t>(y, OriginY);
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(y) + h, static_cast<int64_t>(OriginY) + n);
    while (r < end) {
        const int32_t off = Offsets[r - OriginY];
        int64_t e = r + 1;
        while (e < end && Offsets[e - OriginY] == off) ++e;
        fn(static_cast<int32_t>(r), static_cast<int32_t>(e - r), off);
        r = e;
    }
}

template <class Fn> void TDIBXWave::ForwardAt(int32_t x, int32_t y, bool flipV, TRect src, Fn fn) {
    ForRuns(y, RectH(src), [&](int32_t r0, int32_t n, int32_t off) {
        const int32_t o0 = r0 - y;
        TRect s = src;
        if (!flipV) {
            s.Top = src.Top + o0;
            s.Bottom = s.Top + n;
        } else {
            s.Bottom = src.Bottom - o0;
            s.Top = s.Bottom - n;
        }
        fn(Sat32(static_cast<int64_t>(x) + off), r0, s);
    });
}

template <class Fn> void TDIBXWave::ForwardRect(TRect r, Fn fn) {
    ForRuns(r.Top, RectH(r), [&](int32_t r0, int32_t n, int32_t off) {
        fn(TRect{Sat32(static_cast<int64_t>(r.Left) + off), r0, Sat32(static_cast<int64_t>(r.Right) + off),
                 r0 + n});
    });
}

template <class Fn> void TDIBXWave::ForwardBand(TRect dest, Fn fn) {
    if (!FTarget) return;
    TClipKeeper keep(FTarget);
    const TRect tc = IntersectRect(FTarget->GetClipRect(), FTarget->BoundsRect());
    ForRuns(dest.Top, RectH(dest), [&](int32_t r0, int32_t n, int32_t off) {
        const TRect band = IntersectRect(TRect{dest.Left, r0, dest.Right, r0 + n}, tc);
        if (IsRectEmpty(band)) return;
        FTarget->ClipRect = band;
        fn(off);
    });
}

void TDIBXWave::FillArea(const TDrawArgs& a) {
    TDrawArgs b = a;
    if (a.Op == dkFill) {
        b.Op = dkFillRect;
        b.Dest = SatBounds(OriginX, OriginY, FWidth, FHeight);
    }
    ForwardRect(b.Dest, [&](TRect c) {
        b.Dest = c;
        FTarget->FillArea(b);
    });
}

void TDIBXWave::DrawAt(const TDrawArgs& a) {
    TDrawArgs b = a;
    ForwardAt(a.X, a.Y, a.FlipV, a.Src, [&](int32_t X, int32_t Y, TRect s) {
        b.X = X;
        b.Y = Y;
        b.Src = s;
        FTarget->DrawAt(b);
    });
}

void TDIBXWave::DrawArea(const TDrawArgs& a) {
    // The rows the output covers: rotated and glyph output from where it is placed, the rest its Dest.
    TRect rows = a.Dest;
    switch (a.Op) {
    case dkDrawRotate:
    case dkDrawRotateMask:
        if (a.ZoomX <= 0 || a.ZoomY <= 0) return;
        rows = px::RotatedBounds(a.X, a.Y, a.PivotX, a.PivotY, false, false, 0, 0, a.ZoomX, a.ZoomY, a.Src,
                                 a.Angle);
        break;
    case dkDrawGlyph:
    case dkDrawGlyph3:
        if (a.Sub <= 0) return;
        rows = SatBounds(a.X, a.Y, RectW(a.Src) / a.Sub, RectH(a.Src) / a.Sub);
        break;
    default: break;
    }
    TDrawArgs b = a;
    ForwardBand(rows, [&](int32_t off) {
        b.X = Sat32(static_cast<int64_t>(a.X) + off);
        b.Dest = SatOffset(a.Dest, off, 0);
        FTarget->DrawArea(b);
    });
}

} // namespace vobe

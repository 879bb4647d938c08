/*
 * Paints the player's own controls into a TCanvas, a plain vector of 0x00RRGGBB pixels that every
 * drawing primitive clips against. Widgets build their look from FillRect, HLine, VLine, Edge and
 * FocusRect, and draw captions through CaptionOut. CaptionOut strips the accelerator ampersands,
 * renders the plain text with a process-wide UI font whose glyphs are cached under a mutex, and
 * underlines the accelerator. Text is Shift-JIS, so each character code is one byte or a lead byte
 * joined to a trail byte. The track bar maps positions to thumb centres linearly along its
 * channel, and pointer x back to the nearest position.
 */
#include "shell/widgets.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/cp932.h"
#include "platform/font_engine.h"

namespace vobe {

namespace {

// The window font and its glyphs, made once.
struct UiFont {
    // Null when OpenFont fails. Every text routine then falls back: TextHeight gives 12, TextWidth
    // gives 6 per character and TextOut draws nothing.
    std::shared_ptr<TFontFace> face;
    std::map<uint32_t, TGlyphImage> glyphs;
    // Guards the glyph map, because Glyph both reads and inserts.
    std::mutex lock;

    // A function-local static, so the font is opened on the first text call, once, with the
    // language guaranteeing one initialisation even across threads.
    static UiFont& Get() {
        static UiFont f;
        return f;
    }
    UiFont() { face = TFontEngine::Instance().OpenFont(SJ("ＭＳ Ｐゴシック"), -12, 0); }

    // The lock spans the lookup and the render, so one code is never rendered and inserted twice
    // at once. The returned pointer stays valid after later insertions because std::map nodes do
    // not move. Whatever RenderGlyph leaves in img is cached, whether or not it returned true.
    const TGlyphImage* Glyph(uint32_t code) {
        if (!face) return nullptr;
        std::lock_guard<std::mutex> g(lock);
        auto it = glyphs.find(code);
        if (it == glyphs.end()) {
            TGlyphImage img;
            face->RenderGlyph(code, true, img);
            it = glyphs.emplace(code, std::move(img)).first;
        }
        return &it->second;
    }
};

// Next character code of Shift-JIS text.
uint32_t NextCode(const std::string& s, size_t& i) {
    // A lead byte with a following byte forms one code with the lead byte high: 0x82 then 0xA0
    // gives 0x82A0. A lead byte that ends the string is returned alone. i always advances by at
    // least one, so callers' loops end.
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (IsDBCSLeadByte(c) && i < s.size()) return uint32_t(c) << 8 | static_cast<unsigned char>(s[i++]);
    return c;
}

// Blends the three low bytes separately with rounding; the top byte of the result is always 0.
// With dst channel 0, src channel 255 and a = 128, the channel becomes (32640 + 127) / 255 = 128.
uint32_t Blend(uint32_t dst, uint32_t src, uint32_t a) {
    uint32_t out = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
        uint32_t d = (dst >> sh) & 0xFF, s = (src >> sh) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << sh;
    }
    return out;
}

} // namespace

// Negative sizes become 0, and every pixel is reset to clBtnFace, so the old picture is lost on
// any resize.
void TCanvas::Resize(int32_t w, int32_t h) {
    width_ = std::max(0, w);
    height_ = std::max(0, h);
    pixels_.assign(size_t(width_) * height_, clBtnFace);
}

// Reads outside the canvas give 0 rather than failing.
uint32_t TCanvas::PixelAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[size_t(y) * width_ + x];
}

void TCanvas::SetPixel(int32_t x, int32_t y, uint32_t color) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[size_t(y) * width_ + x] = color;
}

// Right and bottom are exclusive and the rectangle is clipped to the canvas: {-5, 2, 3, 4} fills
// columns 0 to 2 of rows 2 and 3.
void TCanvas::FillRect(const TRect& r0, uint32_t color) {
    int32_t l = std::max(0, r0.Left), t = std::max(0, r0.Top), r = std::min(width_, r0.Right),
            b = std::min(height_, r0.Bottom);
    if (l >= r || t >= b) return; // nothing of it on the canvas
    for (int32_t y = t; y < b; ++y)
        std::fill(pixels_.begin() + size_t(y) * width_ + l, pixels_.begin() + size_t(y) * width_ + r, color);
}

void TCanvas::HLine(int32_t x0, int32_t x1, int32_t y, uint32_t color) {
    FillRect({x0, y, x1, y + 1}, color);
}
void TCanvas::VLine(int32_t x, int32_t y0, int32_t y1, uint32_t color) {
    FillRect({x, y0, x + 1, y1}, color);
}

// The top and left lines stop one pixel short, and the bottom and right lines run the full length,
// so the far corners take the bottom-right colour. Raised uses highlight on top-left and dark
// shadow on bottom-right, sunken uses shadow and highlight. The second ring sits one pixel inside
// the first with the softer pair.
void TCanvas::Edge(const TRect& r, bool raised, bool two) {
    uint32_t tl = raised ? clBtnHighlight : clBtnShadow, br = raised ? cl3DDkShadow : clBtnHighlight;
    HLine(r.Left, r.Right - 1, r.Top, tl);
    VLine(r.Left, r.Top, r.Bottom - 1, tl);
    HLine(r.Left, r.Right, r.Bottom - 1, br);
    VLine(r.Right - 1, r.Top, r.Bottom, br);
    if (two) {
        uint32_t tl2 = raised ? clBtnFace : cl3DDkShadow, br2 = raised ? clBtnShadow : clBtnFace;
        HLine(r.Left + 1, r.Right - 2, r.Top + 1, tl2);
        VLine(r.Left + 1, r.Top + 1, r.Bottom - 2, tl2);
        HLine(r.Left + 1, r.Right - 1, r.Bottom - 2, br2);
        VLine(r.Right - 2, r.Top + 1, r.Bottom - 1, br2);
    }
}

void TCanvas::FocusRect(const TRect& r) {
    for (int32_t x = r.Left; x < r.Right; x += 2) {
        SetPixel(x, r.Top, clWindowText);
        SetPixel(x, r.Bottom - 1, clWindowText);
    }
    for (int32_t y = r.Top; y < r.Bottom; y += 2) {
        SetPixel(r.Left, y, clWindowText);
        SetPixel(r.Right - 1, y, clWindowText);
    }
}

int32_t TCanvas::TextHeight() {
    auto& f = UiFont::Get();
    return f.face ? f.face->Metrics().Height : 12;
}

// Sums the advance of each character code. The 6-pixel fallback applies only when Glyph returns
// null, which happens when no face opened.
int32_t TCanvas::TextWidth(const std::string& s) {
    int32_t w = 0;
    for (size_t i = 0; i < s.size();) {
        const TGlyphImage* g = UiFont::Get().Glyph(NextCode(s, i));
        w += g ? g->AdvanceX : 6;
    }
    return w;
}

// y is the top of the text cell, so the baseline is y plus the font ascent. Glyph row gy lands at
// baseline - OriginY + gy, and each pixel is clipped on its own. Coverage 0 is skipped and other
// values blend the colour over the canvas. x moves by each advance even for glyphs partly off the
// canvas.
void TCanvas::TextOut(int32_t x, int32_t y, const std::string& s, uint32_t color) {
    auto& f = UiFont::Get();
    if (!f.face) return;
    const int32_t baseline = y + f.face->Metrics().Ascent;
    for (size_t i = 0; i < s.size();) {
        const TGlyphImage* g = f.Glyph(NextCode(s, i));
        if (!g) continue;
        for (int32_t gy = 0; gy < g->Height; ++gy) {
            int32_t py = baseline - g->OriginY + gy;
            if (py < 0 || py >= height_) continue;
            for (int32_t gx = 0; gx < g->Width; ++gx) {
                int32_t px = x + g->OriginX + gx;
                uint8_t a = g->Coverage[size_t(gy) * g->Width + gx];
                if (a == 0 || px < 0 || px >= width_) continue;
                uint32_t& d = pixels_[size_t(py) * width_ + px];
                d = Blend(d, color, a);
            }
        }
        x += g->AdvanceX;
    }
}

// Double-byte characters are copied whole, so a trail byte equal to '&' is never taken as a
// marker. "&&" becomes one '&', a single '&' is dropped, and a trailing lone '&' is dropped:
// "&Save && Exit" gives "Save & Exit".
std::string TCanvas::StripAccel(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(caption[i]);
        if (IsDBCSLeadByte(c) && i + 1 < caption.size()) {
            out += caption[i];
            out += caption[++i];
        } else if (c == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') out += caption[++i];
        } else {
            out += caption[i];
        }
    }
    return out;
}

// The loop stops one byte before the end, so a trailing '&' has no accelerator. Pairs of '&' are
// skipped: "a&&b&c" gives 'C'. Only a to z are upper-cased; other bytes are returned as they are.
char TCanvas::AccelOf(const std::string& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(caption[i]);
        if (IsDBCSLeadByte(c)) {
            ++i;
        } else if (c == '&') {
            if (caption[i + 1] == '&') {
                ++i;
                continue;
            }
            char a = caption[i + 1];
            return a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a;
        }
    }
    return 0;
}

// The loop repeats StripAccel's rules to build the plain text before the first single '&'. That
// text's width gives the underline's x, and the next byte's width gives its length. The underline
// sits one pixel below the baseline, or at 11 without a face. Only the first accelerator is
// underlined.
void TCanvas::CaptionOut(int32_t x, int32_t y, const std::string& caption, uint32_t color) {
    std::string plain = StripAccel(caption);
    TextOut(x, y, plain, color);
    // Underline the accelerator: find its position in the plain text.
    std::string before;
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(caption[i]);
        if (IsDBCSLeadByte(c)) {
            before += caption[i];
            before += caption[++i];
        } else if (c == '&' && caption[i + 1] == '&') {
            before += caption[++i];
        } else if (c == '&') {
            int32_t ux = x + TextWidth(before);
            int32_t uw = TextWidth(std::string(1, caption[i + 1]));
            int32_t uy = y + (UiFont::Get().face ? UiFont::Get().face->Metrics().Ascent + 1 : 11);
            HLine(ux, ux + uw, uy, color);
            return;
        } else {
            before += caption[i];
        }
    }
}

// The highlight copy, one pixel right and down, goes down first so the grey text covers all but
// its lower-right edge.
void TCanvas::CaptionOutDisabled(int32_t x, int32_t y, const std::string& caption) {
    CaptionOut(x + 1, y + 1, caption, clBtnHighlight);
    CaptionOut(x, y, caption, clGrayText);
}

// A default or focused button gets a one-pixel black frame, and the bevel is drawn one pixel
// inside it. Pressed swaps the bevel for a flat shadow frame and moves the caption one pixel right
// and down. The caption is centred on Bounds, not on the shrunk rectangle, so the frame never
// shifts the text.
void TPushButton::Paint(TCanvas& c) const {
    TRect r = Bounds;
    c.FillRect(r, clBtnFace);
    if (Default || Focused) {
        c.FillRect({r.Left, r.Top, r.Right, r.Top + 1}, clWindowText);
        c.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, clWindowText);
        c.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, clWindowText);
        c.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, clWindowText);
        r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    if (Pressed) {
        c.FillRect({r.Left, r.Top, r.Right, r.Top + 1}, clBtnShadow);
        c.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, clBtnShadow);
        c.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, clBtnShadow);
        c.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, clBtnShadow);
    } else {
        c.Edge(r, true, true);
    }
    std::string plain = TCanvas::StripAccel(Caption);
    int32_t tx = Bounds.Left + (Bounds.Width() - TCanvas::TextWidth(plain)) / 2 + (Pressed ? 1 : 0);
    int32_t ty = Bounds.Top + (Bounds.Height() - TCanvas::TextHeight()) / 2 + (Pressed ? 1 : 0);
    if (Enabled)
        c.CaptionOut(tx, ty, Caption, clWindowText);
    else
        c.CaptionOutDisabled(tx, ty, Caption);
    if (Focused) c.FocusRect({Bounds.Left + 4, Bounds.Top + 4, Bounds.Right - 4, Bounds.Bottom - 4});
}

// Sunken and text moved only while pressed with the pointer still over it. Raised when the pointer
// is over it, or when pressed with the pointer elsewhere. Flat otherwise.
void TToolButton::Paint(TCanvas& c) const {
    c.FillRect(Bounds, clBtnFace);
    if (Pressed && Hot) {
        c.Edge(Bounds, false, false);
    } else if (Hot || Pressed) {
        c.Edge(Bounds, true, false);
    }
    std::string plain = TCanvas::StripAccel(Caption);
    int32_t tx = Bounds.Left + (Bounds.Width() - TCanvas::TextWidth(plain)) / 2 + (Pressed && Hot ? 1 : 0);
    int32_t ty = Bounds.Top + (Bounds.Height() - TCanvas::TextHeight()) / 2 + (Pressed && Hot ? 1 : 0);
    if (Enabled)
        c.CaptionOut(tx, ty, Caption, clWindowText);
    else
        c.CaptionOutDisabled(tx, ty, Caption);
}

// A 13-pixel box, vertically centred at the left edge with a sunken two-pixel edge. Its inside
// stays button-coloured while pressed or disabled, and window-coloured otherwise.
void TCheckBox::Paint(TCanvas& c) const {
    c.FillRect(Bounds, clBtnFace);
    const int32_t box = 13;
    int32_t bx = Bounds.Left, by = Bounds.Top + (Bounds.Height() - box) / 2;
    TRect br{bx, by, bx + box, by + box};
    c.FillRect(br, Pressed || !Enabled ? clBtnFace : clWindow);
    c.Edge(br, false, true);
    if (Checked) {
        uint32_t mark = Enabled ? clWindowText : clGrayText;
        // The tick: a 7-pixel wide check, three pixels thick.
        static const int8_t ys[7] = {2, 3, 4, 3, 2, 1, 0};
        // Each of the 7 columns gets three pixels going down from by + 4 + ys[i].
        for (int32_t i = 0; i < 7; ++i)
            for (int32_t k = 0; k < 3; ++k) c.SetPixel(bx + 3 + i, by + 4 + ys[i] + k, mark);
    }
    // The caption starts 4 pixels right of the box, vertically centred.
    int32_t tx = bx + box + 4, ty = Bounds.Top + (Bounds.Height() - TCanvas::TextHeight()) / 2;
    if (Enabled)
        c.CaptionOut(tx, ty, Caption, clWindowText);
    else
        c.CaptionOutDisabled(tx, ty, Caption);
    // The focus rectangle surrounds only the caption text, one pixel out on the left and top and
    // two on the right.
    if (Focused) {
        int32_t w = TCanvas::TextWidth(TCanvas::StripAccel(Caption));
        c.FocusRect({tx - 1, ty - 1, tx + w + 2, ty + TCanvas::TextHeight() + 1});
    }
}

void TStaticLabel::Paint(TCanvas& c) const {
    c.FillRect(Bounds, clBtnFace);
    int32_t w = TCanvas::TextWidth(TCanvas::StripAccel(Caption));
    // Right alignment puts the stripped caption's right edge on Bounds.Right. The text is always
    // at the top of the bounds, with no vertical centring.
    int32_t x = RightAlign ? Bounds.Right - w : Bounds.Left;
    if (Enabled)
        c.CaptionOut(x, Bounds.Top, Caption, clWindowText);
    else
        c.CaptionOutDisabled(x, Bounds.Top, Caption);
}

// A channel 4 pixels tall, 8 pixels below the top, inset 8 pixels on each side.
TRect TTrackBar::ChannelRect() const {
    int32_t cy = Bounds.Top + 8;
    return {Bounds.Left + 8, cy, Bounds.Right - 8, cy + 4};
}

// The thumb is 11 pixels wide, so its centre runs from ch.Left + 5 over usable = width - 11
// pixels. With Bounds 116 wide (channel 100, usable 89), Min 0, Max 10 and position 5, the centre
// is ch.Left + 5 + 445 / 10 = ch.Left + 49. span is at least 1, so Max == Min divides by 1.
int32_t TTrackBar::ThumbCenterOf(int32_t position) const {
    TRect ch = ChannelRect();
    int32_t span = std::max(1, Max - Min);
    int32_t usable = ch.Width() - 11;
    return ch.Left + 5 + (position - Min) * usable / span;
}

// An 11 by 18 box from Top + 2, whose centre column is ThumbCenterOf(Position).
TRect TTrackBar::ThumbRect() const {
    int32_t cx = ThumbCenterOf(Position);
    return {cx - 5, Bounds.Top + 2, cx + 6, Bounds.Top + 2 + 18};
}

// Tries every position and keeps the first with the smallest distance, so a tie goes to the lower
// position. The cost grows with Max - Min, and Max < Min gives Min.
int32_t TTrackBar::PositionAt(int32_t x) const {
    int32_t best = Min, bestD = INT32_MAX;
    for (int32_t p = Min; p <= Max; ++p) {
        int32_t d = std::abs(ThumbCenterOf(p) - x);
        if (d < bestD) best = p, bestD = d;
    }
    return best;
}

void TTrackBar::Paint(TCanvas& c) const {
    c.FillRect(Bounds, clBtnFace);
    TRect ch = ChannelRect();
    c.FillRect(ch, clWindow);
    c.Edge(ch, false, true);
    // Ticks below the channel, one per position.
    int32_t ty = Bounds.Top + 24;
    // The end ticks are 4 pixels long and the others 3.
    for (int32_t p = Min; p <= Max; ++p)
        c.VLine(ThumbCenterOf(p), ty, ty + ((p == Min || p == Max) ? 4 : 3), clWindowText);
    // The thumb: a box with a point downwards.
    TRect t = ThumbRect();
    uint32_t face = Enabled ? clBtnFace : clBtnFace;
    // The body stops 5 rows above the bottom. Each of the last 5 rows narrows by one pixel per
    // side, with the light edge on the left and the two dark edges on the right.
    c.FillRect({t.Left, t.Top, t.Right, t.Bottom - 5}, face);
    c.HLine(t.Left, t.Right - 1, t.Top, clBtnHighlight);
    c.VLine(t.Left, t.Top, t.Bottom - 5, clBtnHighlight);
    c.VLine(t.Right - 1, t.Top, t.Bottom - 5, cl3DDkShadow);
    c.VLine(t.Right - 2, t.Top + 1, t.Bottom - 5, clBtnShadow);
    for (int32_t k = 0; k < 5; ++k) {
        int32_t y = t.Bottom - 5 + k;
        c.HLine(t.Left + k + 1, t.Right - k - 1, y, face);
        c.SetPixel(t.Left + k, y, clBtnHighlight);
        c.SetPixel(t.Right - 1 - k, y, cl3DDkShadow);
        c.SetPixel(t.Right - 2 - k, y, clBtnShadow);
    }
    if (!Enabled) {
        // A disabled thumb shows a dotted face.
        for (int32_t y = t.Top + 2; y < t.Bottom - 6; ++y)
            for (int32_t x = t.Left + 2 + (y & 1); x < t.Right - 2; x += 2) c.SetPixel(x, y, clBtnHighlight);
    }
    // The focus rectangle surrounds the whole control, not just the thumb.
    if (Focused) c.FocusRect(Bounds);
}

} // namespace vobe

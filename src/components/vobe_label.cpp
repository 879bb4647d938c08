/*
 * Two text components. TVobeLabel renders its lines with system fonts into a colour picture and an
 * 8-bit coverage mask. Relayout measures the lines, sizes the control by the zoom and repaints
 * both surfaces; each change to the text, zoom, surfaces or a load calls it again, and Draw uses
 * its results. TVobeCGLabel draws text from a sheet of equal-sized glyph cells: Recode turns each
 * character into a cell index by its position in MapText, and Resize sizes the control from the
 * glyph size and line count. Both load fields in the same order they save them.
 */
#include "components/vobe_label.h"

#include <algorithm>

#include "archive/stream.h"
#include "components/vask_man.h"
#include "components/vobe_box.h"
#include "components/vobe_image.h"
#include "framework/vobe_motion.h"
#include "graphics/color_tables.h"
#include "graphics/dibx.h"
#include "platform/cp932.h"
#include "platform/globals.h"
#include "text/font_pixel.h"

namespace vobe {

namespace {

// Blend values that draw: 1..511.
bool Drawn(int32_t alpha) {
    return alpha >= 1 && alpha < 512;
}

int32_t Sat(int64_t v) {
    // Clamps a 64-bit result into int32, so large zooms or coordinates saturate instead of
    // wrapping.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The rendered text of a label is kept whole; beyond this many pixels (a font height or line space
// far larger than any screen) nothing is rendered.
constexpr int64_t MaxRenderedPixels = int64_t{1} << 26;

} // namespace

// ---- TVobeLabel ----------------------------------------------------------------------------------

TVobeLabel::TVobeLabel(TVobeBaseList* owner)
    : TVobeControl(owner), FontName(SJ("ＭＳ Ｐゴシック")), Picture(std::make_unique<TDIBX>()),
      Mask(std::make_unique<TDIBX>()) {}

TVobeLabel::~TVobeLabel() = default;

void TVobeLabel::Relayout() {
    TFontPixelManager& fm = FontPixelManager();
    fm.Level = Antialias ? 3 : 0;
    // An empty font name falls back to a default face for layout.
    const std::string font = FontName.empty() ? SJ("ＭＳ ゴシック") : FontName;
    // The glyph cache serves heights of 1..512; the line pitch keeps the stored height.
    const int32_t glyphHeight = std::clamp(FontHeight, 1, 512);
    std::vector<int64_t> widths;
    int64_t widest = 0;
    for (const std::string& line : Lines) {
        int64_t w = 0;
        const int32_t n = CharLength(line);
        for (int32_t i = 1; i <= n; ++i)
            w += fm.GetGlyph(CharCodeAt(line, i), font, FontStyle, glyphHeight)->Advance;
        widths.push_back(w);
        widest = std::max(widest, w);
    }
    // Example: FontHeight 16 and LineSpace 4 over 3 lines give TextHeight 60; at ZoomY 512 the
    // control is 120 high.
    const int64_t pitch = int64_t{FontHeight} + LineSpace;
    TextWidth = Sat(widest);
    TextHeight = Sat(pitch * static_cast<int64_t>(Lines.size()));
    SetBounds(Left, Top, Sat(int64_t{TextWidth} * ZoomX / 256), Sat(int64_t{TextHeight} * ZoomY / 256));
    InkRects.clear();
    // Above the limit (2^26 pixels, such as 8192 x 8192), sizes are still set but nothing is
    // drawn, and Draw's size check then skips drawing.
    if (TextWidth > 0 && TextHeight > 0 && int64_t{TextWidth} * TextHeight <= MaxRenderedPixels) {
        const int32_t bits = DisplayBitCount;
        // The surfaces are resized only when their size or depth differs. The picture is not
        // cleared, because only pixels covered by the mask are ever shown.
        if (Picture->Width() != TextWidth || Picture->Height() != TextHeight || Picture->BitCount() != bits)
            Picture->SetSize(TextWidth, TextHeight, bits);
        if (Mask->Width() != TextWidth || Mask->Height() != TextHeight || Mask->BitCount() != 8)
            Mask->SetSize(TextWidth, TextHeight, 8);
        Picture->ResetClip();
        Mask->ResetClip();
        Mask->Fill(0);
        const TRect whole = Mask->BoundsRect();
        for (size_t l = 0; l < Lines.size(); ++l) {
            const int64_t y = static_cast<int64_t>(l) * pitch;
            // With a negative LineSpace or a clamped height, later lines can start below the text
            // area; these are not drawn.
            if (y >= TextHeight) break;
            // HAlign 1 centres and 2 right-aligns each line within the widest: TextWidth 100 and a
            // line of 60 start at x 20 or 40.
            int64_t x = HAlign == 1 ? (TextWidth - widths[l]) / 2 : HAlign == 2 ? TextWidth - widths[l] : 0;
            TRect ink{};
            const std::string& line = Lines[l];
            const int32_t n = CharLength(line);
            for (int32_t i = 1; i <= n; ++i) {
                const TFontPixel* g = fm.GetGlyph(CharCodeAt(line, i), font, FontStyle, glyphHeight);
                const int32_t gx = Sat(x + g->OffsetX), gy = Sat(y + g->OffsetY);
                if (g->HasBitmap()) {
                    // The colour goes to the picture and the coverage to the mask. The ink
                    // rectangle of each glyph is clipped to the text area and merged into one box
                    // per line.
                    DrawSolid(*g, *Picture, gx, gy, FontColor);
                    MaxMask(*g, *Mask, gx, gy);
                    const TRect r =
                        IntersectRect(ScreenBounds(gx, gy, g->BitmapWidth, g->BitmapHeight), whole);
                    if (!r.IsEmpty()) ink = ink.IsEmpty() ? r : UnionRect(ink, r);
                }
                x += g->Advance;
            }
            if (!ink.IsEmpty()) InkRects.push_back(ink);
        }
    }
    Invalidate();
}

TRect TVobeLabel::GetScreenRect() {
    // Without rotation, or with no rendered text, the plain control rectangle applies.
    if (Angle == 0 || TextWidth <= 0 || TextHeight <= 0) return TVobeControl::GetScreenRect();
    const TPoint a = GetAnchorPoint();
    return TCustomDIBX::RotatedBounds(a.X, a.Y, OffsetX, OffsetY, FlipH, FlipV, TextWidth, TextHeight, ZoomX,
                                      ZoomY, TRect{0, 0, TextWidth, TextHeight}, Angle);
}

TVobeObject* TVobeLabel::HitTest(TPoint p, TAcceptSet acceptSet) {
    if (!GetVisible() || !GetScreenRect().Contains(p.X, p.Y)) return nullptr;
    // Children are tested from last to first, so the child drawn on top wins.
    for (size_t i = Children.size(); i-- > 0;)
        if (TVobeObject* hit = Children[i]->HitTest(p, acceptSet)) return hit;
    // IgnoreMouse picks a bit of acceptSet; values above 7 make the label itself never hit, though
    // its children still can be.
    if (IgnoreMouse > 7 || !((acceptSet >> IgnoreMouse) & 1)) return nullptr;
    // The point is turned back into the unrotated frame and tested against the plain rectangle, so
    // the corners of the rotated bounding box do not count.
    if (Angle != 0) p = RotateBack(p, GetAnchorPoint(), Angle);
    return TVobeControl::GetScreenRect().Contains(p.X, p.Y) ? this : nullptr;
}

void TVobeLabel::Draw() {
    TCustomDIBX* s = GetSurface();
    // The surfaces must match the current layout; when rendering was skipped they may still hold
    // an older size.
    const bool rendered = Picture->Width() == TextWidth && Picture->Height() == TextHeight && TextWidth > 0 &&
                          TextHeight > 0 && Mask->Width() == TextWidth;
    if (s && !Lines.empty() && Drawn(Alpha) && rendered) {
        const TRect whole{0, 0, TextWidth, TextHeight};
        if (Angle != 0) {
            const TPoint anchor = GetAnchorPoint();
            // The pivot is mirrored along with the picture: TextWidth 100, OffsetX 10 and FlipH
            // give 89. The call takes vertical values before horizontal ones.
            const int32_t px = FlipH ? TextWidth - OffsetX - 1 : OffsetX;
            const int32_t py = FlipV ? TextHeight - OffsetY - 1 : OffsetY;
            s->DrawRotateMask(anchor.X, anchor.Y, Alpha, FlipV, FlipH, Mask.get(), Angle, py, px, whole,
                              Picture.get(), ZoomY, ZoomX);
        } else if (Width == TextWidth && Height == TextHeight) {
            // Only the inked parts, each filled in the font colour through the coverage; unmirrored.
            const uint32_t colour = static_cast<uint32_t>(s->ColorToPixel(FontColor));
            const int32_t x = GetScreenLeft(), y = GetScreenTop();
            for (const TRect& r : InkRects)
                s->FillMask(Sat(int64_t{x} + r.Left), Sat(int64_t{y} + r.Top), Alpha, colour, false, false, r,
                            Mask.get());
        } else {
            const TRect dest = ScreenBounds(GetScreenLeft(), GetScreenTop(), Width, Height);
            // Values up to 255 blend; 256..511 add, shifted down to 0..255 for the additive draw.
            if (Alpha <= 255)
                s->StretchDrawMaskAlpha(dest, Picture.get(), Alpha, Mask.get(), FlipV, FlipH, whole);
            else
                s->StretchDrawMaskAdd(dest, Picture.get(), Alpha - 256, Mask.get(), FlipV, FlipH, whole);
        }
    }
    DrawChildren();
}

// The colour surface follows the display's depth.
void TVobeLabel::RestoreSurfaces() {
    TVobeControl::RestoreSurfaces();
    Relayout();
}

void TVobeLabel::SetSource(const std::string& v) {
    if (v == Source) return;
    Source = v;
    Motion.reset();
    if (IsMotionFile(v)) SetMotion(v);
}

void TVobeLabel::SetRepeat(bool v) {
    Repeat = v;
    TVobeMotion* m = GetMotion();
    // Turning repeat on rewinds a motion that has already finished.
    if (v && m && m->IsFinished()) m->Rewind();
}

void TVobeLabel::SetZoomX(int32_t v) {
    // Zoom is at least 1; there is no explicit-size mode here.
    v = std::max(v, 1);
    if (v == ZoomX) return;
    ZoomX = v;
    Relayout();
}

void TVobeLabel::SetZoomY(int32_t v) {
    v = std::max(v, 1);
    if (v == ZoomY) return;
    ZoomY = v;
    Relayout();
}

std::string TVobeLabel::GetText() {
    std::string t;
    for (size_t i = 0; i < Lines.size(); ++i) {
        // Lines are joined with CRLF, so a text made this way compares equal in SetText and causes
        // no relayout.
        if (i) t += "\r\n";
        t += Lines[i];
    }
    return t;
}

void TVobeLabel::SetText(const std::string& v) {
    if (v == GetText()) return;
    Lines = SplitTextLines(v);
    Relayout();
}

void TVobeLabel::SaveToStream(TStream& s) {
    TVobeControl::SaveToStream(s);
    WriteStr(s, FontName);
    WriteInt32(s, FontHeight);
    WriteInt32(s, LineSpace);
    WriteByte(s, FontStyle);
    WriteInt32(s, Alpha);
    WriteInt32(s, FontColor);
    WriteByte(s, HAlign);
    WriteBool(s, Antialias);
    WriteBool(s, FlipH);
    WriteBool(s, FlipV);
    WriteInt32(s, Angle);
    WriteInt32(s, ZoomX);
    WriteStr(s, GetText());
    WriteStr(s, IdleHandler);
    WriteStr(s, Source);
    WriteBool(s, Repeat);
    WriteBool(s, AutoScrap);
    WriteStr(s, PlayEndHandler);
    WriteBool(s, Paused);
    WriteInt32(s, ZoomY);
}

void TVobeLabel::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    FontName = ReadStr(s);
    FontHeight = ReadInt32(s);
    LineSpace = ReadInt32(s);
    FontStyle = ReadByte(s);
    Alpha = ReadInt32(s);
    FontColor = ReadInt32(s);
    HAlign = ReadByte(s);
    Antialias = ReadBool(s);
    FlipH = ReadBool(s);
    FlipV = ReadBool(s);
    Angle = ReadInt32(s);
    ZoomX = ReadInt32(s);
    // SetText relays out only when the text changes; the final Relayout applies the loaded font,
    // flags and zooms either way.
    SetText(ReadStr(s));
    // Older streams end here; the fields below keep their current values.
    if (version > 103) {
        IdleHandler = ReadStr(s);
        SetSource(ReadStr(s));
        Repeat = ReadBool(s);
        AutoScrap = ReadBool(s);
        PlayEndHandler = ReadStr(s);
        Paused = ReadBool(s);
        ZoomY = ReadInt32(s);
    }
    Relayout();
}

// ---- TVobeCGLabel --------------------------------------------------------------------------------

TVobeCGLabel::TVobeCGLabel(TVobeBaseList* owner)
    : TVobeControl(owner), Sheet(std::make_unique<TVobeImageList>()) {}

TVobeCGLabel::~TVobeCGLabel() = default;

// The sheet is held as an image list from the picture cache.
void TVobeCGLabel::SetSource(const std::string& v) {
    if (v == Source) return;
    Source = v;
    Sheet->Clear();
    if (IsPictureFile(v)) Sheet->Load(this, v, true);
    Invalidate();
}

int32_t TVobeCGLabel::GetOrigWidth() {
    TVobeImageData* d = Sheet->CurrentData();
    // The original size is that of the sheet's current picture, or 0 when no sheet is loaded.
    return d && d->GetPicture() ? d->GetPicture()->Width() : 0;
}

int32_t TVobeCGLabel::GetOrigHeight() {
    TVobeImageData* d = Sheet->CurrentData();
    return d && d->GetPicture() ? d->GetPicture()->Height() : 0;
}

void TVobeCGLabel::Draw() {
    TCustomDIBX* s = GetSurface();
    TVobeImageData* d = Sheet->CurrentData();
    TCustomDIBX* pic = d ? d->GetPicture() : nullptr;
    if (s && pic && !pic->IsEmpty() && Width > 0 && Height > 0 && Alpha > 0) {
        // Cells are read row by row. Example: a sheet 160 wide with GlyphWidth 16 has 10 columns,
        // so code 23 is the cell at (48, 2 * GlyphHeight).
        const int32_t cols = pic->Width() / GlyphWidth;
        const int64_t cells = int64_t{pic->Height() / GlyphHeight} * cols;
        int64_t y = GetScreenTop();
        // A sheet narrower than one glyph has no columns and draws no text.
        for (size_t l = 0; cols >= 1 && l < Codes.size(); ++l) {
            const std::vector<int32_t>& line = Codes[l];
            const int64_t used = int64_t{GlyphWidth} * static_cast<int64_t>(line.size());
            int64_t x = GetScreenLeft();
            // Each line is aligned within Width, the width of the longest line, so only shorter
            // lines move.
            if (HAlign == 1)
                x += (Width - used) / 2;
            else if (HAlign == 2)
                x += Width - used;
            for (const int32_t c : line) {
                // Unmapped characters (-1) and codes past the last cell leave a gap one glyph
                // wide.
                if (c >= 0 && c < cells) {
                    const TRect cell = ScreenBounds(int64_t{c % cols} * GlyphWidth,
                                                    int64_t{c / cols} * GlyphHeight, GlyphWidth, GlyphHeight);
                    DrawImagePiece(*s, Sat(x), Sat(y), Alpha, pic, d->GetMask(), false, false, cell);
                }
                x += GlyphWidth;
            }
            y += int64_t{GlyphHeight} + LineSpace;
        }
    }
    DrawChildren();
}

bool TVobeCGLabel::Update() {
    if (TVobeControl::Update()) return true;
    // The sheet's frames advance unless animation is paused; the label is redrawn only when
    // Advance reports a change.
    if (!AniPaused && Sheet->Advance(FrameDelta)) Invalidate();
    return false;
}

void TVobeCGLabel::ReleaseSurfaces() {
    TVobeControl::ReleaseSurfaces();
    Sheet->ReleaseSurfaces();
}

void TVobeCGLabel::RestoreSurfaces() {
    TVobeControl::RestoreSurfaces();
    Sheet->RestoreSurfaces();
    Invalidate();
}

void TVobeCGLabel::SetText(const std::string& v) {
    Text = v;
    Recode();
    Resize();
}

void TVobeCGLabel::SetMapText(const std::string& v) {
    MapText = v;
    Recode();
    // The map changes only the cells used, not the number of characters, so the size stays the
    // same.
    Invalidate();
}

void TVobeCGLabel::SetGlyphWidth(int32_t v) {
    // At least 1, since Draw divides the sheet width by the glyph width.
    GlyphWidth = std::max(v, 1);
    Resize();
}

void TVobeCGLabel::SetGlyphHeight(int32_t v) {
    GlyphHeight = std::max(v, 1);
    Resize();
}

void TVobeCGLabel::SetLineSpace(int32_t v) {
    LineSpace = v;
    Resize();
}

void TVobeCGLabel::Recode() {
    Codes.clear();
    for (const std::string& line : SplitTextLines(Text)) {
        std::vector<int32_t> codes;
        for (size_t i = 0; i < line.size();) {
            const size_t len =
                IsDBCSLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
            const std::string_view ch(line.data() + i, len);
            // The first occurrence in the map that starts on a character of the map (a trail byte
            // followed by a lead byte is no character).
            int32_t index = -1;
            for (size_t k = 0; k < MapText.size();) {
                const size_t klen =
                    IsDBCSLeadByte(static_cast<unsigned char>(MapText[k])) && k + 1 < MapText.size() ? 2 : 1;
                if (std::string_view(MapText).substr(k, klen) == ch) {
                    // The code is the byte offset within MapText, so a two-byte character of the
                    // map uses up two cell indices: in a map whose first character has two bytes,
                    // the next character is cell 2.
                    index = static_cast<int32_t>(k);
                    break;
                }
                k += klen;
            }
            codes.push_back(index);
            i += len;
        }
        Codes.push_back(std::move(codes));
    }
}

void TVobeCGLabel::Resize() {
    size_t longest = 0;
    for (const auto& line : Codes) longest = std::max(longest, line.size());
    const int64_t lines = static_cast<int64_t>(Codes.size());
    const int64_t w = int64_t{GlyphWidth} * static_cast<int64_t>(longest);
    // Line spacing comes between lines only: 3 lines of height 20 with LineSpace 4 give 68.
    const int64_t h = lines == 0 ? 0 : int64_t{GlyphHeight} * lines + int64_t{LineSpace} * (lines - 1);
    // The old area is invalidated before the size changes and the new area after.
    Invalidate();
    Width = static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
    Height = static_cast<int32_t>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
    Invalidate();
}

void TVobeCGLabel::SaveToStream(TStream& s) {
    TVobeControl::SaveToStream(s);
    WriteStr(s, Source);
    WriteStr(s, Text);
    WriteStr(s, MapText);
    WriteInt32(s, GlyphWidth);
    WriteInt32(s, GlyphHeight);
    WriteInt32(s, LineSpace);
    WriteBool(s, Paused);
    WriteByte(s, HAlign);
    WriteInt32(s, Alpha);
    WriteStr(s, IdleHandler);
}

void TVobeCGLabel::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    SetSource(ReadStr(s));
    Text = ReadStr(s);
    MapText = ReadStr(s);
    // Loaded glyph sizes are kept at 1 or more, as the setters keep them, to protect the division
    // in Draw.
    GlyphWidth = std::max(ReadInt32(s), 1);
    GlyphHeight = std::max(ReadInt32(s), 1);
    LineSpace = ReadInt32(s);
    Paused = ReadBool(s);
    HAlign = ReadByte(s);
    Alpha = ReadInt32(s);
    if (version > 124) IdleHandler = ReadStr(s);
    // Text and MapText are assigned directly above, so the codes and size are rebuilt once here.
    Recode();
    Resize();
}

} // namespace vobe

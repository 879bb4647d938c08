/*
 * Measures and draws single-line labels. A TTpLabelList holds the font settings its lines share
 * and owns one TTpLabelDIB per line. Measure gives each line its height and per-character widths
 * from the glyph cache's metrics. Render draws each character cell into the line's colour surface
 * and its 8-bit alpha surface, and DrawAt composites those onto a target. SetText, Measure,
 * SetFontHeight and LoadSettings set a line's Dirty flag and Render clears it, so a line is
 * rendered again only after a change; a line that was never measured has no widths and draws no
 * characters.
 */
#include "text/tp_label.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/cp932.h"
#include "text/font_pixel.h"
#include "values/sjis_text.h"

namespace vobe {

// ---- a line -------------------------------------------------------------------------------------

void TTpLabelDIB::SetText(const std::string& text) {
    // Equal text returns early, so an unchanged line keeps its rendered surfaces and is not
    // rendered again.
    if (text == FText) return;
    FText = text;
    Dirty = true;
}

void TTpLabelDIB::Render(int32_t bits) {
    // Any other depth falls back to 32; for example a request for 24 bits renders at 32.
    if (bits != 15 && bits != 16 && bits != 32) bits = 32;
    // Both surfaces are reallocated only when the size or the depth changed; the alpha surface is
    // always 8-bit.
    if (Colour.Width() != Width || Colour.Height() != Height || Colour.BitCount() != bits) {
        Colour.SetSize(Width, Height, bits);
        AlphaSurface.SetSize(Width, Height, 8);
    }
    // Dirty is cleared before the empty-size check, so a line with no size is not rendered again
    // on every draw.
    Dirty = false;
    if (Width <= 0 || Height <= 0) return;
    AlphaSurface.ResetClip();
    Colour.ResetClip();
    AlphaSurface.Fill(0);
    TFontPixelManager& fm = FontPixelManager();
    // The level belongs to the shared glyph manager, so it is set on every render from this list's
    // setting, clamped to 0..3.
    fm.Level = std::clamp(FList->Antialias, 0, 3);
    const int32_t n = CharLength(FText);
    // This uses the same clamp as Measure, so the cells are drawn at the height their widths were
    // measured for.
    const int32_t height = std::clamp(FList->FontHeight, 1, 512);
    int32_t x = 0;
    // Character positions are 1-based. The loop also stops at the number of measured widths, so
    // text set after the last Measure draws only as many characters as have widths.
    for (int32_t i = 1; i <= n && i <= static_cast<int32_t>(CharWidths.size()); ++i) {
        const int32_t w = CharWidths[size_t(i - 1)];
        TFontPixel* g = fm.GetGlyph(CharCodeAt(FText, i), FList->FontName, FList->Style, height);
        TRect out;
        // Each cell gets the box starting at x with its measured width; the two booleans mark the
        // last (i == n) and the first (i == 1) cell. With widths 10 and 12, the second cell starts
        // at x = 10.
        fm.DrawCell(*g, Colour, AlphaSurface, false, out, FList->ShadowColor, FList->BorderColor,
                    FList->FontColor, i == n, i == 1, FList->ShadowOffset, FList->BorderWidth,
                    Bounds(x, 0, w, height));
        x += w;
    }
}

void TTpLabelDIB::DrawAt(TCustomDIBX& target, int32_t x, int32_t y) {
    // The line is rendered again when it is dirty or when its depth differs from the target's
    // depth.
    if (Dirty || Colour.BitCount() != target.BitCount()) Render(target.BitCount());
    if (Width <= 0 || Height <= 0) return;
    const TRect all = Colour.BoundsRect();
    // Without border or shadow the colour surface is not used: the font colour is filled through
    // the alpha mask at the list's Alpha. Otherwise the rendered colours go through the mask, with
    // the alpha variant only below full opacity.
    if (FList->BorderWidth <= 0 && FList->ShadowOffset <= 0)
        target.FillMask(x, y, FList->Alpha, static_cast<uint32_t>(target.ColorToPixel(FList->FontColor)),
                        false, false, all, &AlphaSurface);
    else if (FList->Alpha < 255)
        target.DrawMaskAlpha(x, y, FList->Alpha, &AlphaSurface, false, false, all, &Colour);
    else
        target.DrawMask(x, y, &AlphaSurface, false, false, all, &Colour);
}

// ---- the list -----------------------------------------------------------------------------------

TLabelListSettings::TLabelListSettings() : FontName(SJ("ＭＳ Ｐゴシック")) {}

// The list owns each line through a unique_ptr, so the returned pointer stays valid when more
// lines are added, until Clear.
TTpLabelDIB* TTpLabelList::AddLine() {
    FLines.push_back(std::make_unique<TTpLabelDIB>(this));
    return FLines.back().get();
}

TTpLabelDIB* TTpLabelList::Line(int32_t i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return FLines[size_t(i)].get();
}

int32_t TTpLabelList::MaxWidth() const {
    int32_t m = 0;
    for (const auto& l : FLines) m = std::max(m, l->Width);
    return m;
}

void TTpLabelList::SetFontHeight(int32_t h) {
    if (h == FontHeight) return;
    FontHeight = h;
    InvalidateAll();
}

void TTpLabelList::InvalidateAll() {
    for (auto& l : FLines) l->Dirty = true;
}

void TTpLabelList::Measure() {
    TFontPixelManager& fm = FontPixelManager();
    const int32_t height = std::clamp(FontHeight, 1, 512);
    // An empty font name is measured with the default face, while Render passes FontName on as it
    // stands.
    const std::string name = FontName.empty() ? SJ("ＭＳ ゴシック") : FontName;
    const TFontMetrics& m = fm.Metrics(name, Style, height);
    // The parts of the system's structure a caller can read back: its size, then the text metrics.
    Metrics.fill(0);
    // The first value, 212, equals the size of Metrics. The weight is 700 when the bold bit of
    // Style is set and 400 otherwise. These nine 4-byte values fill the first 36 bytes; the rest
    // stays zero.
    const int32_t fields[] = {
        212, m.Height, m.Ascent, m.Descent, m.InternalLeading, 0, m.AveCharWidth, 0, (Style & 1) ? 700 : 400};
    std::memcpy(Metrics.data(), fields, sizeof fields);
    const int32_t border = std::clamp(BorderWidth, 0, 64), shadow = std::clamp(ShadowOffset, 0, 64);
    // Border on both sides plus shadow; for example metrics height 16, border 2 and shadow 1 give
    // 21.
    const int32_t lineHeight = 2 * border + shadow + m.Height;
    // TrueType faces have no overhang.
    const int32_t extra = 2 * border + shadow;
    // The cache is keyed by character code, so a code that repeats is measured once per pass.
    std::map<int32_t, int32_t> widths; // shared by all lines of this pass
    for (auto& line : FLines) {
        line->Height = lineHeight;
        const std::string& text = line->Text();
        const int32_t n = CharLength(text);
        line->CharWidths.assign(size_t(n), 0);
        int32_t total = 0;
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t code = CharCodeAt(text, i);
            auto it = widths.find(code);
            int32_t w;
            // The last character of a line is always measured again, because its width can include
            // ink past its advance.
            if (it == widths.end() || i == n) {
                const TABCWidths abc = fm.CharABC(code, name, Style, height);
                w = abc.Sum() + extra;
                // The ink of a last character that reaches past its advance is not cut.
                if (i == n && abc.C < 0) w -= abc.C;
                widths[code] = w;
            } else {
                w = it->second;
            }
            line->CharWidths[size_t(i - 1)] = w;
            total += w;
        }
        line->Width = total;
        // New widths require a new render before the next draw.
        line->Dirty = true;
    }
}

// The field order is the stream format, and LoadSettings reads the fields back in the same order.
void TLabelListSettings::SaveSettings(TStream& s) const {
    WriteInt32(s, Antialias);
    WriteInt32(s, BorderWidth);
    WriteInt32(s, Alpha);
    WriteInt32(s, FontHeight);
    WriteStr(s, FontName);
    WriteInt32(s, FontColor);
    WriteInt32(s, BorderColor);
    WriteByte(s, Style);
    // Metrics is written raw as its 212 bytes.
    s.WriteBuffer(Metrics.data(), static_cast<int64_t>(Metrics.size()));
    WriteInt32(s, ShadowOffset);
    WriteInt32(s, ShadowColor);
}

void TLabelListSettings::LoadSettings(TStream& s, int32_t version) {
    Antialias = ReadInt32(s);
    // For example a stored 2 becomes 3, and a stored 1 becomes 0.
    if (version < 109) Antialias = Antialias > 1 ? 3 : 0;
    BorderWidth = ReadInt32(s);
    Alpha = ReadInt32(s);
    FontHeight = ReadInt32(s);
    FontName = ReadStr(s);
    FontColor = ReadInt32(s);
    BorderColor = ReadInt32(s);
    Style = ReadByte(s);
    s.ReadBuffer(Metrics.data(), static_cast<int64_t>(Metrics.size()));
    // Older streams leave the shadow fields at their current values.
    if (version >= 122) {
        ShadowOffset = ReadInt32(s);
        ShadowColor = ReadInt32(s);
    }
}

void TTpLabelList::LoadSettings(TStream& s, int32_t version) {
    TLabelListSettings::LoadSettings(s, version);
    // Only the rendering is invalidated; widths and heights change only when Measure runs.
    InvalidateAll();
}

} // namespace vobe

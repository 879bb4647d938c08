/*
 * Draws the box component and holds the file-name tests and the alpha-convention fill and frame
 * helpers that other components share. Draw paints the frame, then the fill inside it, then the
 * children. SetSource drops any running motion and attaches a new one only for a film name.
 * SaveToStream and LoadFromStream write and read the fields in one fixed order, and records of
 * version 103 or below stop after Alpha.
 */
#include "components/vobe_box.h"

#include "archive/stream.h"
#include "archive/utils.h"
#include "framework/vobe_motion.h"
#include "graphics/dibx.h"
#include "platform/cp932.h"

namespace vobe {

namespace {

// Compares the last n characters case-insensitively, so "a.VMT" matches ".vmt"; a name shorter
// than the extension gives false before any substring is taken.
bool HasExtension(const std::string& name, const char* ext) {
    const size_t n = std::char_traits<char>::length(ext);
    return name.size() >= n && AnsiSameText(std::string_view(name).substr(name.size() - n), ext);
}

} // namespace

// Either film kind plays by either name: the film's signature, not its extension, tells the kind.
bool IsMotionFile(const std::string& fileName) {
    return HasExtension(fileName, ".vmt") || HasExtension(fileName, ".vcm");
}
bool IsPictureFile(const std::string& fileName) {
    return HasExtension(fileName, ".vsk");
}

namespace {

// The pixel an additive fill adds: the colour scaled by the level (alpha - 256) / 256.
uint32_t AddedPixel(TCustomDIBX& s, int32_t colour, int32_t alpha) {
    // For alpha 384 the colour is scaled with level 128, about half its strength, before it is
    // turned into a pixel of the surface.
    return static_cast<uint32_t>(
        s.ColorToPixel(static_cast<int32_t>(ScaleColor(static_cast<uint32_t>(colour), alpha - 256))));
}

} // namespace

// Alpha is not range-checked here; callers such as Draw keep it within 1-511.
void FillByAlpha(TCustomDIBX& s, TRect r, int32_t colour, int32_t alpha) {
    if (alpha == 255)
        s.FillRect(r, static_cast<uint32_t>(s.ColorToPixel(colour)));
    else if (alpha < 255)
        s.FillRectAlpha(r, static_cast<uint32_t>(s.ColorToPixel(colour)), alpha);
    else
        s.FillRectAdd(r, AddedPixel(s, colour, alpha));
}

void FrameByAlpha(TCustomDIBX& s, TRect r, int32_t width, int32_t colour, int32_t alpha) {
    if (alpha == 255)
        s.FrameRect(r, width, static_cast<uint32_t>(s.ColorToPixel(colour)));
    else if (alpha < 255)
        s.FrameRectAlpha(r, width, alpha, static_cast<uint32_t>(s.ColorToPixel(colour)));
    else
        s.FrameRectAdd(r, width, AddedPixel(s, colour, alpha));
}

void TVobeBox::Draw() {
    TCustomDIBX* s = GetSurface();
    // An Alpha of 0 or 512 and above paints nothing of the box itself, but the children are still
    // drawn below.
    if (s && GetVisible() && Alpha > 0 && Alpha < 512) {
        const TRect r = GetScreenRect();
        // The frame is drawn before the fill so the two never overlap: the fill is inset by the
        // border width.
        if (BorderWidth > 0 && BorderColor >= 0) FrameByAlpha(*s, r, BorderWidth, BorderColor, Alpha);
        if (BorderWidth > 0 && Color >= 0) {
            const int64_t bw = BorderWidth;
            // 64-bit sums keep extreme rectangles from overflowing; a 10-pixel-wide box with
            // border 5 gets no fill, since 10 is not greater than 10 and the frame already covers
            // it.
            if (int64_t{r.Right} - r.Left > 2 * bw && int64_t{r.Bottom} - r.Top > 2 * bw)
                FillByAlpha(*s,
                            TRect{static_cast<int32_t>(r.Left + bw), static_cast<int32_t>(r.Top + bw),
                                  static_cast<int32_t>(r.Right - bw), static_cast<int32_t>(r.Bottom - bw)},
                            Color, Alpha);
        } else if (BorderWidth == 0 && Color >= 0) {
            FillByAlpha(*s, r, Color, Alpha);
        }
    }
    DrawChildren();
}

void TVobeBox::SetSource(const std::string& v) {
    // Setting the same name again keeps the running motion instead of restarting it.
    if (v == Source) return;
    Source = v;
    // Invalidated both before the old motion is dropped and after the new one is attached, so the
    // area is marked under each.
    Invalidate();
    Motion.reset();
    if (IsMotionFile(v)) SetMotion(v);
    Invalidate();
}

void TVobeBox::SetRepeat(bool v) {
    Repeat = v;
    if (v) {
        TVobeMotion* m = GetMotion();
        // Turning repeat on restarts a motion that has already finished; turning it off leaves the
        // motion as it is.
        if (m && m->IsFinished()) RestartMotion();
    }
}

// The write order must match LoadFromStream field for field.
void TVobeBox::SaveToStream(TStream& s) {
    TVobeControl::SaveToStream(s);
    WriteInt32(s, BorderWidth);
    WriteInt32(s, BorderColor);
    WriteInt32(s, Alpha);
    WriteStr(s, IdleHandler);
    WriteStr(s, Source);
    WriteBool(s, Repeat);
    WriteBool(s, AutoScrap);
    WriteStr(s, PlayEndHandler);
    WriteBool(s, Paused);
    WriteBool(s, AniPaused);
}

void TVobeBox::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    BorderWidth = ReadInt32(s);
    BorderColor = ReadInt32(s);
    Alpha = ReadInt32(s);
    if (version > 103) {
        IdleHandler = ReadStr(s);
        // Goes through SetSource so a film name attaches its motion on load.
        SetSource(ReadStr(s));
        Repeat = ReadBool(s);
        AutoScrap = ReadBool(s);
        PlayEndHandler = ReadStr(s);
        Paused = ReadBool(s);
        AniPaused = ReadBool(s);
    }
}

} // namespace vobe

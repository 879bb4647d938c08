/*
 * Shows a clamped value as a bar cut from the first cell of a two-cell picture, with the second
 * cell drawn as a trail. SetValue starts an animation that Update runs frame by frame. A decrease
 * shows the new value at once and shrinks the trail after Duration ms. An increase grows the
 * filled part up to the value. Both move at the whole range per Delay ms. FillPixels and
 * TrailPixels turn Shown and Trail into pixel lengths, and Draw places them by Orientation and
 * Reverse.
 */
#include "components/vobe_gauge.h"

#include <algorithm>
#include <cmath>

#include "archive/stream.h"
#include "graphics/dibx.h"
#include "platform/globals.h"

namespace vobe {

int32_t TVobeGauge::ClampedValue() const {
    // Min is applied before Max, so when Min > Max the result is Max: Min 10, Max 5 and Value 7
    // give 5.
    int32_t v = Value;
    if (v < Min) v = Min;
    if (v > Max) v = Max;
    return v;
}

// The cell sizes come from the picture.
void TVobeGauge::SetSource(const std::string& v) {
    Source = v;
    Invalidate();
    Picture.Load(this, v, 2);
    // Bar size comes from one cell of the picture; Resize then applies BarSize.
    BarW = Picture.CellW;
    BarH = Picture.CellH;
    Resize();
    Invalidate();
}

void TVobeGauge::SetOrientation(int32_t v) {
    Invalidate();
    Orientation = static_cast<uint8_t>(v);
    Resize();
    Invalidate();
}

void TVobeGauge::SetBarSize(int32_t v) {
    BarSize = v;
    Resize();
}

void TVobeGauge::Resize() {
    int32_t w = BarW, h = BarH;
    // A positive BarSize replaces the length, which is the width when Orientation is 0 and the
    // height otherwise. The thickness stays the cell's.
    if (BarSize > 0) (Orientation != 0 ? h : w) = BarSize;
    if (w == Width && h == Height) return;
    Invalidate();
    Width = w;
    Height = h;
    Invalidate();
}

void TVobeGauge::SetValue(int32_t v) {
    if (v == Value) return;
    const int32_t old = ClampedValue();
    Value = v;
    const int32_t now = ClampedValue();
    // On a decrease, Shown drops to the new value and Trail covers the gap: 80 to 50 gives Trail
    // 30, held for Duration ms. Otherwise, including a change that clamping hides, the trail is
    // dropped and Shown grows from where it is.
    if (now < old) {
        Shown = now;
        Trail = old - now;
        TrailValue = Trail;
        DelayLeft = Duration;
        Phase = 100;
    } else {
        Trail = 0;
        TrailValue = Shown;
        Phase = 200;
    }
    Invalidate();
}

void TVobeGauge::SetMin(int32_t v) {
    if (v == Min) return;
    // Changing a bound cancels the trail and shows the value at once. Phase is left as it is.
    Min = v;
    Trail = 0;
    Shown = ClampedValue();
    Invalidate();
}

void TVobeGauge::SetMax(int32_t v) {
    if (v == Max) return;
    Max = v;
    Trail = 0;
    Shown = ClampedValue();
    Invalidate();
}

void TVobeGauge::Finish() {
    Shown = ClampedValue();
    Trail = 0;
    Phase = 0;
    Invalidate();
}

bool TVobeGauge::Update() {
    if (Phase == 0) return TVobeControl::Update();
    const int32_t shown = Shown, trail = Trail;
    // Unusable settings (Delay <= 0 or an empty range) finish the animation on its next step
    // instead of dividing by zero.
    const bool usable = Delay > 0 && Max > Min;
    // The whole range is covered per Delay ms: Min 0, Max 100, Delay 1000 and a 16 ms frame give
    // 1.6 per frame.
    const double step = usable ? (static_cast<double>(Max) - Min) / Delay * FrameDelta : 0;
    if (Phase == 100) {
        // The trail waits Duration ms first. Shrinking begins on the frame after DelayLeft reaches
        // 0 or below.
        if (DelayLeft > 0) {
            DelayLeft -= FrameDelta;
        } else if (!usable) {
            Finish();
        } else {
            TrailValue -= step;
            // Truncated and saturated to the int range: Trail 30 becomes 28 after one 1.6 step
            // (28.4), and the trail ends once it drops below 1.
            Trail = static_cast<int32_t>(std::clamp(std::trunc(TrailValue), -2147483648.0, 2147483647.0));
            if (Trail < 1) Finish();
        }
    } else if (Phase == 200) {
        if (!usable) {
            Finish();
        } else {
            TrailValue += step;
            Shown = static_cast<int32_t>(std::clamp(std::trunc(TrailValue), -2147483648.0, 2147483647.0));
            // Finish snaps Shown to the value, so an overshoot by part of a step is never drawn.
            if (Shown >= ClampedValue()) Finish();
        }
    }
    // Every step of the animation is drawn, not only its end.
    if (Shown != shown || Trail != trail) Invalidate();
    return TVobeControl::Update();
}

int32_t TVobeGauge::FillPixels() {
    const int64_t range = int64_t{Max} - Min;
    if (range <= 0) return 0;
    // Measured from Min, so that a gauge whose range does not start at 0 does not overfill.
    const int64_t size = Orientation != 0 ? Height : Width;
    // Rounded half to even and clamped to the bar. Width 200, Min 50, Max 150 and Shown 100 give
    // 200 * 50 / 100 = 100 pixels.
    const double v = std::nearbyint(static_cast<double>(size) * (static_cast<double>(Shown) - Min) / range);
    return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(size)));
}

int32_t TVobeGauge::TrailPixels() {
    const int64_t range = int64_t{Max} - Min;
    if (range <= 0) return 0;
    const int64_t size = Orientation != 0 ? Height : Width;
    // The trail is a difference of values, so it scales by the range without subtracting Min.
    const double v = std::nearbyint(static_cast<double>(size) * Trail / range);
    return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(size)));
}

void TVobeGauge::Draw() {
    TCustomDIBX* s = GetSurface();
    if (s && !Picture.Empty() && Width > 0 && Height > 0) {
        const TRect r = GetScreenRect();
        const int32_t fill = FillPixels(), trail = TrailPixels();
        TRect filled, trailed;
        if (Orientation == 0) {
            // From the left, or mirrored from the right edge.
            filled = Reverse ? TRect{r.Right - fill, r.Top, r.Right, r.Bottom}
                             : TRect{r.Left, r.Top, r.Left + fill, r.Bottom};
            // The trail sits just past the filled part, on the side away from the edge the bar
            // starts at.
            trailed = Reverse ? TRect{r.Right - fill - trail, r.Top, r.Right - fill, r.Bottom}
                              : TRect{r.Left + fill, r.Top, r.Left + fill + trail, r.Bottom};
        } else {
            // From the bottom upwards, or mirrored from the top downwards.
            filled = Reverse ? TRect{r.Left, r.Top, r.Right, r.Top + fill}
                             : TRect{r.Left, r.Bottom - fill, r.Right, r.Bottom};
            trailed = Reverse ? TRect{r.Left, r.Top + fill, r.Right, r.Top + fill + trail}
                              : TRect{r.Left, r.Bottom - fill - trail, r.Right, r.Bottom - fill};
        }
        // Reversed bars also mirror the picture along their length.
        const bool flipH = Reverse && Orientation == 0, flipV = Reverse && Orientation != 0;
        if (fill > 0) Picture.DrawTiled(*s, 0, r, filled, Alpha, flipH, flipV);
        if (trail > 0) Picture.DrawTiled(*s, 1, r, trailed, Alpha, flipH, flipV);
    }
    DrawChildren();
}

void TVobeGauge::SaveToStream(TStream& s) {
    TVobeControl::SaveToStream(s);
    WriteStr(s, Source);
    for (int32_t v : {Min, Max, Value, Alpha}) WriteInt32(s, v);
    WriteBool(s, Paused);
    WriteByte(s, Orientation);
    WriteInt32(s, Delay);
    WriteInt32(s, Duration);
    WriteBool(s, Reverse);
    WriteStr(s, IdleHandler);
    WriteInt32(s, BarSize);
}

void TVobeGauge::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    SetSource(ReadStr(s));
    // Bounds and value are set directly, not through the setters, so loading starts no animation.
    // The last lines show the clamped value with no trail.
    for (int32_t* v : {&Min, &Max, &Value, &Alpha}) *v = ReadInt32(s);
    Paused = ReadBool(s);
    SetOrientation(ReadByte(s));
    Delay = ReadInt32(s);
    Duration = ReadInt32(s);
    Reverse = ReadBool(s);
    // Older streams stop before the idle handler (version 124 and below) or before the bar size
    // (127 and below).
    if (version > 124) IdleHandler = ReadStr(s);
    if (version > 127) SetBarSize(ReadInt32(s));
    Shown = ClampedValue();
    Trail = 0;
    Phase = 0;
}

} // namespace vobe

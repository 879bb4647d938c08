/*
 * Draws and runs a slider whose bar, thumb and two step buttons are cut from pictures, plus a
 * scroll bar that pages. Setters store a field and call Recalc, which derives Width and Height
 * from the cell sizes and ThumbPos from the clamped value; the screen rectangles are rebuilt from
 * these on each use. A left press picks a part with PartAt and sets Mode. MouseMove drags in mode
 * 1, MouseCaptureTick repeats button steps and pages while the pointer is captured, and
 * MouseLeftUp returns to idle. Every value change the player makes goes through ChangeValue.
 */
#include "components/vobe_slider.h"

#include <algorithm>
#include <cmath>

#include "archive/stream.h"
#include "framework/vobe_base_list.h"
#include "platform/globals.h"
#include "platform/keys.h"

namespace vobe {

namespace {
// The first repeated step comes 300 ms after the press, then one every 50 ms while it is held.
constexpr int32_t FirstRepeatMs = 300, NextRepeatMs = 50; // a held button's or a page's steps
}

TVobeSlider::~TVobeSlider() = default;

// Min is applied first, so when Max < Min the answer is Max: Min 10, Max 5, Value 7 gives 10, then
// 5.
int32_t TVobeSlider::ClampedValue() const {
    int32_t v = Value;
    if (v < Min) v = Min;
    if (v > Max) v = Max;
    return v;
}

// The cell sizes come from the pictures.
void TVobeSlider::SetSource(const std::string& v) {
    Source = v;
    // The last argument is the picture's cell count: two for the bar, three for the thumb, six for
    // the buttons.
    BarPicture.Load(this, v, 2);
    BarW = BarPicture.CellW;
    BarH = BarPicture.CellH;
    Invalidate();
    Recalc();
}
void TVobeSlider::SetThumbSource(const std::string& v) {
    ThumbSource = v;
    ThumbPicture.Load(this, v, 3);
    ThumbW = ThumbPicture.CellW;
    ThumbH = ThumbPicture.CellH;
    Invalidate();
    Recalc();
}
void TVobeSlider::SetButtonSource(const std::string& v) {
    ButtonSource = v;
    ButtonPicture.Load(this, v, 6);
    ButtonW = ButtonPicture.CellW;
    ButtonH = ButtonPicture.CellH;
    Invalidate();
    Recalc();
}

void TVobeSlider::SetMin(int32_t v) {
    Min = v;
    Recalc();
}
void TVobeSlider::SetMax(int32_t v) {
    Max = v;
    Recalc();
}
void TVobeSlider::SetValue(int32_t v) {
    Value = v;
    Recalc();
}
void TVobeSlider::SetOrientation(int32_t v) {
    Orientation = static_cast<uint8_t>(v);
    Recalc();
}
void TVobeSlider::SetBarSize(int32_t v) {
    BarSize = v;
    Recalc();
}

// A horizontal bar runs along its picture's width; a vertical one runs along its height.
int32_t TVobeSlider::BarLength() const {
    if (BarSize > 0) return BarSize;
    return Orientation != 0 ? BarH : BarW;
}

// Example, horizontal: bar 100x10, thumb 20x16, buttons 12x14 give Width 100+20+2*12 = 144 and
// Height 16. With Min 0, Max 50, Value 25 the thumb sits at 25/50*100 = 50.
void TVobeSlider::Recalc() {
    const bool vertical = Orientation != 0;
    const int32_t barLen = BarLength();
    const int32_t barW = vertical ? BarW : barLen;
    const int32_t barH = vertical ? barLen : BarH;
    int64_t w, h;
    // With no bar size the slider collapses to 0x0, and Draw then paints nothing of its own.
    if (barW <= 0 || barH <= 0) {
        w = h = 0;
    } else if (!vertical) {
        w = int64_t{barW} + ThumbW + 2 * int64_t{ButtonW};
        h = std::max({barH, ThumbH, ButtonH});
    } else {
        w = std::max({barW, ThumbW, ButtonW});
        h = int64_t{barH} + ThumbH + 2 * int64_t{ButtonH};
    }
    // The sums are taken in 64 bits and capped, so a huge BarSize cannot overflow Width or Height.
    w = std::min<int64_t>(w, INT32_MAX);
    h = std::min<int64_t>(h, INT32_MAX);
    int32_t pos = 0;
    // An empty or inverted range keeps the thumb at the start.
    if (Max > Min) {
        const double t =
            (static_cast<double>(ClampedValue()) - Min) / (static_cast<double>(Max) - Min) * barLen;
        pos = static_cast<int32_t>(std::nearbyint(t));
    }
    // Invalidating before and after the change repaints both the old and the new area.
    if (w != Width || h != Height || pos != ThumbPos) {
        Invalidate();
        Width = static_cast<int32_t>(w);
        Height = static_cast<int32_t>(h);
        ThumbPos = pos;
        Invalidate();
    }
}

// ---- parts on the screen --------------------------------------------------------------------------

TRect TVobeSlider::BarRect() {
    const int32_t x = GetScreenLeft(), y = GetScreenTop(), len = BarLength();
    // The bar starts half a thumb past the first button, so the thumb's centre travels exactly
    // from one end of the bar to the other.
    if (Orientation == 0) return Bounds(x + ButtonW + ThumbW / 2, y + (Height - BarH) / 2, len, BarH);
    return Bounds(x + (Width - BarW) / 2, y + ButtonH + ThumbH / 2, BarW, len);
}

TRect TVobeSlider::ThumbRect() {
    const int32_t x = GetScreenLeft(), y = GetScreenTop();
    if (Orientation == 0) return Bounds(x + ButtonW + ThumbPos, y + (Height - ThumbH) / 2, ThumbW, ThumbH);
    // When values grow upwards, ThumbPos is counted back from the bar's far end, so the value Min
    // puts the thumb at the bottom.
    const int32_t along = ValuesGrowDown() ? ThumbPos : BarLength() - ThumbPos;
    return Bounds(x + (Width - ThumbW) / 2, y + ButtonH + along, ThumbW, ThumbH);
}

TRect TVobeSlider::ButtonRect(int32_t i) {
    const int32_t x = GetScreenLeft(), y = GetScreenTop();
    if (Orientation == 0)
        return Bounds(i == 0 ? x : x + Width - ButtonW, y + (Height - ButtonH) / 2, ButtonW, ButtonH);
    return Bounds(x + (Width - ButtonW) / 2, i == 0 ? y : y + Height - ButtonH, ButtonW, ButtonH);
}

int32_t TVobeSlider::ButtonDirection(int32_t i) const {
    // The first button decrements, except at the top of a vertical slider, whose values grow upwards.
    const bool firstIncrements = Orientation != 0 && !ValuesGrowDown();
    // Example: a vertical slider gives +1 for button 0 at the top and -1 for button 1; a
    // horizontal slider or vertical scroll bar gives -1 for button 0.
    return (i == 0) == firstIncrements ? 1 : -1;
}

void TVobeSlider::Draw() {
    TCustomDIBX* s = GetSurface();
    if (s && Width > 0 && Height > 0) {
        const TRect bar = BarRect();
        // Bar cell 1 shows while hovered or while any press is active. Each button's cell is its
        // index times three plus its state.
        BarPicture.DrawTiled(*s, Hovered || Mode != 0 ? 1 : 0, bar, bar, Alpha);
        for (int32_t i = 0; i < 2; ++i) {
            const TRect b = ButtonRect(i);
            ButtonPicture.DrawCell(*s, i * 3 + std::clamp(ButtonState[i], 0, 2), b.Left, b.Top, Alpha);
        }
        const TRect t = ThumbRect();
        ThumbPicture.DrawCell(*s, std::clamp(ThumbState, 0, 2), t.Left, t.Top, Alpha);
    }
    DrawChildren();
}

// ---- values, mouse and keys ------------------------------------------------------------------------

void TVobeSlider::ChangeValue(int64_t v) {
    // The upper limit is max(Min, Max), so the clamp never gets an inverted range; with Max < Min
    // every value becomes Min. A value equal to the current clamped value posts nothing.
    const int32_t c = static_cast<int32_t>(std::clamp<int64_t>(v, Min, std::max(Min, Max)));
    if (c == ClampedValue()) return;
    Value = c;
    Recalc();
    PostEvent(PR_ONNOTIFY, NotifyHandler, {std::to_string(c)});
}

bool TVobeSlider::TakesMouse() {
    // Presses and hovering react only when the ignore mode lets left clicks through and the range
    // is not empty.
    return (IgnoreMouse == imAll || IgnoreMouse == imLeftAndHover) && Max > Min && !Paused && !IsSuspended();
}

int32_t TVobeSlider::PartAt(int32_t x, int32_t y) {
    const TRect t = ThumbRect();
    // The thumb is tested before the buttons and the bar, so it wins where they overlap. Only the
    // thumb's hit test takes CaptureMask.
    if (t.Contains(x, y) &&
        ThumbPicture.Hit(std::clamp(ThumbState, 0, 2), x - t.Left, y - t.Top, CaptureMask))
        return 1;
    for (int32_t i = 0; i < 2; ++i) {
        const TRect b = ButtonRect(i);
        if (b.Contains(x, y) &&
            ButtonPicture.Hit(i * 3 + std::clamp(ButtonState[i], 0, 2), x - b.Left, y - b.Top))
            return 2 + i;
    }
    const TRect bar = BarRect();
    // The bar is tiled, so the pointer is wrapped by the cell size and tested against cell 0.
    if (bar.Contains(x, y) && BarPicture.CellW > 0 && BarPicture.CellH > 0 &&
        BarPicture.Hit(0, (x - bar.Left) % BarPicture.CellW, (y - bar.Top) % BarPicture.CellH))
        return 4;
    return 0;
}

void TVobeSlider::SetStates(int32_t thumb, int32_t button0, int32_t button1) {
    if (thumb == ThumbState && button0 == ButtonState[0] && button1 == ButtonState[1]) return;
    ThumbState = thumb;
    ButtonState[0] = button0;
    ButtonState[1] = button1;
    Invalidate();
}

void TVobeSlider::HoverStates() {
    TVobeBase* base = GetBase();
    // Without a base no part is hovered and every state falls back to 0.
    const int32_t part = base ? PartAt(base->MouseX, base->MouseY) : 0;
    SetStates(part == 1 ? 1 : 0, part == 2 ? 1 : 0, part == 3 ? 1 : 0);
}

int32_t TVobeSlider::PointerAlong() {
    TVobeBase* base = GetBase();
    if (!base) return ThumbPos;
    const int64_t x = GetScreenLeft(), y = GetScreenTop();
    int64_t pos;
    // GrabOffset is subtracted so the value follows the thumb's start, not the pointer itself.
    if (Orientation == 0)
        pos = base->MouseX - GrabOffset - (x + ButtonW);
    else if (ValuesGrowDown())
        pos = base->MouseY - GrabOffset - (y + ButtonH);
    else
        pos = y + ButtonH + BarLength() - (base->MouseY - GrabOffset);
    // Limiting to half the int range keeps the later multiplications and comparisons in range.
    return static_cast<int32_t>(std::clamp<int64_t>(pos, INT32_MIN / 2, INT32_MAX / 2));
}

void TVobeSlider::BarPressed(int32_t) {
    // The thumb's centre jumps to the pointer and is dragged from there.
    PostEvent(PR_ONHOLD, HoldHandler);
    // Example: ThumbW 20, bar length 100, Min 0, Max 50, pointer 80 px past the first button gives
    // along 70 and value 35.
    GrabOffset = Orientation == 0 ? ThumbW / 2 : ThumbH / 2;
    const int32_t len = BarLength();
    if (len > 0)
        ChangeValue(Min + static_cast<int64_t>(std::nearbyint(static_cast<double>(PointerAlong()) *
                                                              (static_cast<double>(Max) - Min) / len)));
    Mode = 1;
    SetStates(2, 0, 0);
}

void TVobeSlider::MouseLeftDown() {
    TVobeControl::MouseLeftDown();
    TVobeBase* base = GetBase();
    // A press that comes while another mode is still active is ignored.
    if (!base || !TakesMouse() || Mode != 0) return;
    const int32_t part = PartAt(base->MouseX, base->MouseY);
    if (part == 0) return;
    // Capturing the left button keeps moves and capture ticks coming after the pointer leaves the
    // slider.
    base->Capture |= cbLeft;
    if (part == 1) {
        PostEvent(PR_ONHOLD, HoldHandler);
        const TRect t = ThumbRect();
        // The grab offset keeps the pressed point of the thumb under the pointer while dragging.
        GrabOffset = Orientation == 0 ? base->MouseX - t.Left : base->MouseY - t.Top;
        Mode = 1;
        SetStates(2, 0, 0);
    } else if (part == 2 || part == 3) {
        const int32_t i = part - 2;
        // One step at once, then MouseCaptureTick repeats it after FirstRepeatMs.
        ChangeValue(int64_t{ClampedValue()} + int64_t{ButtonDirection(i)} * SmallChange);
        Mode = 2 + i;
        NextRepeat = GameClock + FirstRepeatMs;
        SetStates(0, i == 0 ? 2 : 0, i == 1 ? 2 : 0);
    } else {
        BarPressed(PointerAlong());
    }
}

void TVobeSlider::MouseMove() {
    TVobeControl::MouseMove();
    if (Mode == 1) {
        const int32_t len = BarLength();
        // The length check guards the division; a drag over an empty range changes nothing.
        if (len > 0 && Max > Min)
            ChangeValue(Min + static_cast<int64_t>(std::nearbyint(static_cast<double>(PointerAlong()) *
                                                                  (static_cast<double>(Max) - Min) / len)));
    } else if (Mode == 0 && TakesMouse()) {
        HoverStates();
    }
}

void TVobeSlider::MouseCaptureTick() {
    TVobeControl::MouseCaptureTick();
    TVobeBase* base = GetBase();
    // Nothing happens until the next step is due.
    if (!base || GameClock - NextRepeat < 0) return;
    if (Mode == 2 || Mode == 3) {
        const int32_t i = Mode - 2;
        // Moving off the held button pauses the repeats without ending the mode; since NextRepeat
        // is left as it is, coming back steps at once.
        if (PartAt(base->MouseX, base->MouseY) != 2 + i) return;
        ChangeValue(int64_t{ClampedValue()} + int64_t{ButtonDirection(i)} * SmallChange);
        // Counted from the previous due time, not from now, so a late tick does not push later
        // steps back.
        NextRepeat += NextRepeatMs;
    } else if (Mode == 4 || Mode == 5) {
        PageStep();
    }
}

void TVobeSlider::MouseLeftUp() {
    TVobeControl::MouseLeftUp();
    // Only a thumb drag posts the release event.
    if (Mode == 1) PostEvent(PR_ONRELEASE, ReleaseHandler);
    const bool wasActive = Mode != 0;
    Mode = 0;
    if (wasActive) Invalidate();
    // Recomputing from the pointer also clears the pressed look of the part that was held.
    HoverStates();
}

void TVobeSlider::MouseIn(TVobeObject* oldTarget) {
    TVobeControl::MouseIn(oldTarget);
    if (!Hovered) Invalidate();
    Hovered = true;
}

void TVobeSlider::MouseOut(TVobeObject* newTarget) {
    TVobeControl::MouseOut(newTarget);
    // While a press is active the pressed look stays until the button is released.
    if (Mode != 0) return;
    if (Hovered) Invalidate();
    Hovered = false;
    SetStates(0, 0, 0);
}

void TVobeSlider::KeyRepeat() {
    TVobeBaseList* scene = Owner;
    if (scene && scene->Focused == this && !Paused && !IsSuspended()) {
        int32_t up, down; // the keys that increment and decrement
        if (Orientation == 0) {
            up = VK_RIGHT;
            down = VK_LEFT;
        } else if (ValuesGrowDown()) {
            up = VK_DOWN;
            down = VK_UP;
        } else {
            up = VK_UP;
            down = VK_DOWN;
        }
        // When both keys repeat, the one that increments wins.
        if (scene->IsKeyRepeated(up))
            ChangeValue(int64_t{ClampedValue()} + SmallChange);
        else if (scene->IsKeyRepeated(down))
            ChangeValue(int64_t{ClampedValue()} - SmallChange);
    }
    // The base handler runs whether or not this slider had focus.
    TVobeControl::KeyRepeat();
}

void TVobeSlider::ReleaseSurfaces() {
    TVobeControl::ReleaseSurfaces();
    for (TCellPicture* p : {&BarPicture, &ThumbPicture, &ButtonPicture}) p->ReleaseSurfaces();
}

void TVobeSlider::RestoreSurfaces() {
    TVobeControl::RestoreSurfaces();
    for (TCellPicture* p : {&BarPicture, &ThumbPicture, &ButtonPicture}) p->RestoreSurfaces();
}

// ---- the scroll bar ---------------------------------------------------------------------------------

void TVobeScrollbar::BarPressed(int32_t) {
    // Pages towards the pointer at once, then again while the pointer stays on that side.
    GrabOffset = Orientation == 0 ? ThumbW / 2 : ThumbH / 2;
    // Because GrabOffset is half a thumb, this compares the pointer with the thumb's centre:
    // before it pages towards Min (mode 4), otherwise towards Max (mode 5).
    Mode = PointerAlong() < ThumbPos ? 4 : 5;
    ChangeValue(int64_t{ClampedValue()} + (Mode == 4 ? -int64_t{LargeChange} : int64_t{LargeChange}));
    NextRepeat = GameClock + FirstRepeatMs;
    Invalidate();
}

void TVobeScrollbar::PageStep() {
    const int32_t along = PointerAlong();
    // Paging stops once the thumb's centre reaches the pointer, but the mode stays until release,
    // so moving past the thumb again resumes it.
    if (Mode == 4 ? along >= ThumbPos : along <= ThumbPos) return;
    ChangeValue(int64_t{ClampedValue()} + (Mode == 4 ? -int64_t{LargeChange} : int64_t{LargeChange}));
    NextRepeat += NextRepeatMs;
}

// The write order here must match the read order in LoadFromStream.
void TVobeSlider::SaveToStream(TStream& s) {
    TVobeControl::SaveToStream(s);
    WriteStr(s, Source);
    WriteStr(s, ThumbSource);
    WriteStr(s, ButtonSource);
    for (int32_t v : {Min, Max, Value, SmallChange, Alpha}) WriteInt32(s, v);
    WriteBool(s, Paused);
    WriteByte(s, Orientation);
    for (const std::string* h : {&NotifyHandler, &HoldHandler, &ReleaseHandler, &IdleHandler})
        WriteStr(s, *h);
    WriteBool(s, CaptureMask);
    WriteInt32(s, BarSize);
}

void TVobeSlider::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    // Reading through the setters loads each picture and takes its cell sizes.
    SetSource(ReadStr(s));
    SetThumbSource(ReadStr(s));
    SetButtonSource(ReadStr(s));
    for (int32_t* v : {&Min, &Max, &Value, &SmallChange, &Alpha}) *v = ReadInt32(s);
    Paused = ReadBool(s);
    Orientation = ReadByte(s);
    for (std::string* h : {&NotifyHandler, &HoldHandler, &ReleaseHandler, &IdleHandler}) *h = ReadStr(s);
    // Saves older than these versions lack the field, so it keeps its current value.
    if (version > 118) CaptureMask = ReadBool(s);
    if (version > 127) SetBarSize(ReadInt32(s));
    // Min, Max and Value were read straight into the fields, so the thumb and size are recomputed
    // here.
    Recalc();
}

void TVobeScrollbar::SaveToStream(TStream& s) {
    TVobeSlider::SaveToStream(s);
    WriteInt32(s, LargeChange);
}

void TVobeScrollbar::LoadFromStream(TStream& s, int32_t version) {
    TVobeSlider::LoadFromStream(s, version);
    // LargeChange follows all of the slider's own fields.
    LargeChange = ReadInt32(s);
}

} // namespace vobe

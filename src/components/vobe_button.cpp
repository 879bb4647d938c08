/*
 * Runs the picture button's four states: 0 normal, 1 hover, 2 pressed, 3 clicked. Each state's
 * pictures are either a frame list (ImageList of the state) or a motion in StateMotions, with
 * state 0 using the control's own Motion. Mouse and key handlers drive Pressing and SetState, and
 * Click either plays the clicked state once or toggles a group selection. Update steps the shown
 * motion or frames, and when the clicked pictures end it posts PR_ONPLAYEND and returns to
 * ReturnState. ApplyGroup keeps at most one selected button per group among siblings.
 */
#include "components/vobe_button.h"

#include <algorithm>
#include <climits>

#include "archive/stream.h"
#include "components/vask_man.h"
#include "components/vobe_box.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_motion.h"
#include "platform/globals.h"

namespace vobe {

TVobeButton::TVobeButton(TVobeBaseList* owner) : TVobeImages(owner) {}
TVobeButton::~TVobeButton() = default;

TVobeMotion* TVobeButton::GetMotion() {
    // State -1, which Update sets only briefly, and state 0 both use Motion; states 1-3 map to
    // StateMotions[State - 1].
    if (State <= 0) return Motion.get();
    return StateMotions[static_cast<size_t>(State - 1)].get();
}

bool TVobeButton::StateHasPictures(int32_t state) {
    // State 0 counts as having pictures even when it has none.
    if (state < 0 || state > 3) return false;
    if (state == 0) return true;
    if (StateMotions[static_cast<size_t>(state - 1)]) return true;
    TVobeImageList* l = ImageList(state);
    return l && l->Count() > 0;
}

void TVobeButton::SetState(int32_t state) {
    // While the clicked pictures play, a requested state is only remembered and is taken when
    // Update ends the animation.
    if (State == 3) {
        ReturnState = state;
        return;
    }
    // A positive state without frames or a motion is ignored, so a button with no hover source
    // keeps showing its normal pictures.
    if (state == State || !(state <= 0 || StateHasPictures(state))) return;
    Invalidate();
    State = state;
    // Entering the clicked state resets the return target to normal; later SetState calls during
    // playback overwrite it.
    if (state == 3) ReturnState = 0;
    Remaining = 0;
    SetIndex(-1);
    SetIndex(0);
    if (TVobeMotion* m = GetMotion()) m->Rewind();
    Invalidate();
}

void TVobeButton::SetStateSource(int32_t state, const std::string& v) {
    // Any state other than 1 or 2 selects ClickedSource; callers pass only 1-3.
    std::string& field = state == 1 ? HoverSource : state == 2 ? PressedSource : ClickedSource;
    if (v == field) return;
    field = v;
    const bool shown = State == state;
    if (shown) {
        Invalidate();
        Current = -1;
        // The shown frames are let go before the list that holds them is cleared below.
        DropLent();
    }
    TVobeImageList* list = ImageList(state);
    list->Clear();
    auto& motion = StateMotions[static_cast<size_t>(state - 1)];
    motion.reset();
    if (IsPictureFile(v)) {
        LoadList(*list, v);
    } else if (IsMotionFile(v)) {
        // The film player attaches a motion as the control's own; it is moved to the state's slot.
        std::unique_ptr<TVobeMotion> own = std::move(Motion);
        SetMotion(v);
        motion = std::move(Motion);
        // The control's own motion is put back, so state 0 keeps its film.
        Motion = std::move(own);
    }
    if (shown && list->Count() > 0) SetIndex(0);
    if (shown) Invalidate();
}

void TVobeButton::SetPaused(bool v) {
    TVobeImages::SetPaused(v);
    // Unpausing drops any hover or pressed look back to normal.
    if (!Paused) SetState(0);
}

void TVobeButton::SetGroupIndex(int32_t v) {
    if (v == GroupIndex) return;
    GroupIndex = v;
    if (Parent) ApplyGroup(Parent, this, GroupIndex);
}

void TVobeButton::SetAllowAllUp(bool v) {
    // For an ungrouped button the setting is ignored and AllowAllUp stays unchanged.
    if (!Parent || GroupIndex == 0) return;
    for (TVobeObject* c : Parent->Children)
        if (c->GetGroupIndex() == GroupIndex) c->ApplyAllowAllUp(v);
    ApplyGroup(Parent, this, GroupIndex);
}

void TVobeButton::SetSelected(bool v) {
    // Only grouped buttons can be selected; deselecting is always let through.
    if (v == Selected || (v && GroupIndex == 0)) return;
    Selected = v;
    SetState(v ? 2 : 0);
    if (Parent) ApplyGroup(Parent, this, GroupIndex);
}

// Sets selection without running the group rule, which lets ApplyGroup change members without
// calling itself again.
void TVobeButton::ApplySelected(bool value) {
    Selected = value;
    SetState(value ? 2 : 0);
}

void ApplyGroup(TVobeControl* parent, TVobeButton* button, int32_t g) {
    if (g == 0 || !parent) return;
    std::vector<TVobeObject*> members;
    for (TVobeObject* c : parent->Children)
        if (c->GetGroupIndex() == g) members.push_back(c);
    // With members A, B, C where B was selected and A has just been selected, chosen is A and B
    // alone gets ApplySelected(false).
    int32_t chosen = -1;
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i] == button && button->Selected) chosen = static_cast<int32_t>(i);
    if (chosen < 0)
        for (size_t i = 0; i < members.size(); ++i)
            if (members[i]->GetSelected()) {
                chosen = static_cast<int32_t>(i);
                break;
            }
    // With nothing selected, the first member is forced on unless the given button allows all up;
    // other members' AllowAllUp is not consulted.
    if (chosen < 0 && !button->AllowAllUp) chosen = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        const bool sel = static_cast<int32_t>(i) == chosen;
        if (members[i]->GetSelected() != sel) members[i]->ApplySelected(sel);
    }
}

void TVobeButton::Click() {
    PostEvent(PR_ONNOTIFY, NotifyHandler, {}, false);
    if (GroupIndex == 0) {
        SetState(3);
        // When the button has no clicked pictures, State stays unchanged, and AutoScrap then asks
        // for deletion at once.
        if (State != 3 && AutoScrap) Pressing = -1;
    } else if (AllowAllUp || !Selected) {
        SetSelected(!Selected);
    }
}

bool TVobeButton::StepFrames() {
    if (!ValidIndex() || !GetVisible() || Paused || AniPaused) return false;
    const int32_t n = FrameCount();
    // The last frame of a film that plays once stays; its end was reported when it was reached.
    if (State == 3 && Current == n - 1 && Remaining < 1) return false;
    // Clamped so that subtracting a large delta from a very negative Remaining cannot wrap around.
    Remaining = static_cast<int32_t>(std::max<int64_t>(int64_t{Remaining} - FrameDelta, INT32_MIN));
    while (Remaining < 1) {
        if (Current < n - 1) {
            SetIndex(Current + 1);
            continue;
        }
        // Reached with Remaining still below 1 on the last clicked frame; Update takes the true as
        // the end of the animation.
        if (State == 3) return true;
        // Overdue time is dropped on a loop: Remaining -30 restarts frame 0 with only its own
        // time.
        Remaining = 0;
        SetIndex(0);
        if (Remaining < 1) break; // a frame of no time cannot loop forever
    }
    return false;
}

bool TVobeButton::Update() {
    // A pending deletion is reported before any stepping.
    if (Pressing == -1) return true;
    RebuildIfNeeded();
    bool ended;
    if (TVobeMotion* m = GetMotion())
        ended = m->Step();
    else
        ended = StepFrames();
    if (ended) {
        // With AutoScrap the button asks for deletion and no PR_ONPLAYEND is posted.
        if (AutoScrap) return true;
        PostEvent(PR_ONPLAYEND, PlayEndHandler, {}, false);
        const int32_t back = ReturnState;
        // State -1 gets SetState past both its clicked-state branch and its same-state check.
        State = -1;
        SetState(back);
        // A state without pictures to return to shows the normal pictures instead of none.
        if (State < 0) SetState(0);
    }
    return false;
}

bool TVobeButton::PointerOnSelf() {
    TVobeBase* base = GetBase();
    return base &&
           base->HitTest(TPoint{base->MouseX, base->MouseY}, AcceptSet({imAll, imLeftAndHover})) == this;
}

void TVobeButton::MouseLeftDown() {
    if (IgnoreMouse != imAll && IgnoreMouse != imLeftAndHover) {
        TVobeImages::MouseLeftDown();
        return;
    }
    TVobeBase* base = GetBase();
    // A press while paused or while the clicked pictures play captures nothing and keeps the
    // state.
    if (!Paused && State != 3) {
        if (base) base->Capture |= cbLeft;
        SetState(2);
        Pressing = 1;
    }
    if (base) base->LeftClick = 0;
}

void TVobeButton::MouseMove() {
    if (Pressing == 0) {
        if (Paused || Selected)
            SetState(Selected ? 2 : 0);
        else
            SetState(1);
        TVobeImages::MouseMove();
        return;
    }
    // While held, a grouped selected button stays pressed; otherwise pressed shows only while the
    // pointer is over the button.
    if (Selected)
        SetState(2);
    else
        SetState(PointerOnSelf() ? 2 : 0);
}

void TVobeButton::MouseOut(TVobeObject* newTarget) {
    // In the clicked state this only sets the state to return to, so the button does not come back
    // showing its hover picture once the pointer has left, and the out event is not lost.
    SetState(Selected ? 2 : 0);
    TVobeImages::MouseOut(newTarget);
}

void TVobeButton::MouseLeftUp() {
    if (TVobeBase* base = GetBase()) base->Capture &= static_cast<uint8_t>(~cbLeft);
    // A click needs both the press to have begun here and the release over the button.
    if (Pressing == 1 && PointerOnSelf()) {
        Click();
        // Click may have asked for deletion; Pressing stays -1 so Update reports it.
        if (Pressing == -1) return;
    }
    Pressing = 0;
    // Grouped buttons keep the state their selection set.
    if (GroupIndex == 0 && State != 3) SetState(0);
}

void TVobeButton::KeyRepeat() {
    // Either key repeating counts as a click, every time it repeats.
    if (Owner && (Owner->IsKeyRepeated(13) || Owner->IsKeyRepeated(32))) Click();
    TVobeImages::KeyRepeat();
}

// ClickedSource comes last because only records after version 103 have it.
void TVobeButton::SaveToStream(TStream& s) {
    TVobeImages::SaveToStream(s);
    WriteStr(s, HoverSource);
    WriteStr(s, PressedSource);
    WriteInt32(s, GroupIndex);
    WriteBool(s, Selected);
    WriteBool(s, AllowAllUp);
    WriteStr(s, NotifyHandler);
    WriteStr(s, ButtonIdleHandler);
    WriteStr(s, ClickedSource);
}

void TVobeButton::LoadFromStream(TStream& s, int32_t version) {
    TVobeImages::LoadFromStream(s, version);
    // Setting the sources can reset the shown index, so the loaded one is kept and restored at the
    // end.
    const int32_t index = Current;
    SetHoverSource(ReadStr(s));
    SetPressedSource(ReadStr(s));
    // Assigned directly, skipping the group rule that SetGroupIndex runs.
    GroupIndex = ReadInt32(s);
    const bool selected = ReadBool(s);
    AllowAllUp = ReadBool(s);
    NotifyHandler = ReadStr(s);
    if (version > 103) {
        ButtonIdleHandler = ReadStr(s);
        SetClickedSource(ReadStr(s));
    }
    // Applied after AllowAllUp and the group are read, so the selection state and group rule see
    // the loaded values.
    SetSelected(selected);
    Pressing = 0;
    SetIndex(index);
}

} // namespace vobe

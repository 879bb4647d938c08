/*
 * Runs the scene's per-frame work and owns its objects. TVobeBase redraws its dirty rectangles and
 * turns latched mouse input into control events, and TVobeBaseCinema borrows its cinema's
 * position, clip and surface. TVobeBaseList owns the objects, defers their deletion, routes keys
 * to the focused control, runs the transition between the two bases and reads and writes the scene
 * record. Between frames the panel calls PanelMouse*, SetKeyState and SetKeyPressed, which only
 * set latches. ProcessInput turns those latches into this frame's state and events, then Update
 * posts idle events and frees objects, and Draw repaints. ObjectFreed clears every kept pointer to
 * a destroyed object: Focused, Hover, the right-click list and event senders.
 */
#include "framework/vobe_base_list.h"

#include <algorithm>
#include <cstdio>

#include "archive/stream.h"
#include "framework/vobe_factory.h"
#include "framework/vobe_initialize.h"
#include "graphics/dibx.h"
#include "platform/globals.h"
#include "values/param_collection.h"

namespace vobe {

// IsDisplayScene compares against this pointer, so only the scene stored here draws to the display
// and releases or restores the shared pictures.
TVobeBaseList* Bases = nullptr;

namespace {

// Built on the first call and kept. CreateBases, FindComponent, FindControl and LoadFromStream all
// use these exact strings.
const std::string& Base0Name() {
    static const std::string n = std::string(1, ReservedNameMark) + "BASE0";
    return n;
}
const std::string& Base1Name() {
    static const std::string n = std::string(1, ReservedNameMark) + "BASE1";
    return n;
}

// Larger scenes than this are damaged data: no display holds them.
constexpr int32_t MaxSceneSize = 32768;
// A base picture larger than this is not made (a size set by a damaged script): the base then draws
// nothing instead of exhausting memory.
constexpr int64_t MaxSurfacePixels = int64_t{8192} * 8192;

// A surface of that size at the depth of the display, or null for an empty or impossible size.
void MakeSurface(std::unique_ptr<TDIBX>& surface, int32_t w, int32_t h) {
    // The product is taken in 64 bits because 65536 x 65536 would overflow int32. For example,
    // 8192 x 8192 = 67,108,864 pixels is still made, while 8193 x 8192 gives a null surface.
    if (w <= 0 || h <= 0 || int64_t{w} * h > MaxSurfacePixels) {
        surface.reset();
        return;
    }
    // An existing surface is kept and only resized.
    if (!surface) surface = std::make_unique<TDIBX>();
    surface->SetSize(w, h, PanelBitCount());
}

} // namespace

// ---- TVobeBase -----------------------------------------------------------------------------------

TVobeBase::TVobeBase(TVobeBaseList* owner) : TVobeControl(owner) {}

TVobeBase::~TVobeBase() = default;

// Only the part inside the base is kept: on a 640x480 base, a rect from (-10,-10) to (20,20)
// becomes (0,0)-(20,20). An empty result adds nothing, so Draw stays idle.
void TVobeBase::AddDirtyRect(const TRect& r) {
    const TRect c = IntersectRect(r, Bounds(0, 0, Width, Height));
    if (!c.IsEmpty()) Dirty.AddRect(c);
}

// Clearing first replaces the pieces already collected with the one whole rectangle instead of
// keeping them alongside it.
void TVobeBase::DirtyAll() {
    Dirty.Clear();
    AddDirtyRect(GetScreenRect());
}

// Leaves Surface null when the size is zero, negative or above MaxSurfacePixels; Draw then returns
// early.
void TVobeBase::RebuildSurface() {
    MakeSurface(Surface, Width, Height);
}

// With no change there is nothing to redraw, so the early return avoids a full repaint.
void TVobeBase::SetVisible(bool v) {
    if (v == Visible) return;
    Visible = v;
    // What the base showed must go or come back whole.
    DirtyAll();
}

// The surface is resized before the base is marked dirty, so the redraw goes into a picture of the
// new size.
void TVobeBase::SetWidth(int32_t v) {
    if (v == Width) return;
    Width = v;
    RebuildSurface();
    DirtyAll();
}

void TVobeBase::SetHeight(int32_t v) {
    if (v == Height) return;
    Height = v;
    RebuildSurface();
    DirtyAll();
}

// The scene decides: it may hand back the display surface instead of Surface (see BaseSurface).
TCustomDIBX* TVobeBase::GetSurface() {
    return Owner ? Owner->BaseSurface(this) : Surface.get();
}

void TVobeBase::ReleaseSurfaces() {
    Surface.reset();
}

// The rebuilt picture holds nothing; the scene's RestoreSurfaces marks the bases dirty afterwards.
void TVobeBase::RestoreSurfaces() {
    RebuildSurface();
}

// The fill colour is converted once for all rectangles. Any negative Color skips the fill and
// leaves the children to cover the area.
void TVobeBase::Draw() {
    if (!Visible || Dirty.Count() == 0) return;
    TCustomDIBX* s = GetSurface();
    if (!s || s->IsEmpty()) return;
    const TRect whole = GetScreenRect();
    const uint32_t fill = Color >= 0 ? static_cast<uint32_t>(s->ColorToPixel(Color)) : 0;
    for (const TRect& r : Dirty.Rects()) {
        // Each rectangle becomes the clip, so DrawChildren only touches that part of the surface.
        s->ClipRect = r;
        if (Color >= 0) s->FillRect(IntersectRect(whole, r), fill);
        DrawChildren();
    }
    // Resets the clip so the last dirty rectangle does not stay as the clip for later drawing on
    // this surface.
    s->ClipRect = TRect{};
}

void TVobeBase::UpdateMousePos(TPoint p) {
    // Moved is set only on a real change, and ProcessMouse clears it.
    if (p.X == MouseX && p.Y == MouseY) return;
    MouseX = p.X;
    MouseY = p.Y;
    Moved = 1;
}

void TVobeBase::ProcessMouse() {
    // Each latch is copied into the frame flag and then cleared. A press arriving during the frame
    // therefore waits for the next one, and each press is seen by exactly one frame.
    LeftClick = LeftClickLatch;
    RightClick = RightClickLatch;
    WheelDown = WheelDownLatch;
    WheelUp = WheelUpLatch;
    LeftClickLatch = RightClickLatch = WheelDownLatch = WheelUpLatch = 0;
    TVobeBaseList* scene = Owner;
    if (!scene) return;
    // Objects are freed only by the scene's update, never while input is processed; a handler call can
    // still mark one deleted, which the scene's list then says.
    auto alive = [scene](TVobeObject* o) { return scene->HasObject(o); };

    // The first listed control that accepts the right button and cancels consumes the click.
    // RightClick then stays 0, so no MouseRightDown follows in this frame.
    if (RightClick && scene->RightClickList.Count() > 0) {
        // A menu that closes may leave the list while it is walked.
        std::vector<TVobeObject*> list;
        // The list is walked through a copy; Contains skips entries that left the real list during
        // an earlier CancelByRightClick.
        for (int32_t i = 0; i < scene->RightClickList.Count(); ++i)
            list.push_back(scene->RightClickList.Items(i));
        for (TVobeObject* c : list) {
            if (!scene->RightClickList.Contains(c)) continue;
            const int32_t ignore = c->GetIgnoreMouse();
            if (!c->GetRClickScrap() || !c->GetVisible() || c->GetBase() != this || c->GetPaused() ||
                !TakesRightButton(ignore))
                continue;
            if (c->CancelByRightClick()) {
                RightClick = 0;
                break;
            }
        }
    }

    // A captured button keeps its control until it is released, wherever the pointer goes.
    if (Capture != 0 && alive(Hover)) {
        // Only one captured button is released per frame because of the else; the other is handled
        // on the next call. The hit test is skipped, and Hover stays the capturing control.
        if ((Capture & cbLeft) && !LeftHeld) {
            Hover->MouseLeftUp();
            Capture &= static_cast<uint8_t>(~cbLeft);
        } else if ((Capture & cbRight) && !RightHeld) {
            Hover->MouseRightUp();
            Capture &= static_cast<uint8_t>(~cbRight);
        }
        // Hover is checked again because ObjectFreed clears it if the control was destroyed.
        if (Moved && Hover) Hover->MouseMove();
        if (Hover) Hover->MouseCaptureTick();
        Moved = 0;
        return;
    }

    static constexpr TAcceptSet LeftSet = AcceptSet({imAll, imLeftAndHover}),
                                RightSet = AcceptSet({imAll, imRightAndHover}),
                                HoverSet = AcceptSet({imAll, imHover, imRightAndHover, imLeftAndHover});
    // A left click takes precedence over a right click, and either over plain hovering. The set
    // chosen limits which ignore-mouse modes the hit test accepts.
    TVobeObject* target = HitTest(TPoint{MouseX, MouseY}, LeftClick    ? LeftSet
                                                          : RightClick ? RightSet
                                                                       : HoverSet);
    // Capture is reset before the down handlers run, so it only survives through what they set.
    Capture = 0;

    if (target) {
        // The control's own cursor wins; the parameters' cursor text is the fallback. The cursor
        // is loaded only when its name changes, but it is shown or hidden on every frame.
        std::string cursor = target->GetCursorAlias();
        if (cursor.empty() && ParamCollection) cursor = ParamCollection->CursorText;
        if (!cursor.empty()) {
            if (cursor != CursorName) {
                if (BasePanel) BasePanel->LoadCustomCursor(cursor);
                CursorName = cursor;
            }
            if (BasePanel) BasePanel->ShowCustomCursor(true);
        } else if (BasePanel) {
            BasePanel->ShowCustomCursor(false);
        }

        if (LeftClick) {
            target->MouseLeftDown();
            // A down handler may have removed the target. Focus goes only to a control still in
            // the object list, not paused and handling keys.
            if (!alive(target)) {
                target = nullptr;
            } else if (scene->IndexOfObject(target) >= 0 && !target->GetPaused() && target->GetHandleKey()) {
                if (auto* c = dynamic_cast<TVobeControl*>(target)) scene->SetFocus(c);
            }
        } else if (RightClick) {
            target->MouseRightDown();
        } else if (WheelDown) {
            // Suspended targets get no wheel events.
            if (!target->IsSuspended()) target->PostEvent(PR_ONWHEELDOWN, target->GetOnWheelDown());
        } else if (WheelUp) {
            if (!target->IsSuspended()) target->PostEvent(PR_ONWHEELUP, target->GetOnWheelUp());
        }
        if (!alive(target)) target = nullptr;
    }

    // MouseOut receives the new target and MouseIn the old hover, so each side knows where the
    // pointer came from or went. MouseMove follows on entering and on every move.
    if (Hover && Hover != target && alive(Hover)) Hover->MouseOut(target);
    if (target && (Moved || Hover != target)) {
        if (Hover != target) target->MouseIn(Hover);
        if (alive(target)) target->MouseMove();
    }
    // Hover may become null here, and then nothing is hovered on the next frame.
    Hover = target;
    Moved = 0;
}

// ---- TVobeBaseCinema -----------------------------------------------------------------------------

TVobeControl* TVobeBaseCinema::GetCinema() const {
    // Null when the owner is not a cinema's scene; every override below then falls back to plain
    // base behaviour.
    auto* scene = dynamic_cast<TVobeBaseListCinema*>(Owner);
    return scene ? scene->Cinema : nullptr;
}

// Example: a cinema at screen (100,50) with a 200x100 base gives (100,50)-(300,150). That is cut
// by the cinema's clip and by r, then marked here and on the cinema's own base so the outer scene
// redraws it too.
void TVobeBaseCinema::AddDirtyRect(const TRect& r) {
    TVobeControl* cinema = GetCinema();
    if (!cinema) {
        TVobeBase::AddDirtyRect(r);
        return;
    }
    TRect a = ScreenBounds(cinema->GetScreenLeft(), cinema->GetScreenTop(), Width, Height);
    TRect clip;
    if (cinema->GetClipRect(clip)) a = IntersectRect(a, clip);
    a = IntersectRect(a, r);
    if (a.IsEmpty()) return;
    Dirty.AddRect(a);
    if (TVobeBase* b = cinema->GetBase()) b->AddDirtyRect(a);
}

// These getters read the cinema when there is one, else the base's own fields.
int32_t TVobeBaseCinema::GetLeft() {
    TVobeControl* c = GetCinema();
    return c ? c->GetLeft() : Left;
}
int32_t TVobeBaseCinema::GetTop() {
    TVobeControl* c = GetCinema();
    return c ? c->GetTop() : Top;
}
int32_t TVobeBaseCinema::GetScreenLeft() {
    TVobeControl* c = GetCinema();
    return c ? c->GetScreenLeft() : TVobeBase::GetScreenLeft();
}
int32_t TVobeBaseCinema::GetScreenTop() {
    TVobeControl* c = GetCinema();
    return c ? c->GetScreenTop() : TVobeBase::GetScreenTop();
}
int32_t TVobeBaseCinema::GetClipLeft() {
    TVobeControl* c = GetCinema();
    return c ? c->GetClipLeft() : ClipLeft;
}
int32_t TVobeBaseCinema::GetClipTop() {
    TVobeControl* c = GetCinema();
    return c ? c->GetClipTop() : ClipTop;
}
int32_t TVobeBaseCinema::GetClipWidth() {
    TVobeControl* c = GetCinema();
    return c ? c->GetClipWidth() : ClipWidth;
}
int32_t TVobeBaseCinema::GetClipHeight() {
    TVobeControl* c = GetCinema();
    return c ? c->GetClipHeight() : ClipHeight;
}
// Goes straight to the cinema's surface without asking the owner's BaseSurface.
TCustomDIBX* TVobeBaseCinema::GetSurface() {
    TVobeControl* c = GetCinema();
    return c ? c->GetSurface() : Surface.get();
}

// ---- TVobeList -----------------------------------------------------------------------------------

void TVobeList::Add(TVobeObject* c) {
    // Linear search; duplicates are ignored, so Remove erasing one entry removes the control
    // completely.
    if (std::find(FItems.begin(), FItems.end(), c) == FItems.end()) FItems.push_back(c);
}

bool TVobeList::Contains(const TVobeObject* c) const {
    return std::find(FItems.begin(), FItems.end(), c) != FItems.end();
}

void TVobeList::Remove(const TVobeObject* c) {
    auto it = std::find(FItems.begin(), FItems.end(), c);
    if (it != FItems.end()) FItems.erase(it);
}

// ---- TVobeBaseList -------------------------------------------------------------------------------

TVobeBaseList::TVobeBaseList(TVobeBaseList* owner) : TVobeBaseList(owner, false) {}

// A scene with an owner shares the owner's services; otherwise the defaults are completed with
// FOwnPictures. FServices must be set before CreateBases.
TVobeBaseList::TVobeBaseList(TVobeBaseList* owner, bool cinemaBases) : TVobeComponent(owner) {
    FServices = owner ? owner->FServices : CompleteServices({}, FOwnPictures);
    CreateBases(cinemaBases);
}

// CompleteServices fills the pieces the caller left unset, so every piece is present afterwards.
void TVobeBaseList::SetServices(const TSceneServices& services) {
    FServices = CompleteServices(services, FOwnPictures);
}

TVobeBaseList::~TVobeBaseList() {
    FreeAll();
}

void TVobeBaseList::CreateBases(bool cinemaBases) {
    // Both bases get the scene's size. In a new scene that size is 0, so MakeSurface leaves their
    // surfaces null until SetWidth and SetHeight.
    for (TVobeBase** b : {&Base0, &Base1}) {
        TVobeBase* base = cinemaBases ? new TVobeBaseCinema(this) : new TVobeBase(this);
        base->Name = b == &Base0 ? Base0Name() : Base1Name();
        base->Width = Width;
        base->Height = Height;
        base->RebuildSurface();
        *b = base;
    }
}

// Only the scene's own picture is rebuilt; the bases rebuild theirs in their own SetWidth and
// SetHeight.
void TVobeBaseList::RebuildSurface() {
    // The game's scene shows its front base on the display: only private scenes need a picture.
    if (IsDisplayScene())
        Surface.reset();
    else
        MakeSurface(Surface, Width, Height);
}

void TVobeBaseList::FreeAll() {
    // The wipe is dropped before the bases because CreateWipe was given raw pointers to their
    // surfaces.
    Wipe.reset();
    WipeKind = 0;
    // Each base takes its children with it; the pointer is cleared first so that nothing reaches a
    // half-destroyed base.
    for (TVobeBase** b : {&Base0, &Base1}) {
        TVobeBase* base = *b;
        *b = nullptr;
        delete base;
    }
    // FreeObject removes each object from Objects, so taking the front until the list is empty
    // ends. Marked objects are already freed by then, so PendingDelete is just cleared.
    Events.Clear();
    while (!Objects.empty()) FreeObject(Objects.front());
    PendingDelete.clear();
    RightClickList.Clear();
    Focused = nullptr;
}

TVobeObject* TVobeBaseList::FindComponent(const std::string& name) {
    // An empty name or the BASE0 name means the front base, whichever base that currently is.
    if (name.empty() || name == Base0Name()) return FrontBase();
    if (name == std::string(1, ReservedNameMark) || name == Base1Name()) return BackBase();
    return FindNamed(name);
}

// Unlike FindComponent, the BASE0 and BASE1 names give Base0 and Base1 themselves, regardless of
// which is in front.
TVobeControl* TVobeBaseList::FindControl(const std::string& name) {
    if (name.empty()) return FrontBase();
    if (name == std::string(1, ReservedNameMark)) return BackBase();
    if (name == Base0Name()) return Base0;
    if (name == Base1Name()) return Base1;
    for (TVobeObject* o : Objects) {
        if (o->Name != name || IsDeleted(o)) continue;
        if (auto* c = dynamic_cast<TVobeControl*>(o)) return c;
    }
    return nullptr;
}

TVobeObject* TVobeBaseList::FindNamed(const std::string& name, const TVobeObject* except) {
    // Marked objects already have empty names; the IsDeleted check also excludes them when looking
    // up "".
    for (TVobeObject* o : Objects)
        if (o != except && o->Name == name && !IsDeleted(o)) return o;
    return nullptr;
}

// Example: with Btn0 and Btn1 taken, prefix "Btn" gives Btn2. Every object is checked, marked ones
// included, but their names are empty. The 16-byte buffer holds any int32.
std::string TVobeBaseList::UniqueName(const std::string& prefix) {
    for (int32_t i = 0;; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", i);
        std::string name = prefix + buf;
        bool used = false;
        for (TVobeObject* o : Objects)
            if (o->Name == name) {
                used = true;
                break;
            }
        if (!used) return name;
    }
}

int32_t TVobeBaseList::IndexOfObject(const TVobeObject* o) const {
    auto it = std::find(Objects.begin(), Objects.end(), o);
    return it == Objects.end() ? -1 : static_cast<int32_t>(it - Objects.begin());
}

int32_t TVobeBaseList::ListNames(std::vector<std::string>& list, uint8_t typeCode,
                                 const TVobeObject* parent) {
    // A null parent lists nothing. Passing this scene lists every object; any other parent lists
    // only controls whose Parent is that object. The list is appended to, never cleared.
    if (!parent) return 0;
    int32_t n = 0;
    for (TVobeObject* o : Objects) {
        if (IsDeleted(o)) continue;
        if (typeCode != 0 && o->GetCompoType() != typeCode) continue;
        if (parent != this) {
            auto* c = dynamic_cast<TVobeControl*>(o);
            if (!c || c->Parent != parent) continue;
        }
        list.push_back(o->Name);
        ++n;
    }
    return n;
}

TVobeObject* TVobeBaseList::GetObject(int32_t index) {
    // Out-of-range indexes give null instead of failing.
    if (index < 0 || index >= GetObjectCount()) return nullptr;
    return Objects[static_cast<size_t>(index)];
}

void TVobeBaseList::AddObject(TVobeObject* o) {
    if (IndexOfObject(o) < 0) Objects.push_back(o);
}

void TVobeBaseList::RemoveObject(TVobeObject* o) {
    auto it = std::find(Objects.begin(), Objects.end(), o);
    if (it != Objects.end()) Objects.erase(it);
}

bool TVobeBaseList::IsDeleted(const TVobeObject* o) {
    return std::find(PendingDelete.begin(), PendingDelete.end(), o) != PendingDelete.end();
}

// Null pointers and objects outside Objects, the bases included, are ignored. The name is cleared
// at once so name lookups stop finding the object, while it stays in Objects until Update frees
// it.
void TVobeBaseList::MarkDeleted(TVobeObject* o) {
    if (!o || IndexOfObject(o) < 0) return;
    if (!IsDeleted(o)) PendingDelete.push_back(o);
    o->Name.clear();
}

void TVobeBaseList::FreeObject(TVobeObject* o) {
    // Invalidate runs while the control is still attached, so the area it covered is marked dirty
    // in the right place.
    if (auto* c = dynamic_cast<TVobeControl*>(o); c && c->Parent) {
        c->Invalidate(); // what it showed is drawn again without it
        c->Parent->RemoveChild(c);
        c->Parent = nullptr;
    }
    // RemoveObject is harmless if ObjectFreed, run during the delete, removes the object again.
    RemoveObject(o);
    delete o;
}

void TVobeBaseList::ObjectFreed(TVobeObject* o) {
    RemoveObject(o);
    auto it = std::find(PendingDelete.begin(), PendingDelete.end(), o);
    if (it != PendingDelete.end()) PendingDelete.erase(it);
    Events.ForgetSender(o);
    RightClickList.Remove(o);
    // Losing the focused control requests a refocus, which the next ProcessInput performs.
    if (Focused == o) {
        Focused = nullptr;
        RefocusRequested = true;
    }
    for (TVobeBase* b : {Base0, Base1})
        if (b && b->Hover == o) b->Hover = nullptr;
}

void TVobeBaseList::SetFocus(TVobeControl* c) {
    if (c == Focused) return;
    TVobeControl* old = Focused;
    // The outgoing control gets focus-out only if it is still listed, not marked deleted (its name
    // would be empty) and not suspended.
    if (old && IndexOfObject(old) >= 0 && !old->Name.empty() && !old->IsSuspended())
        old->PostEvent(PR_ONFOCUSOUT, old->GetOnFocusOut());
    Focused = c;
    if (c && !c->IsSuspended()) c->PostEvent(PR_ONFOCUSIN, c->GetOnFocusIn());
    // The request is cleared even when c is null, so a failed refocus is not retried every frame.
    RefocusRequested = false;
    if (c) c->FocusEnter();
}

ITextEntry* TVobeBaseList::TextEntry() {
    auto* e = dynamic_cast<ITextEntry*>(Focused);
    return e && e->TakesEntry() ? e : nullptr;
}

// ---- input ---------------------------------------------------------------------------------------

void TVobeBaseList::ProcessInput() {
    // The refocus runs before the mouse, so a click in this frame can still move the focus.
    if (RefocusRequested) SetFocus(FrontBase()->FindFocusable());
    Pressed = PressLatch;
    PressLatch.fill(0);
    // Repeated is copied before the loop below updates RepeatNow. A repeat step fired in this call
    // therefore shows in Repeated, and its event fires, only on the next call.
    Repeated = RepeatNow;
    FrontBase()->ProcessMouse();
    // The order is down, then repeat, then up. Each call checks Focused again.
    if (Focused && Focused->GetHandleKey()) {
        // A handler call never frees the control; ObjectFreed would clear Focused if it did.
        if (KeyDownEvent && Focused) Focused->KeyDown();
        if (KeyRepeatEvent && Focused) Focused->KeyRepeat();
        if (KeyUpEvent && Focused) Focused->KeyUp();
    }
    KeyDownEvent = KeyUpEvent = KeyRepeatEvent = false;
    // Example with 16 ms frames: the countdown starts at 300, and after 19 frames it is -4, so a
    // step fires and it becomes 46. The next step comes three frames later, at 46-48=-2.
    for (int32_t k = 0; k < KeyCount; ++k) {
        if (!KeyDown[static_cast<size_t>(k)]) {
            RepeatNow[static_cast<size_t>(k)] = 0; // a tap's step has been seen
            continue;
        }
        int32_t& left = RepeatCountdown[static_cast<size_t>(k)];
        // A huge frame delta must not run the count beyond the 32-bit range.
        left = static_cast<int32_t>(std::max<int64_t>(int64_t{left} - FrameDelta, INT32_MIN / 2));
        const bool fire = left <= 0;
        RepeatNow[static_cast<size_t>(k)] = fire;
        if (fire) {
            left += KeyRepeatInterval;
            KeyRepeatEvent = true;
        }
    }
}

void TVobeBaseList::SetKeyState(int32_t vk, bool down) {
    // Out-of-range keys are ignored, and a second down message for a held key changes nothing, so
    // it neither restarts the countdown nor raises events.
    if (!InKeyRange(vk)) return;
    const auto k = static_cast<size_t>(vk);
    if (static_cast<bool>(KeyDown[k]) == down) return;
    KeyDown[k] = down;
    // A key pressed and released between two frames keeps its step until the next frame has seen it,
    // as the press latch keeps the press: a quick tap is never lost.
    if (down || !PressLatch[k]) RepeatNow[k] = down;
    if (down) {
        // The press itself counts as a repeat step; the first automatic step follows after
        // KeyRepeatDelay.
        RepeatCountdown[k] = KeyRepeatDelay;
        KeyDownEvent = true;
        KeyRepeatEvent = true;
    } else {
        KeyUpEvent = true;
    }
}

void TVobeBaseList::SetKeyPressed(int32_t vk) {
    if (InKeyRange(vk)) PressLatch[static_cast<size_t>(vk)] = 1;
}

void TVobeBaseList::ReleaseInput() {
    // Pressed and Repeated keep this frame's values until the next ProcessInput.
    KeyDown.fill(0);
    PressLatch.fill(0);
    RepeatNow.fill(0);
    RepeatCountdown.fill(0);
    KeyDownEvent = KeyUpEvent = KeyRepeatEvent = false;
}

void TVobeBaseList::PanelMouseDown(TMouseButton button) {
    // Both flags are assigned, so a left press clears RightHeld. Only the front base latches the
    // click.
    const bool left = button == mbLeft, right = button == mbRight;
    for (TVobeBase* b : {Base0, Base1}) {
        b->LeftHeld = left;
        b->RightHeld = right;
    }
    FrontBase()->LeftClickLatch = left;
    FrontBase()->RightClickLatch = right;
}

void TVobeBaseList::PanelMouseUp() {
    for (TVobeBase* b : {Base0, Base1}) b->LeftHeld = b->RightHeld = 0;
}

void TVobeBaseList::PanelMouseMove(int32_t x, int32_t y) {
    // Both bases track the pointer, so a base already has the right position when it becomes the
    // front.
    for (TVobeBase* b : {Base0, Base1}) b->UpdateMousePos(TPoint{x, y});
}

void TVobeBaseList::PanelMouseWheel(bool down) {
    if (down)
        FrontBase()->WheelDownLatch = 1;
    else
        FrontBase()->WheelUpLatch = 1;
}

// ---- frame steps ---------------------------------------------------------------------------------

void TVobeBaseList::Draw() {
    // PresentRect is reset each frame and stays empty without a transition. The wipe steps after
    // both bases are drawn, so it blends this frame's pictures.
    PresentRect = TRect{};
    if (Base0) Base0->Draw();
    if (Base1) Base1->Draw();
    if (Wipe) {
        Wipe->Step();
        PresentRect = Wipe->ChangedRect();
    }
}

bool TVobeBaseList::Update() {
    if (Base0) Base0->Update();
    if (Base1) Base1->Update();
    // UpdateIndex does not advance after FreeObject because the erase moves the next object into
    // the same slot.
    UpdateIndex = 0;
    while (UpdateIndex < static_cast<int32_t>(Objects.size())) {
        TVobeObject* o = Objects[static_cast<size_t>(UpdateIndex)];
        const bool inCabinet = o->InCabinet();
        // Idle events go to every object outside the cabinet that is not suspended, paused and
        // marked objects included.
        if (!inCabinet && !o->IsSuspended()) o->PostEvent(PR_ONIDLE, o->GetOnIdle());
        // An object's Update returning true asks to be freed now; paused, marked and cabinet
        // objects are never freed here.
        if (o->GetPaused() || IsDeleted(o) || inCabinet || !o->Update())
            ++UpdateIndex;
        else
            FreeObject(o);
    }
    // The front is taken again after each free, since ObjectFreed also erases entries from this
    // list.
    while (!PendingDelete.empty()) {
        TVobeObject* o = PendingDelete.front();
        PendingDelete.erase(PendingDelete.begin());
        if (IndexOfObject(o) >= 0) FreeObject(o);
    }
    return false;
}

void TVobeBaseList::Reset() {
    // The size is set to 8 before SetWidth and SetHeight so their early return does not skip
    // rebuilding the surfaces. The new bases are plain, even in a cinema's scene.
    const int32_t w = Width, h = Height;
    FreeAll();
    RefocusRequested = false;
    // Every surface is rebuilt from the small size up; the bases are plain ones in every scene.
    Width = Height = 8;
    CreateBases(false);
    SetWidth(w);
    SetHeight(h);
    // For the display scene, the bases start at the real cursor position rather than 0,0.
    if (BasePanel && IsDisplayScene()) {
        const TPoint p = BasePanel->GetCursorPos();
        for (TVobeBase* b : {Base0, Base1}) {
            b->MouseX = p.X;
            b->MouseY = p.Y;
        }
    }
}

void TVobeBaseList::SetWidth(int32_t v) {
    // The scene's picture and both bases follow the new width.
    if (v == Width) return;
    Width = v;
    RebuildSurface();
    if (Base0) Base0->SetWidth(v);
    if (Base1) Base1->SetWidth(v);
}

void TVobeBaseList::SetHeight(int32_t v) {
    if (v == Height) return;
    Height = v;
    RebuildSurface();
    if (Base0) Base0->SetHeight(v);
    if (Base1) Base1->SetHeight(v);
}

// ---- transitions and switches --------------------------------------------------------------------

TSceneWipe* TVobeBaseList::StartWipe(int32_t front, uint8_t kind, bool reverse, bool restart, int32_t elapsed,
                                     int32_t duration) {
    // Current changes even when no transition starts or ends, so the call can also swap the bases
    // instantly.
    Current = front != 0 ? 1 : 0;
    TSceneWipe* created = nullptr;
    // Example: if a wipe is running and restart is false, only Current, WipeKind and elapsed
    // change, and the call returns null.
    if (restart || (kind != 0 && !Wipe)) {
        ++WipeSerial;
        Wipe.reset();
        Base0->AddDirtyRect(Base0->GetScreenRect());
        Base1->AddDirtyRect(Base1->GetScreenRect());
        if (kind != 0) {
            TVobeBase* fb = FrontBase();
            TCustomDIBX* target = GetSurface();
            // The front base drew straight into the display: its own picture must hold what it shows.
            if (fb->Surface && target && fb->GetSurface() != fb->Surface.get()) {
                fb->Surface->ClipRect = TRect{};
                fb->Surface->Draw(0, 0, false, false, false, target->BoundsRect(), target);
            }
            // CreateWipe is called only with all three surfaces present, and it may still return
            // null.
            if (target && fb->Surface && BackBase()->Surface)
                Wipe =
                    FServices.Wipes->CreateWipe(kind, target, fb->Surface.get(), BackBase()->Surface.get());
            if (Wipe) {
                Wipe->SetDuration(duration);
                Wipe->SetReverse(reverse);
                created = Wipe.get();
            }
            // BackBase is already the base now behind. Focus on it, or no focus at all, is dropped
            // and requested again.
            if (!Focused || Focused->GetBase() == BackBase()) {
                Focused = nullptr;
                RequestRefocus();
            }
        }
    }
    WipeKind = kind;
    // elapsed is applied even to a transition left running by this call.
    if (Wipe) Wipe->SetElapsed(elapsed);
    return created;
}

bool TVobeBaseList::GetDither() {
    return FServices.Pictures->GetDither();
}

void TVobeBaseList::SetDither(bool flag) {
    if (flag == GetDither()) return;
    FServices.Pictures->SetDither(flag);
    // Pictures render differently with dither changed, so both bases are redrawn whole.
    Base0->AddDirtyRect(Base0->GetScreenRect());
    Base1->AddDirtyRect(Base1->GetScreenRect());
}

void TVobeBaseList::SetSoundOn(bool flag) {
    if (flag == SoundOn) return;
    SoundOn = flag;
    FServices.Media->SetSoundOn(flag);
}

// ---- surfaces ------------------------------------------------------------------------------------

TCustomDIBX* TVobeBaseList::GetSurface() {
    // Without a panel the display scene has no surface.
    if (IsDisplayScene()) return BasePanel ? BasePanel->GetDisplaySurface() : nullptr;
    return Surface.get();
}

TCustomDIBX* TVobeBaseList::BaseSurface(TVobeBase* base) {
    // During a transition the front base draws into its own picture, which the wipe reads;
    // otherwise the display scene's front base draws straight to the display.
    if (IsDisplayScene() && base == FrontBase() && !Wipe)
        if (TCustomDIBX* display = GetSurface()) return display;
    return base->Surface.get();
}

void TVobeBaseList::ReleaseSurfaces() {
    Surface.reset();
    Base0->ReleaseSurfaces();
    Base1->ReleaseSurfaces();
    for (TVobeObject* o : Objects) o->ReleaseSurfaces();
    // Only the display scene releases the picture service's pictures.
    if (IsDisplayScene()) FServices.Pictures->ReleasePictures();
    Wipe.reset();
}

void TVobeBaseList::RestoreSurfaces() {
    RebuildSurface();
    // Pictures come back before the objects restore theirs, and the bases are marked dirty last
    // because their rebuilt surfaces are blank.
    if (IsDisplayScene()) FServices.Pictures->RestorePictures();
    Base0->RestoreSurfaces();
    Base1->RestoreSurfaces();
    for (TVobeObject* o : Objects) o->RestoreSurfaces();
    Base0->DirtyAll();
    Base1->DirtyAll();
}

// ---- TVobeBaseListCinema -------------------------------------------------------------------------

TVobeBaseListCinema::TVobeBaseListCinema(TVobeControl* cinema)
    : TVobeBaseList(nullptr, true), Cinema(cinema) {
    // The cinema's transitions and pictures are those of the scene it stands in.
    if (cinema && cinema->Owner) FServices = cinema->Owner->Services();
}

void TVobeBaseList::SetColor(int32_t v) {
    // The colour belongs to the bases; the scene stores none.
    if (Base0) Base0->SetColor(v);
    if (Base1) Base1->SetColor(v);
}

void TVobeBaseList::SaveToStream(TStream& s) {
    WriteInt32(s, Width);
    WriteInt32(s, Height);
    WriteInt32(s, Current);
    Base0->SaveToStream(s);
    Base1->SaveToStream(s);
    // Controls, marked objects, objects with ctNone and reserved names are left out. The count is
    // written after filtering so it matches the records that follow.
    std::vector<TVobeObject*> saved;
    for (TVobeObject* o : Objects) {
        if (dynamic_cast<TVobeControl*>(o) || IsDeleted(o)) continue;
        if (o->GetCompoType() == ctNone || IsReservedName(o->Name)) continue;
        saved.push_back(o);
    }
    WriteInt32(s, static_cast<int32_t>(saved.size()));
    for (TVobeObject* o : saved) {
        WriteByte(s, o->GetCompoType());
        o->SaveToStream(s);
    }
    Events.SaveToStream(s);
    WriteStr(s, Focused ? Focused->Name : std::string());
}

void TVobeBaseList::LoadFromStream(TStream& s, int32_t version) {
    // Reset frees every object and leaves Focused null before anything is read.
    Reset();
    const int32_t w = ReadInt32(s);
    const int32_t h = ReadInt32(s);
    // Sizes outside 0 to MaxSceneSize raise an error before any surface is built.
    if (w < 0 || h < 0 || w > MaxSceneSize || h > MaxSceneSize)
        RaiseObjectStreamError("scene size " + std::to_string(w) + "x" + std::to_string(h));
    SetWidth(w);
    SetHeight(h);
    const int32_t current = ReadInt32(s);
    if (current != 0 && current != 1) RaiseObjectStreamError("base index " + std::to_string(current));
    Current = current;
    for (TVobeBase* b : {Base0, Base1}) {
        // Each base's size is forced to the scene's size, and the base is redrawn whole whatever
        // its record said.
        b->LoadFromStream(s, version);
        // The bases keep the names the player gives them, whatever the record says.
        b->Name = b == Base0 ? Base0Name() : Base1Name();
        b->Width = Width;
        b->Height = Height;
        b->DirtyAll();
    }
    const int32_t n = ReadRecordCount(s, 9, "component count");
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t code = ReadByte(s);
        // An unknown type code raises an error, which stops the load.
        TVobeObject* o = CreateVobeObject(code, this);
        if (!o) RaiseObjectStreamError("unknown type code " + std::to_string(code));
        o->LoadFromStream(s, version);
    }
    Events.LoadFromStream(s, version);
    // Only records newer than version 118 carry the focus. It is set directly without posting
    // focus events; an unknown name leaves the focus null.
    if (version > 118) {
        const std::string focused = ReadStr(s);
        if (!focused.empty())
            if (TVobeControl* c = FindControl(focused)) Focused = c;
    }
}

} // namespace vobe

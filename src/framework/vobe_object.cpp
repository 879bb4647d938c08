/*
 * Implements the scene's object tree. TVobeObject gives each object a name, priority, tag and
 * serial, plus neutral defaults for properties and events. TVobeControl adds placement, a parent
 * and sorted children, visibility, focus, mouse and key events, a motion, drawing and dirty
 * rectangles. Objects join their owning scene in Created, and a name clash either renames or
 * deletes the older object. Saving writes a control's fields and then its savable children by type
 * code. Loading reads them back according to the version and recreates children through the
 * factory, checking nesting depth and record counts against damaged data.
 */
#include "framework/vobe_object.h"

#include <algorithm>
#include <cmath>

#include "archive/stream.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_cabinet.h"
#include "framework/vobe_factory.h"
#include "framework/vobe_motion.h"
#include "graphics/dibx.h"
#include "platform/cp932.h"

namespace vobe {

namespace {

// Deepest nesting of controls a save may hold; deeper trees are damaged data, not games.
constexpr int32_t MaxTreeDepth = 200;
// Current nesting of LoadChildren; the guard there lowers it again even when a load throws.
int32_t LoadDepth = 0;

// StrToInt of a name suffix: an optional sign and decimal digits within the 32-bit range.
bool ParseSuffix(const std::string& s, int64_t& v) {
    // An empty string, a lone sign or any non-digit fails. The running value may reach 2^31, so
    // "-2147483648" passes while "2147483648" fails the final range test.
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size()) return false;
    int64_t n = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        n = n * 10 + (s[i] - '0');
        if (n > 0x80000000LL) return false;
    }
    v = neg ? -n : n;
    return v >= INT32_MIN && v <= INT32_MAX;
}

// The name an older object takes when a new control claims its name: a trailing "_N" (N > 1) counts
// on from N, anything else gets "_2", "_3", ...; the first name no object of the scene carries.
std::string RenamedName(TVobeBaseList* scene, const std::string& old) {
    // Examples: "btn_3" with "btn_4" taken yields "btn_5", since "btn_3" itself is still held by
    // the old object; "btn_1" yields "btn_1_2", because N must exceed 1.
    std::string base = old;
    int64_t start = 2;
    // The last "_" from the second byte on, never a trail byte of a double-byte character (0x5F can
    // be one). An earlier "_" cannot carry a number, since the later one would be part of it.
    size_t underscore = std::string::npos;
    for (size_t i = 0; i < old.size(); ++i) {
        // Skipping the trail byte keeps a 0x5F inside a double-byte character from being read as
        // an underscore.
        if (IsDBCSLeadByte(static_cast<unsigned char>(old[i])) && i + 1 < old.size()) {
            ++i;
            continue;
        }
        if (old[i] == '_' && i >= 1) underscore = i;
    }
    int64_t n;
    if (underscore != std::string::npos && ParseSuffix(old.substr(underscore + 1), n) && n > 1) {
        base = old.substr(0, underscore);
        start = n;
    }
    // Stops at the first candidate that FindNamed does not find.
    for (int64_t k = start;; ++k) {
        std::string candidate = base + "_" + std::to_string(k);
        if (!scene->FindNamed(candidate)) return candidate;
    }
}

} // namespace

TRect ScreenBounds(int64_t left, int64_t top, int64_t width, int64_t height) {
    // Edges are summed in 64 bits and clamped, so a far-off rectangle sticks at the int32 limits
    // instead of wrapping.
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return TRect{clamp(left), clamp(top), clamp(left + width), clamp(top + height)};
}

int64_t ParentPictureScale(int32_t picture, int32_t parentSize) {
    // The picture's size per parent pixel in 16.16 fixed point: a 200-pixel picture in a 100-pixel
    // parent gives 131072. The value is truncated and kept at least 1, since PlaceOnParentPicture
    // divides by it.
    const long double ratio = static_cast<long double>(picture) / parentSize * 65536.0L;
    const int64_t scale = ratio >= 9.0e18L ? INT64_MAX : static_cast<int64_t>(std::trunc(ratio));
    return std::max<int64_t>(1, scale);
}

[[noreturn]] void RaiseObjectStreamError(const std::string& what) {
    throw EVobeError(SJ("セーブデータのコンポーネントが壊れています: ") + what);
}

int32_t ReadRecordCount(TStream& s, int32_t minBytes, const char* what) {
    int32_t n = ReadInt32(s);
    // A negative count is rejected, and so is one whose records cannot fit in the bytes left. With
    // 90 bytes left at 9 bytes per record, 11 is refused. Dividing instead of multiplying avoids
    // overflow.
    if (n < 0 || (minBytes > 0 && n > s.Remaining() / minBytes))
        RaiseObjectStreamError(std::string(what) + " " + std::to_string(n));
    return n;
}

bool ChildLess(const TVobeObject* a, const TVobeObject* b) {
    // Reserved names come first and ordinary names next. A name of exactly two ReservedNameMark
    // bytes comes last, and such names all compare equal, so the stable sort keeps their order.
    auto group = [](const TVobeObject* o) {
        if (o->Name.size() == 2 && o->Name[0] == ReservedNameMark && o->Name[1] == ReservedNameMark) return 2;
        return IsReservedName(o->Name) ? 0 : 1;
    };
    int ga = group(a), gb = group(b);
    if (ga != gb) return ga < gb;
    if (ga == 2) return false;
    // Effective priority is Priority plus MotionPriority, summed in 64 bits; equal priorities fall
    // back to the name.
    int64_t pa = int64_t{a->Priority} + a->MotionPriority;
    int64_t pb = int64_t{b->Priority} + b->MotionPriority;
    if (pa != pb) return pa < pb;
    return a->Name < b->Name; // byte-wise: std::string compares as unsigned char
}

// ---- TVobeObject ---------------------------------------------------------------------------------

namespace {
uint64_t NextSerial = 0; // objects are made on the game thread only
} // namespace

// The pre-increment starts serials at 1.
TVobeObject::TVobeObject(TVobeBaseList* owner) : Owner(owner), Serial(++NextSerial) {}

TVobeObject::~TVobeObject() {
    // Skipped when the object is its own owner.
    if (Owner && Owner != this) Owner->ObjectFreed(this);
}

void TVobeObject::Created() {
    if (!Owner) return;
    // The default name is drawn from the owner before the object joins the owner's list.
    if (NeedsDefaultName()) Name = Owner->UniqueName("object");
    Owner->AddObject(this);
}

void TVobeObject::SetName(const std::string& name) {
    // Setting the current name does nothing. When another object of the scene holds the name, a
    // control renames that object through RenamedName, while any other object marks it deleted.
    if (name == Name) return;
    // An empty name is the mark of a deleted object; it claims nothing.
    if (Owner && !name.empty()) {
        if (TVobeObject* other = Owner->FindNamed(name, this)) {
            if (IsControl())
                other->Name = RenamedName(Owner, other->Name);
            else
                Owner->MarkDeleted(other);
        }
    }
    Name = name;
}

void TVobeObject::SetPriority(int32_t value) {
    if (value == Priority) return;
    Priority = value;
    // A new priority drops the motion's priority offset.
    MotionPriority = 0;
}

void TVobeObject::SetTag(const std::string& value) {
    Tag = value;
}
std::string TVobeObject::GetParentName() {
    return std::string();
}
void TVobeObject::SetParentName(const std::string&) {}
std::string TVobeObject::GetBorderSource(int32_t) {
    return std::string();
}
void TVobeObject::SetBorderSource(int32_t, const std::string&) {}
int32_t TVobeObject::GetBorderHAlign(int32_t) {
    return 0;
}
void TVobeObject::SetBorderHAlign(int32_t, int32_t) {}
int32_t TVobeObject::GetBorderVAlign(int32_t) {
    return 0;
}
void TVobeObject::SetBorderVAlign(int32_t, int32_t) {}
long double TVobeObject::GetParam(int32_t) {
    return 0;
}
void TVobeObject::SetParam(int32_t, long double) {}
TPoint TVobeObject::GetCaretPoint() {
    return TPoint{};
}

// Each property listed by VOBE_PROPERTY_ACCESSORS gets a base getter that returns its default; a
// writable one also gets a setter that ignores its value.
#define VOBE_DEFINE_RW(id, T, Acc, Def)                                                                      \
    TProp##T TVobeObject::Get##Acc() {                                                                       \
        return Def;                                                                                          \
    }                                                                                                        \
    void TVobeObject::Set##Acc(TPropArg##T) {}
#define VOBE_DEFINE_RO(id, T, Acc, Def)                                                                      \
    TProp##T TVobeObject::Get##Acc() {                                                                       \
        return Def;                                                                                          \
    }
VOBE_PROPERTY_ACCESSORS(VOBE_DEFINE_RW, VOBE_DEFINE_RO)
#undef VOBE_DEFINE_RW
#undef VOBE_DEFINE_RO

bool TVobeObject::GetItemCheck(int32_t) {
    return false;
}
void TVobeObject::SetItemCheck(int32_t, bool) {}
bool TVobeObject::GetItemEnabled(int32_t) {
    return true;
}
void TVobeObject::SetItemEnabled(int32_t, bool) {}
bool TVobeObject::GetItemVisible(int32_t) {
    return true;
}
void TVobeObject::SetItemVisible(int32_t, bool) {}
int32_t TVobeObject::GetPlayState() {
    return 2;
}
void TVobeObject::SetPlayState(int32_t) {}

TCustomDIBX* TVobeObject::GetSurface() {
    return nullptr;
}
uint8_t TVobeObject::GetCompoType() {
    return ctNone;
}
TVobeObject* TVobeObject::GetObject(int32_t) {
    return nullptr;
}
int32_t TVobeObject::GetObjectCount() {
    return 0;
}
TVobeObject* TVobeObject::GetChild(int32_t) {
    return nullptr;
}
int32_t TVobeObject::GetChildCount() {
    return 0;
}
TVobeBase* TVobeObject::GetBase() {
    return nullptr;
}
bool TVobeObject::GetMarked() {
    return false;
}
void TVobeObject::SetMarked(bool) {}
TRect TVobeObject::GetScreenRect() {
    // Built from the virtual position and size, so a subclass that places itself gets a matching
    // rectangle.
    return ScreenBounds(GetScreenLeft(), GetScreenTop(), GetWidth(), GetHeight());
}
bool TVobeObject::IsSuspended() {
    return false;
}
int32_t TVobeObject::GetScreenLeft() {
    return 0;
}
int32_t TVobeObject::GetScreenTop() {
    return 0;
}
int32_t TVobeObject::GetLocalLeft() {
    return 0;
}
int32_t TVobeObject::GetLocalTop() {
    return 0;
}
TRect TVobeObject::GetHitRect() {
    return TRect{};
}
void TVobeObject::SetHitRect(const TRect&) {}
TPoint TVobeObject::GetAnchorPoint() {
    return TPoint{};
}
std::string TVobeObject::GetTextAlias() {
    return GetText();
}
void TVobeObject::AppendText(const std::string& text) {
    // Goes through GetText and SetText, so an overriding SetText receives the whole new text.
    SetText(GetText() + text);
}
TCustomDIBX* TVobeObject::GetImage() {
    return nullptr;
}
void TVobeObject::SetImage(TCustomDIBX*) {}
bool TVobeObject::GetImageSize(int32_t& width, int32_t& height) {
    width = height = 0;
    return false;
}
void TVobeObject::Invalidate() {}
void TVobeObject::Draw() {}
TVobeObject* TVobeObject::HitTest(TPoint, TAcceptSet) {
    return nullptr;
}
bool TVobeObject::Update() {
    return false;
}
void TVobeObject::MouseLeftDown() {}
void TVobeObject::MouseLeftUp() {}
void TVobeObject::MouseRightDown() {}
void TVobeObject::MouseRightUp() {}
void TVobeObject::MouseMove() {}
void TVobeObject::MouseOut(TVobeObject*) {}
void TVobeObject::MouseIn(TVobeObject*) {}
void TVobeObject::MouseCaptureTick() {}
void TVobeObject::ApplySelected(bool) {}
void TVobeObject::ApplyAllowAllUp(bool) {}

void TVobeObject::SaveToStream(TStream& s) {
    WriteStr(s, Name);
    WriteInt32(s, Priority);
    WriteInt32(s, MotionPriority);
    WriteStr(s, Tag);
}

void TVobeObject::LoadFromStream(TStream& s, int32_t version) {
    Name = ReadStr(s);
    Priority = ReadInt32(s);
    // Saves before version 104 carry no motion priority, and those before 120 carry no tag; such
    // fields keep their current values.
    if (version > 103) MotionPriority = ReadInt32(s);
    if (version >= 120) Tag = ReadStr(s);
}

TPoint TVobeObject::ClientToScreen(TPoint p) {
    // Summed in 64 bits, then cut to int32.
    return TPoint{static_cast<int32_t>(int64_t{p.X} + GetScreenLeft()),
                  static_cast<int32_t>(int64_t{p.Y} + GetScreenTop())};
}
TPoint TVobeObject::ScreenToClient(TPoint p) {
    return TPoint{static_cast<int32_t>(int64_t{p.X} - GetScreenLeft()),
                  static_cast<int32_t>(int64_t{p.Y} - GetScreenTop())};
}
bool TVobeObject::NeedsDefaultName() {
    return true;
}
void TVobeObject::SetMotion(const std::string&) {}
void TVobeObject::Restart() {}
void TVobeObject::RestartMotion() {}
bool TVobeObject::CancelByRightClick() {
    return false;
}
bool TVobeObject::ClipToSelf(TRect& r) {
    r = IntersectRect(r, GetScreenRect());
    return !r.IsEmpty();
}
void TVobeObject::ReleaseSurfaces() {}
void TVobeObject::RestoreSurfaces() {}
TVobeControl* TVobeObject::FindFocusable() {
    return nullptr;
}
void TVobeObject::KeyDown() {}
void TVobeObject::KeyUp() {}
void TVobeObject::KeyRepeat() {}
bool TVobeObject::IsAncestorOf(const TVobeObject*) {
    return false;
}
void TVobeObject::NotifyDirty(const TRect&) {}
bool TVobeObject::InCabinet() {
    return false;
}
std::string TVobeObject::GetCursorAlias() {
    return std::string();
}
void TVobeObject::FocusEnter() {}
void TVobeObject::CabinetEnter() {}
void TVobeObject::CabinetLeave() {}
bool TVobeObject::IsShowing() {
    return false;
}
void TVobeObject::PositionChanged() {}
void TVobeObject::PausedChanged() {}

bool TVobeObject::IsQueued(uint8_t kind) const {
    return Owner && Owner->Events.FindQueued(this, kind) >= 0;
}

bool TVobeObject::PostEvent(uint8_t kind, const std::string& handler, const std::vector<std::string>& args,
                            bool once) {
    // Nothing is posted for an empty handler or an object without a scene. With once set, an event
    // of the same kind already queued for this object blocks a second one. The result tells
    // whether the event was posted.
    if (handler.empty() || !Owner) return false;
    if (once && IsQueued(kind)) return false;
    Owner->Events.Post(this, handler, args, kind);
    return true;
}

bool TVobeObject::IsBase() const {
    return dynamic_cast<const TVobeBase*>(this) != nullptr;
}
bool TVobeObject::IsControl() const {
    return dynamic_cast<const TVobeControl*>(this) != nullptr;
}

// ---- TVobeComponent ------------------------------------------------------------------------------

void TVobeComponent::AddObject(TVobeObject*) {}
void TVobeComponent::RemoveObject(TVobeObject*) {}
bool TVobeComponent::IsDeleted(const TVobeObject*) {
    return false;
}
void TVobeComponent::MarkDeleted(TVobeObject*) {}

// ---- TVobeControl --------------------------------------------------------------------------------

TVobeControl::TVobeControl(TVobeBaseList* owner) : TVobeComponent(owner) {}

TVobeControl::~TVobeControl() {
    // Children go first, each leaving the scene's list.
    while (!Children.empty()) {
        TVobeObject* c = Children.back();
        Children.pop_back();
        // Parent is cleared first so the child's destructor skips RemoveChild on this control
        // while it is being torn down.
        if (auto* cc = dynamic_cast<TVobeControl*>(c)) cc->Parent = nullptr;
        delete c;
    }
    // The motion is destroyed while this control is still whole, because its destructor writes its
    // target's MotionX, MotionY and MotionPriority.
    Motion.reset();
    if (Parent) {
        TVobeControl* p = Parent;
        // Parent is cleared before RemoveChild, so nothing reached from there sees this control as
        // still attached.
        Parent = nullptr;
        p->RemoveChild(this);
    }
}

void TVobeControl::Created() {
    TVobeObject::Created();
    // A new control asks the scene to choose a focus when nothing holds it.
    if (Owner && !Owner->Focused) Owner->RequestRefocus();
}

std::string TVobeControl::GetParentName() {
    return Parent ? Parent->Name : std::string();
}

void TVobeControl::SetParentName(const std::string& name) {
    // A base is never reparented by name, and an unknown name leaves the parent as it is.
    if (!Owner || IsBase()) return;
    if (TVobeControl* c = Owner->FindControl(name)) SetParent(c);
}

void TVobeControl::SetParent(TVobeControl* newParent) {
    // Does nothing for the same parent, for itself, or for one of its own descendants, since that
    // would make a cycle.
    if (newParent == Parent || newParent == this || (newParent && IsAncestorOf(newParent))) return;
    Invalidate();
    if (TVobeControl* old = Parent) {
        old->RemoveChild(this);
        Parent = nullptr;
        // Only a direct cabinet parent triggers CabinetLeave here, and CabinetEnter below.
        if (dynamic_cast<TVobeCabinet*>(old)) CabinetLeave();
    }
    Parent = newParent;
    if (newParent) {
        newParent->AddChild(this);
        if (dynamic_cast<TVobeCabinet*>(newParent)) CabinetEnter();
    }
    Invalidate();
    if (!Owner) return;
    TVobeBase* base = GetBase();
    // If focus was inside this subtree and it now sits on the back base, focus is dropped and
    // chosen again. If nothing has focus and it arrived on the front base, a focus is requested.
    if (HoldsFocus() && base && base == Owner->BackBase()) {
        Owner->SetFocus(nullptr);
        Owner->RequestRefocus();
    } else if (!Owner->Focused && base && base == Owner->FrontBase()) {
        Owner->RequestRefocus();
    }
}

bool TVobeControl::SetInvalidating(int32_t& field, int32_t v) {
    // Both the old and the new area are invalidated. The result tells whether the value changed,
    // so the clip setters call ClipChanged only on a real change.
    if (field == v) return false;
    Invalidate();
    field = v;
    Invalidate();
    return true;
}

void TVobeControl::SetLeft(int32_t v) {
    if (v != Left) {
        Invalidate();
        Left = v;
        // With a motion the film keeps placing the control (an offset film follows the new place at
        // its next step); dropping MotionX would throw it to its parent's origin.
        if (!GetMotion()) MotionX = 0;
        Invalidate();
    }
    // Runs even when the value is unchanged.
    PositionChanged();
}

void TVobeControl::SetTop(int32_t v) {
    if (v != Top) {
        Invalidate();
        Top = v;
        if (!GetMotion()) MotionY = 0;
        Invalidate();
    }
    PositionChanged();
}

void TVobeControl::SetOffsetX(int32_t v) {
    SetInvalidating(OffsetX, v);
    PositionChanged();
}

void TVobeControl::SetOffsetY(int32_t v) {
    SetInvalidating(OffsetY, v);
    PositionChanged();
}

void TVobeControl::SetWidth(int32_t v) {
    SetInvalidating(Width, v);
}
void TVobeControl::SetHeight(int32_t v) {
    SetInvalidating(Height, v);
}
void TVobeControl::SetColor(int32_t v) {
    SetInvalidating(Color, v);
}
void TVobeControl::SetPlusX(int32_t v) {
    SetInvalidating(PlusX, v);
}
void TVobeControl::SetPlusY(int32_t v) {
    SetInvalidating(PlusY, v);
}

void TVobeControl::SetPosZoomed(bool v) {
    if (v == PosZoomed) return;
    Invalidate();
    PosZoomed = v;
    Invalidate();
}

void TVobeControl::SetClipLeft(int32_t v) {
    if (SetInvalidating(ClipLeft, v)) ClipChanged();
}
void TVobeControl::SetClipTop(int32_t v) {
    if (SetInvalidating(ClipTop, v)) ClipChanged();
}
void TVobeControl::SetClipWidth(int32_t v) {
    if (SetInvalidating(ClipWidth, v)) ClipChanged();
}
void TVobeControl::SetClipHeight(int32_t v) {
    if (SetInvalidating(ClipHeight, v)) ClipChanged();
}

bool TVobeControl::GetVisible() {
    // Needs an unbroken chain of visible parents; a control without a parent reports false here.
    return Visible && Parent && Parent->GetVisible();
}

void TVobeControl::SetVisible(bool v) {
    if (v == Visible) return;
    // Hiding invalidates before the flag drops and showing invalidates after it rises, because
    // Invalidate ignores invisible controls.
    if (!v) {
        Invalidate();
        Visible = false;
        FocusAfterHide();
    } else {
        Visible = true;
        Invalidate();
        FocusAfterShow();
    }
}

bool TVobeControl::HoldsFocus() {
    if (!Owner || !Owner->Focused) return false;
    // True when the focused object is this control or lies anywhere below it.
    return Owner->Focused == this || IsAncestorOf(Owner->Focused);
}

void TVobeControl::FocusAfterHide() {
    if (!HoldsFocus()) return;
    Owner->SetFocus(nullptr);
    Owner->RequestRefocus();
}

void TVobeControl::FocusAfterShow() {
    if (Owner && !Owner->Focused) Owner->RequestRefocus();
}

void TVobeControl::PausedChanged() {
    // For focus, pausing acts like hiding and unpausing acts like showing.
    if (GetPaused())
        FocusAfterHide();
    else
        FocusAfterShow();
}

bool TVobeControl::GetPlaying() {
    return Motion && !Motion->IsFinished() && !AniPaused;
}

void TVobeControl::SetHandleKey(bool v) {
    if (v == HandleKey) return;
    HandleKey = v;
    if (!Owner) return;
    // Gaining key handling requests a focus when none is held; losing it while focused requests a
    // new one.
    if ((v && !Owner->Focused) || (!v && Owner->Focused == this)) Owner->RequestRefocus();
}

void TVobeControl::SetPriority(int32_t value) {
    if (value == Priority) return;
    Priority = value;
    MotionPriority = 0;
    // The parent re-sorts because ChildLess orders siblings by priority.
    if (Parent) Parent->SortChildren();
    Invalidate();
}

void TVobeControl::SetMarked(bool value) {
    if (value == Marked) return;
    Invalidate();
    Marked = value;
    Invalidate();
}

TCustomDIBX* TVobeControl::GetSurface() {
    // Controls draw on the surface they inherit up the parent chain.
    return Parent ? Parent->GetSurface() : nullptr;
}

TVobeObject* TVobeControl::GetChild(int32_t index) {
    if (index < 0 || index >= GetChildCount()) return nullptr;
    return Children[static_cast<size_t>(index)];
}

TVobeBase* TVobeControl::GetBase() {
    return Parent ? Parent->GetBase() : nullptr;
}

bool TVobeControl::PlaceOnParentPicture(bool vertical, int32_t& result) {
    // Applies only to zoomed placement on a non-base parent without a motion. Both parent and
    // control must report picture sizes and share the zoom on this axis.
    if (!PosZoomed || !Parent || Parent->IsBase() || Motion) return false;
    int32_t ppw, pph, ow, oh;
    if (!Parent->GetImageSize(ppw, pph) || !GetImageSize(ow, oh)) return false;
    if ((vertical ? GetZoomY() : GetZoomX()) != (vertical ? Parent->GetZoomY() : Parent->GetZoomX()))
        return false;
    const int32_t parentSize = vertical ? Parent->Height : Parent->Width;
    // A parent without extent gives no scale; the ordinary placement applies.
    if (parentSize <= 0) return false;
    const int32_t pic = vertical ? pph : ppw;
    const int32_t own = vertical ? oh : ow;
    const int32_t pos = vertical ? Top : Left;
    const int32_t off = vertical ? OffsetY : OffsetX;
    const bool flip = vertical ? GetFlipV() : GetFlipH();
    const int64_t scale = ParentPictureScale(pic, parentSize);
    // Example: picture 200 in parent 100 gives scale 131072. Left 51 with no offset gives n =
    // 3342336 and e = 25 with remainder 65536; that exceeds 0x7FFF, so e becomes 26. When flipped,
    // the position is counted from the picture's far edge.
    const int64_t n = flip ? (int64_t{pic} + off - pos - own) * 65536 : (int64_t{pos} - off) * 65536;
    int64_t e = n / scale;
    if (n % scale > 0x7FFF) ++e;
    result = static_cast<int32_t>(e + (vertical ? PlusY : PlusX));
    return true;
}

int32_t TVobeControl::PlaceX(bool withParent) {
    int32_t r;
    if (PlaceOnParentPicture(false, r)) {
        if (withParent) r += Parent->GetScreenLeft() - Parent->GetScrollX();
        return r;
    }
    const int32_t zoom = GetZoomX();
    // Zoom 256 leaves the offset as it is. Example: zoom 512, OffsetX 10 and Left 100, with no
    // motion and no PosZoomed, give off = 20 and v = 80 + PlusX. Flipped, the offset is measured
    // from the right edge.
    const int64_t off = zoom != 256 ? int64_t{zoom} * OffsetX / 256 : OffsetX;
    const int64_t b = GetFlipH() ? Width - off - 1 : off;
    const int64_t c = Motion ? MotionX : PosZoomed ? int64_t{zoom} * Left / 256 : Left;
    int64_t v = c - b + PlusX;
    // Adding the parent's screen position minus its scroll turns the local place into a screen
    // place.
    if (withParent && Parent) v += int64_t{Parent->GetScreenLeft()} - Parent->GetScrollX();
    return static_cast<int32_t>(v);
}

int32_t TVobeControl::PlaceY(bool withParent) {
    int32_t r;
    if (PlaceOnParentPicture(true, r)) {
        if (withParent) r += Parent->GetScreenTop() - Parent->GetScrollY();
        return r;
    }
    const int32_t zoom = GetZoomY();
    const int64_t off = zoom != 256 ? int64_t{zoom} * OffsetY / 256 : OffsetY;
    const int64_t b = GetFlipV() ? Height - off - 1 : off;
    const int64_t c = Motion ? MotionY : PosZoomed ? int64_t{zoom} * Top / 256 : Top;
    int64_t v = c - b + PlusY;
    if (withParent && Parent) v += int64_t{Parent->GetScreenTop()} - Parent->GetScrollY();
    return static_cast<int32_t>(v);
}

int32_t TVobeControl::GetScreenLeft() {
    return PlaceX(true);
}
int32_t TVobeControl::GetScreenTop() {
    return PlaceY(true);
}
int32_t TVobeControl::GetLocalLeft() {
    return PlaceX(false);
}
int32_t TVobeControl::GetLocalTop() {
    return PlaceY(false);
}

TRect TVobeControl::GetScreenRect() {
    // Uses Width and Height as stored, unscaled by zoom.
    return ScreenBounds(GetScreenLeft(), GetScreenTop(), Width, Height);
}

TPoint TVobeControl::GetAnchorPoint() {
    // The same base position as PlaceX and PlaceY, but without offset, flip or parent-picture
    // placement.
    int64_t x = Motion ? MotionX : PosZoomed ? int64_t{GetZoomX()} * Left / 256 : Left;
    int64_t y = Motion ? MotionY : PosZoomed ? int64_t{GetZoomY()} * Top / 256 : Top;
    x += PlusX;
    y += PlusY;
    if (Parent) {
        x += int64_t{Parent->GetScreenLeft()} - Parent->GetScrollX();
        y += int64_t{Parent->GetScreenTop()} - Parent->GetScrollY();
    }
    return TPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

TPoint TVobeControl::ClientToScreen(TPoint p) {
    return TVobeObject::ClientToScreen(p);
}
TPoint TVobeControl::ScreenToClient(TPoint p) {
    return TVobeObject::ScreenToClient(p);
}

bool TVobeControl::GetClipRect(TRect& r) {
    // There is no clip unless both extents are at least 1; the clip is relative to the control's
    // screen position.
    if (ClipWidth < 1 || ClipHeight < 1) return false;
    r = ScreenBounds(int64_t{GetScreenLeft()} + ClipLeft, int64_t{GetScreenTop()} + ClipTop, ClipWidth,
                     ClipHeight);
    return true;
}

void TVobeControl::Invalidate() {
    // Nothing is marked for a hidden control or one not on a base. The area is cut to the parent's
    // bounds and the control's own clip, and ancestors hear of it through NotifyDirty before the
    // base records it.
    if (!GetVisible()) return;
    TVobeBase* base = GetBase();
    if (!base) return;
    TRect r = GetScreenRect();
    if (Parent && !Parent->ClipToSelf(r)) return;
    TRect clip;
    if (GetClipRect(clip)) {
        r = IntersectRect(r, clip);
        if (r.IsEmpty()) return;
    }
    NotifyDirty(r);
    base->AddDirtyRect(r);
}

void TVobeControl::NotifyDirty(const TRect& r) {
    if (Parent) Parent->NotifyDirty(r);
}

bool TVobeControl::ClipToSelf(TRect& r) {
    return TVobeObject::ClipToSelf(r);
}

void TVobeControl::Draw() {
    DrawChildren();
}

void TVobeControl::DrawChildren() {
    TCustomDIBX* surface = GetSurface();
    if (!surface) return;
    const TRect saved = surface->ClipRect;
    const TRect whole = Bounds(0, 0, surface->Width(), surface->Height());
    // A clip whose Right is 0 counts as none, so the whole surface is used.
    const TRect current = saved.Right == 0 ? whole : IntersectRect(saved, whole);
    for (size_t i = 0; i < Children.size(); ++i) {
        auto* c = dynamic_cast<TVobeControl*>(Children[i]);
        if (!c || !c->GetVisible()) continue;
        TRect r = IntersectRect(c->GetScreenRect(), current);
        TRect clip;
        if (c->GetClipRect(clip)) r = IntersectRect(r, clip);
        if (r.IsEmpty()) continue;
        // Each child draws with the clip narrowed to its visible part, and the saved clip returns
        // after each child.
        surface->ClipRect = r;
        c->Draw();
        surface->ClipRect = saved;
    }
    if (Marked && GetCompoType() != ctVideo) DrawMarkPattern(*surface, current);
}

void DrawMarkPattern(TCustomDIBX& surface, TRect area) {
    // The pattern of SelRectDIB: white where x + y is even, counted from the surface's corner; its black
    // pixels leave the picture below.
    const int32_t bits = surface.BitCount();
    // White in the surface's pixel format: 0x7FFF for 15-bit, 0xFFFF for 16-bit, otherwise
    // 0xFFFFFF.
    const uint32_t white = bits == 15 ? 0x7FFF : bits == 16 ? 0xFFFF : 0xFFFFFF;
    area = IntersectRect(area, Bounds(0, 0, surface.Width(), surface.Height()));
    for (int32_t y = area.Top; y < area.Bottom; ++y)
        for (int32_t x = area.Left + ((area.Left + y) & 1); x < area.Right; x += 2)
            surface.SetPixel(x, y, white);
}

TVobeObject* TVobeControl::HitTest(TPoint p, TAcceptSet acceptSet) {
    if (!GetVisible() || !GetScreenRect().Contains(p.X, p.Y)) return nullptr;
    // IgnoreMouse selects a bit of acceptSet, and this control is a candidate only if that bit is
    // set. Children are tried from the last drawn back, and any child hit wins over this control.
    TVobeObject* candidate = (IgnoreMouse <= 7 && ((acceptSet >> IgnoreMouse) & 1)) ? this : nullptr;
    for (size_t i = Children.size(); i-- > 0;)
        if (TVobeObject* hit = Children[i]->HitTest(p, acceptSet)) return hit;
    return candidate;
}

bool TVobeControl::Update() {
    // An ended motion returns true for an auto-scrapped control; otherwise it posts OnPlayEnd.
    if (Motion && Motion->Step()) {
        if (GetAutoScrap()) return true;
        PostEvent(PR_ONPLAYEND, GetOnPlayEnd());
    }
    return false;
}

std::vector<std::string> TVobeControl::MouseArgs() {
    TVobeBase* base = GetBase();
    // The mouse position relative to the control's screen position, or 0,0 without a base.
    int64_t x = base ? int64_t{base->MouseX} - GetScreenLeft() : 0;
    int64_t y = base ? int64_t{base->MouseY} - GetScreenTop() : 0;
    return {std::to_string(x), std::to_string(y)};
}

void TVobeControl::MouseLeftDown() {
    TVobeBase* base = GetBase();
    const bool accepts = TakesLeftButton(IgnoreMouse);
    // Posts OnLBtnDown only when the control is not paused, not already queued for it, not a base
    // and not suspended, and then captures the left button. Any non-base control that takes the
    // button and has a base resets LeftClick either way.
    if (accepts && !GetPaused() && !IsQueued(PR_ONLBTNDOWN) && !IsBase() && !IsSuspended()) {
        PostEvent(PR_ONLBTNDOWN, OnLBtnDown, MouseArgs());
        if (base) {
            base->Capture |= cbLeft;
            base->LeftClick = 0;
        }
    } else if (accepts && !IsBase() && base) {
        base->LeftClick = 0;
    }
}

void TVobeControl::MouseRightDown() {
    TVobeBase* base = GetBase();
    const bool accepts = TakesRightButton(IgnoreMouse);
    if (accepts && !GetPaused() && !IsQueued(PR_ONRBTNDOWN) && !IsBase() && !IsSuspended()) {
        PostEvent(PR_ONRBTNDOWN, OnRBtnDown, MouseArgs());
        if (base) {
            base->Capture |= cbRight;
            base->RightClick = 0;
        }
    } else if (accepts && !IsBase() && base) {
        base->RightClick = 0;
    }
}

void TVobeControl::MouseLeftUp() {
    if (!IsSuspended()) PostEvent(PR_ONLBTNUP, OnLBtnUp, MouseArgs());
    // The capture bit is cleared even when the event is not posted.
    if (TVobeBase* base = GetBase()) base->Capture &= static_cast<uint8_t>(~cbLeft);
}

void TVobeControl::MouseRightUp() {
    if (!IsSuspended()) PostEvent(PR_ONRBTNUP, OnRBtnUp, MouseArgs());
    if (TVobeBase* base = GetBase()) base->Capture &= static_cast<uint8_t>(~cbRight);
}

void TVobeControl::MouseMove() {
    if (!IsSuspended()) PostEvent(PR_ONMOUSEMOVE, OnMouseMove, MouseArgs());
}

void TVobeControl::MouseOut(TVobeObject*) {
    if (!IsSuspended()) PostEvent(PR_ONMOUSEOUT, OnMouseOut);
}

void TVobeControl::MouseIn(TVobeObject*) {
    if (!IsSuspended()) PostEvent(PR_ONMOUSEIN, OnMouseIn);
}

void TVobeControl::KeyDown() {
    if (!GetPaused() && !IsBase() && !IsSuspended()) PostEvent(PR_ONKEYDOWN, OnKeyDown);
}

void TVobeControl::KeyUp() {
    if (!GetPaused() && !IsBase() && !IsSuspended()) PostEvent(PR_ONKEYUP, OnKeyUp);
}

void TVobeControl::KeyRepeat() {
    if (!GetPaused() && !IsBase() && !IsSuspended()) PostEvent(PR_ONKEYREPEAT, OnKeyRepeat);
}

void TVobeControl::RestartMotion() {
    if (Motion) Motion->Rewind();
}

TVobeControl* TVobeControl::FindFocusable() {
    // Depth first from the last child back, before this control itself; a hidden child's whole
    // subtree is skipped.
    for (size_t i = Children.size(); i-- > 0;) {
        TVobeObject* c = Children[i];
        if (!c->GetVisible()) continue;
        if (TVobeControl* f = c->FindFocusable()) return f;
    }
    if (GetHandleKey() && !GetPaused()) return this;
    return nullptr;
}

bool TVobeControl::IsAncestorOf(const TVobeObject* o) {
    // The walk starts at o's parent, so a control is not its own ancestor, and a non-control never
    // counts as a descendant.
    const auto* c = dynamic_cast<const TVobeControl*>(o);
    for (TVobeControl* p = c ? c->Parent : nullptr; p; p = p->Parent)
        if (p == this) return true;
    return false;
}

bool TVobeControl::InCabinet() {
    for (TVobeControl* p = Parent; p; p = p->Parent)
        if (dynamic_cast<TVobeCabinet*>(p)) return true;
    return false;
}

bool TVobeControl::IsShowing() {
    if (!GetVisible()) return false;
    TVobeBase* base = GetBase();
    // Showing means visible and on the scene's front base.
    return base && base->Owner && base == base->Owner->FrontBase();
}

void TVobeControl::PositionChanged() {
    for (size_t i = 0; i < Children.size(); ++i) Children[i]->PositionChanged();
}

TVobeMotion* TVobeControl::GetMotion() {
    return Motion.get();
}

void TVobeControl::SetMotion(const std::string& fileName) {
    // The old motion goes first, so its destructor resets this control's motion fields before the
    // new one is targeted and loaded.
    Motion.reset();
    Motion = NewMotion();
    Motion->SetTarget(this);
    Motion->Load(fileName);
}

std::unique_ptr<TVobeMotion> TVobeControl::NewMotion() {
    return std::make_unique<TVobeMotion>();
}

void TVobeControl::AddChild(TVobeObject* o) {
    Children.push_back(o);
    SortChildren();
}

void TVobeControl::RemoveChild(TVobeObject* o) {
    auto it = std::find(Children.begin(), Children.end(), o);
    if (it != Children.end()) Children.erase(it);
}

void TVobeControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    if (left == Left && top == Top && width == Width && height == Height) return;
    Invalidate();
    // MotionX and MotionY drop only on a real move without a motion, matching SetLeft and SetTop.
    if (left != Left && !GetMotion()) MotionX = 0;
    if (top != Top && !GetMotion()) MotionY = 0;
    Left = left;
    Top = top;
    Width = width;
    Height = height;
    Invalidate();
    PositionChanged();
}

void TVobeControl::SortChildren() {
    // The stable sort keeps siblings of equal rank in insertion order.
    std::stable_sort(Children.begin(), Children.end(), ChildLess);
}

void TVobeControl::ClipChanged() {
    for (size_t i = 0; i < Children.size(); ++i)
        if (auto* c = dynamic_cast<TVobeControl*>(Children[i])) c->ClipChanged();
}

void TVobeControl::SaveToStream(TStream& s) {
    TVobeObject::SaveToStream(s);
    // The field order must match LoadFromStream exactly.
    for (int32_t v : {Left, Top, Width, Height, OffsetX, OffsetY}) WriteInt32(s, v);
    WriteBool(s, PosZoomed);
    for (int32_t v : {MotionX, MotionY, PlusX, PlusY}) WriteInt32(s, v);
    for (int32_t v : {ClipLeft, ClipTop, ClipWidth, ClipHeight}) WriteInt32(s, v);
    WriteBool(s, AniPaused);
    WriteBool(s, Visible);
    WriteInt32(s, Color);
    for (int32_t v : {HitRect.Left, HitRect.Top, HitRect.Right, HitRect.Bottom}) WriteInt32(s, v);
    WriteByte(s, IgnoreMouse);
    WriteStr(s, Cursor);
    WriteStr(s, OnMouseMove);
    WriteStr(s, OnMouseIn);
    for (const std::string* h :
         {&OnMouseOut, &OnLBtnDown, &OnLBtnUp, &OnRBtnDown, &OnRBtnUp, &OnWheelDown, &OnWheelUp})
        WriteStr(s, *h);
    WriteBool(s, HandleKey);
    for (const std::string* h : {&OnKeyDown, &OnKeyUp, &OnKeyRepeat, &OnFocusIn, &OnFocusOut})
        WriteStr(s, *h);
    SaveChildren(s);
}

void TVobeControl::LoadFromStream(TStream& s, int32_t version) {
    TVobeObject::LoadFromStream(s, version);
    for (int32_t* v : {&Left, &Top, &Width, &Height, &OffsetX, &OffsetY}) *v = ReadInt32(s);
    PosZoomed = ReadBool(s);
    // Motion and plus fields exist from version 130, clip and AniPaused from 104, OnMouseIn from
    // 102, and key handling from 118; missing fields keep their current values.
    if (version >= 130)
        for (int32_t* v : {&MotionX, &MotionY, &PlusX, &PlusY}) *v = ReadInt32(s);
    if (version > 103) {
        for (int32_t* v : {&ClipLeft, &ClipTop, &ClipWidth, &ClipHeight}) *v = ReadInt32(s);
        AniPaused = ReadBool(s);
    }
    Visible = ReadBool(s);
    Color = ReadInt32(s);
    for (int32_t* v : {&HitRect.Left, &HitRect.Top, &HitRect.Right, &HitRect.Bottom}) *v = ReadInt32(s);
    IgnoreMouse = ReadByte(s);
    Cursor = ReadStr(s);
    OnMouseMove = ReadStr(s);
    if (version > 101) OnMouseIn = ReadStr(s);
    for (std::string* h :
         {&OnMouseOut, &OnLBtnDown, &OnLBtnUp, &OnRBtnDown, &OnRBtnUp, &OnWheelDown, &OnWheelUp})
        *h = ReadStr(s);
    if (version > 117) {
        HandleKey = ReadBool(s);
        for (std::string* h : {&OnKeyDown, &OnKeyUp, &OnKeyRepeat, &OnFocusIn, &OnFocusOut}) *h = ReadStr(s);
    }
    LoadChildren(s, version);
}

void TVobeControl::SaveChildren(TStream& s) {
    std::vector<TVobeObject*> saved;
    for (TVobeObject* c : Children) {
        // Deleted children, children of type ctNone and children with reserved names are not
        // saved. The count is written after filtering, so it matches the records.
        if (Owner && Owner->IsDeleted(c)) continue;
        if (c->GetCompoType() == ctNone || IsReservedName(c->Name)) continue;
        saved.push_back(c);
    }
    WriteInt32(s, static_cast<int32_t>(saved.size()));
    for (TVobeObject* c : saved) {
        WriteByte(s, c->GetCompoType());
        c->SaveToStream(s);
    }
}

void TVobeControl::LoadChildren(TStream& s, int32_t version) {
    // A child record takes at least its type byte, an empty name and the priority.
    const int32_t n = ReadRecordCount(s, 9, "child count");
    // Checked after the count is read, so every level of a deep tree is refused once it is past
    // MaxTreeDepth.
    if (LoadDepth >= MaxTreeDepth)
        RaiseObjectStreamError("nesting deeper than " + std::to_string(MaxTreeDepth));
    ++LoadDepth;
    struct DepthGuard {
        ~DepthGuard() { --LoadDepth; }
    } guard;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t code = ReadByte(s);
        TVobeObject* o = CreateVobeObject(code, Owner);
        // An unknown code throws; children already attached stay in Children.
        if (!o) RaiseObjectStreamError("unknown type code " + std::to_string(code));
        auto* c = dynamic_cast<TVobeControl*>(o);
        if (c) {
            // A control child is attached before its record is read, so its own children load
            // under a complete parent chain.
            c->Parent = this;
            Children.push_back(c);
        } else if (!Owner) {
            // A component without a scene has no owner to keep it: the record still has to be read.
            std::unique_ptr<TVobeObject> holder(o);
            o->LoadFromStream(s, version);
            continue;
        }
        // A component with a scene is read but not added to Children.
        o->LoadFromStream(s, version);
    }
    // Sorted once all records are in, since priorities and names arrive with them.
    SortChildren();
}

} // namespace vobe

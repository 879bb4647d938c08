/*
 * Builds a menu from a selection-list file: each button becomes a child picture object at the
 * button's position, whose picture swaps between resting, hover, leave, click and disabled forms
 * as the pointer or arrow keys move the hover. Selecting plays an optional click picture and
 * select overlay; Running counts these one-shot animations, ItemAnimationEnded (reached from
 * TVobePrevImages::Update when a non-repeating picture ends) counts them down, and Finish then
 * posts the play-end event or removes the menu. Every picture a button names is acquired up front
 * and held until the items are cleared or the menu is destroyed.
 */
#include "components/vobe_prev_menu.h"

#include <algorithm>

#include "archive/stream.h"
#include "components/vask_man.h"
#include "components/vobe_box.h"
#include "core/error.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_motion.h"
#include "graphics/film.h"
#include "platform/cp932.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "values/param_collection.h"

namespace vobe {

// Lists the resolved picture files of a motion's image tracks; an unreadable or damaged file gives
// an empty list. The stream is rewound after reading so the film parses from its start.
std::vector<std::string> MotionPictureFiles(const std::string& motionFile) {
    std::vector<std::string> files;
    TMemoryStream s;
    if (!ReadGameFile(motionFile, s)) return files;
    s.SetPosition(0);
    TCustomFilm film;
    try {
        film.LoadFromStream(s, motionFile);
    } catch (const EVobeError&) {
        // A damaged film preloads nothing; playing it reports the damage.
        return files;
    }
    for (const auto& track : film.Tracks)
        if (track->Kind == flImage)
            if (const auto* image = static_cast<const TImageFrameList*>(track.get());
                !image->ImageFile.empty())
                files.push_back(film.ResolveName(image->ImageFile));
    return files;
}

// ---- TVobePrevImages -----------------------------------------------------------------------------

void TVobePrevImages::SetSource(const std::string& v) {
    // A new source starts from default alpha, angle, zoom, flip and clip, so a swapped hover or
    // click picture does not inherit the previous one's settings; an unchanged source is left
    // alone, which Select works around.
    if (v == Source) return;
    Alpha = 255;
    Angle = 0;
    ZoomX = ZoomY = 256;
    FlipH = FlipV = false;
    ClipWidth = ClipHeight = 0;
    TVobeImages::SetSource(v);
}

bool TVobePrevImages::Update() {
    if (TVobeImages::Update()) return true;
    // Only a non-repeating picture on its last frame can end: with a motion once it has finished,
    // otherwise once Remaining drops below 1 on a non-empty list. The menu's handler then makes an
    // item loop again or deletes an overlay, so each end is reported once.
    if (Repeat || Current < FrameCount() - 1) return false;
    const TVobeMotion* m = GetMotion();
    const bool ended = m ? m->IsFinished() : Remaining < 1 && FrameCount() > 0;
    if (ended)
        if (auto* menu = dynamic_cast<TVobePrevMenu*>(Parent)) menu->ItemAnimationEnded(this);
    return false;
}

// ---- TVobePrevMenu -------------------------------------------------------------------------------

TVobePrevMenu::~TVobePrevMenu() {
    // The items go with the children; only the held pictures are let go here.
    if (VaskMan)
        for (TVaskItem* item : Held) VaskMan->Release(item, this);
}

TVobePrevImages* TVobePrevMenu::ItemObject(int32_t k) {
    if (k < 0 || k >= ItemCount() || !Owner) return nullptr;
    return Owner->Get(Items[static_cast<size_t>(k)].Item);
}

TVobePrevImages* TVobePrevMenu::OverlayObject(int32_t k) {
    if (k < 0 || k >= ItemCount() || !Owner) return nullptr;
    return Owner->Get(Items[static_cast<size_t>(k)].Overlay);
}

// Frees every item and overlay object, releases the held pictures and resets hover, running count
// and flags, leaving an empty menu.
void TVobePrevMenu::ClearItems() {
    for (int32_t k = 0; k < ItemCount(); ++k) {
        for (TVobePrevImages* o : {ItemObject(k), OverlayObject(k)})
            if (o) Owner->FreeObject(o);
    }
    Items.clear();
    if (VaskMan)
        for (TVaskItem* item : Held) VaskMan->Release(item, this);
    Held.clear();
    HeldNames.clear();
    Hovered = -1;
    Running = 0;
    Enabled.clear();
    ItemVisible.clear();
}

void TVobePrevMenu::Preload(const std::string& fileName, int32_t depth) {
    if (fileName.empty() || !VaskMan) return;
    // Names are compared upper-cased, so a picture is acquired once whatever its case. A motion is
    // never acquired itself; only its pictures are, and the walk stops below depth 16.
    if (!HeldNames.insert(AnsiUpperCase(fileName)).second) return;
    if (IsMotionFile(fileName)) {
        // A motion naming itself (or a circle of motions) is held once, so the walk ends.
        if (depth < 16)
            for (const std::string& f : MotionPictureFiles(fileName)) Preload(f, depth + 1);
        return;
    }
    Held.push_back(VaskMan->Acquire(this, fileName, false, false));
}

void TVobePrevMenu::SetSource(const std::string& v) {
    if (v == Source) return;
    Source = v;
    Invalidate();
    ClearItems();
    TMemoryStream file;
    // Without an owner or a readable file the menu gets zero size and no items.
    if (!Owner || !ReadGameFile(v, file)) {
        SetBounds(Left, Top, 0, 0);
        return;
    }
    file.SetPosition(0);
    TContSelList list;
    list.LoadFromStream(file, ExtractFilePath(v));
    SetBounds(Left, Top, list.Width, list.Height);
    const std::string prefix = std::string(1, ReservedNameMark) + Name + ReservedNameMark;
    Items.reserve(list.Buttons.size());
    for (size_t i = 0; i < list.Buttons.size(); ++i) {
        TVobePrevMenuData d;
        // The button's fields are moved into the item data, leaving the list's button empty.
        static_cast<TContSelButton&>(d) = std::move(list.Buttons[i]);
        d.Index = static_cast<int32_t>(i);
        auto* item = NewVobeObject<TVobePrevImages>(Owner);
        item->SetName(Owner->UniqueName(prefix));
        item->SetParent(this);
        item->SetLeft(d.X);
        item->SetTop(d.Y);
        // Items loop their pictures from the start; only pictures set to play once report an end.
        item->SetRepeat(true);
        item->SetSource(d.Image);
        item->SetCaptureMask(d.CaptureMask);
        item->SetCursor(d.Cursor);
        d.Item = item;
        Items.push_back(std::move(d));
        // Taken after the push because d has been moved from; every picture the button can show is
        // preloaded here, so later hover and click swaps find it held.
        const TVobePrevMenuData& e = Items.back();
        for (const std::string* f :
             {&e.Image, &e.HoverImage, &e.LeaveImage, &e.ClickImage, &e.DisabledImage, &e.DisabledHoverImage,
              &e.DisabledLeaveImage, &e.HoverOverlay, &e.LeaveOverlay, &e.SelectOverlay,
              &e.DisabledHoverOverlay, &e.DisabledLeaveOverlay})
            Preload(*f);
    }
    Enabled.assign(Items.size(), 1);
    ItemVisible.assign(Items.size(), 1);
    Invalidate();
}

std::string TVobePrevMenu::GetText() {
    std::string t;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (i) t += "\r\n";
        t += Items[i].Name;
    }
    return t;
}

bool TVobePrevMenu::GetItemEnabled(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(Enabled.size()) && Enabled[static_cast<size_t>(index)];
}

void TVobePrevMenu::SetItemEnabled(int32_t index, bool value) {
    if (index < 0 || index >= static_cast<int32_t>(Enabled.size())) return;
    // Setting the current value does nothing; a change swaps the item's resting picture to the
    // normal or disabled one.
    if ((Enabled[static_cast<size_t>(index)] != 0) == value) return;
    Enabled[static_cast<size_t>(index)] = value;
    const TVobePrevMenuData& d = Items[static_cast<size_t>(index)];
    if (TVobePrevImages* item = ItemObject(index)) item->SetSource(value ? d.Image : d.DisabledImage);
}

bool TVobePrevMenu::GetItemVisible(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(ItemVisible.size()) &&
           ItemVisible[static_cast<size_t>(index)];
}

void TVobePrevMenu::SetItemVisible(int32_t index, bool value) {
    if (index < 0 || index >= static_cast<int32_t>(ItemVisible.size())) return;
    if ((ItemVisible[static_cast<size_t>(index)] != 0) == value) return;
    ItemVisible[static_cast<size_t>(index)] = value;
    TVobePrevImages* item = ItemObject(index);
    if (!item) return;
    item->SetVisible(value);
    const TVobePrevMenuData& d = Items[static_cast<size_t>(index)];
    // A hidden item is given no picture at all; shown again, it gets the resting picture for its
    // enabled state.
    item->SetSource(!value ? std::string() : GetItemEnabled(index) ? d.Image : d.DisabledImage);
}

void TVobePrevMenu::ShowOverlay(int32_t k, const std::string& file, bool repeat, int32_t priority) {
    if (k < 0 || k >= ItemCount() || !Owner) return;
    TVobePrevMenuData& d = Items[static_cast<size_t>(k)];
    TVobePrevImages* overlay = OverlayObject(k);
    // An empty file frees the overlay and clears the link. Otherwise the overlay is created once
    // at the button's overlay position and reused; the callers use priority 0 for leave, 1 for
    // hover and 2 for select.
    if (file.empty()) {
        if (overlay) Owner->FreeObject(overlay);
        d.Overlay = {};
        return;
    }
    if (!overlay) {
        overlay = NewVobeObject<TVobePrevImages>(Owner);
        overlay->SetParent(this);
        overlay->SetLeft(d.OverlayX);
        overlay->SetTop(d.OverlayY);
        d.Overlay = overlay;
    }
    overlay->SetPriority(priority);
    overlay->SetSource(file);
    overlay->SetRepeat(repeat);
}

void TVobePrevMenu::SetHover(int32_t i) {
    // The hover is frozen while a selection's one-shot animations run, so the selected item stays
    // hovered until they end.
    if (i == Hovered || Running > 0) return;
    if (Hovered >= 0 && Hovered < ItemCount()) {
        const int32_t o = Hovered;
        const TVobePrevMenuData& d = Items[static_cast<size_t>(o)];
        const bool on = GetItemEnabled(o);
        const std::string& leave = on ? d.LeaveImage : d.DisabledLeaveImage;
        if (TVobePrevImages* item = ItemObject(o)) {
            // A leave picture plays once, after which ItemAnimationEnded restores the resting
            // picture; without one the resting picture loops at once.
            item->SetSource(!leave.empty() ? leave : on ? d.Image : d.DisabledImage);
            item->SetRepeat(leave.empty());
        }
        ShowOverlay(o, on ? d.LeaveOverlay : d.DisabledLeaveOverlay, false, 0);
        PostEvent(PR_ONMAPOUT, MapOutHandler, {d.Name, std::to_string(d.Index)}, false);
    }
    Hovered = i;
    if (i < 0 || i >= ItemCount()) return;
    const TVobePrevMenuData& d = Items[static_cast<size_t>(i)];
    const bool on = GetItemEnabled(i);
    if (TVobePrevImages* item = ItemObject(i)) {
        const std::string& hover = on ? d.HoverImage : d.DisabledHoverImage;
        // The newly hovered item shows its hover picture (or its resting one) looping, with a
        // looping hover overlay above it.
        item->SetSource(!hover.empty() ? hover : on ? d.Image : d.DisabledImage);
        item->SetRepeat(true);
    }
    ShowOverlay(i, on ? d.HoverOverlay : d.DisabledHoverOverlay, true, 1);
    PostEvent(PR_ONMAPIN, MapInHandler, {d.Name, std::to_string(d.Index)}, false);
}

void TVobePrevMenu::Select() {
    const int32_t h = Hovered;
    if (h < 0 || h >= ItemCount()) return;
    const TVobePrevMenuData& d = Items[static_cast<size_t>(h)];
    if (!d.ClickImage.empty()) {
        if (TVobePrevImages* item = ItemObject(h)) {
            // Clearing the source first makes SetSource load the click picture again even when it
            // is already the current one, so the click always plays from its start.
            item->SetSource("");
            item->SetSource(d.ClickImage);
            item->SetRepeat(false);
            // Each one-shot animation started here adds one to Running, e.g. a click picture and a
            // select overlay give 2; with none, Finish runs at once below.
            ++Running;
        }
    }
    if (!d.SelectOverlay.empty()) {
        ShowOverlay(h, d.SelectOverlay, false, 2);
        ++Running;
    } else {
        ShowOverlay(h, "", false, 0);
    }
    if (ParamCollection) {
        ParamCollection->SelStr = d.Name;
        ParamCollection->SelIndex = d.Index;
    }
    PostEvent(PR_ONSELECT, SelectHandler, {d.Name, std::to_string(d.Index)});
    if (Running == 0) Finish();
}

void TVobePrevMenu::Finish() {
    // An auto-scrapping menu removes itself and posts no play-end event; otherwise the event names
    // the hovered item.
    if (AutoScrap) {
        if (Owner) Owner->MarkDeleted(this);
        return;
    }
    if (Hovered < 0 || Hovered >= ItemCount()) return;
    const TVobePrevMenuData& d = Items[static_cast<size_t>(Hovered)];
    PostEvent(PR_ONPLAYEND, PlayEndHandler, {d.Name, std::to_string(d.Index)}, false);
}

void TVobePrevMenu::ItemAnimationEnded(TVobePrevImages* object) {
    int32_t k = -1;
    // An item's end restores its resting picture (none when hidden) and loops it; an overlay's end
    // deletes the overlay. Only ends on the hovered item count Running down, so leave animations
    // of other items cannot finish a selection.
    for (int32_t i = 0; i < ItemCount() && k < 0; ++i) {
        if (ItemObject(i) == object) {
            k = i;
            const TVobePrevMenuData& d = Items[static_cast<size_t>(i)];
            object->SetSource(!GetItemVisible(i)  ? std::string()
                              : GetItemEnabled(i) ? d.Image
                                                  : d.DisabledImage);
            object->SetRepeat(true);
        } else if (OverlayObject(i) == object) {
            k = i;
            Owner->MarkDeleted(object);
            Items[static_cast<size_t>(i)].Overlay = {};
        }
    }
    if (k < 0) return;
    if (Running > 0 && k == Hovered && --Running == 0) Finish();
}

int32_t TVobePrevMenu::ItemAtPointer() {
    TVobeBase* base = GetBase();
    if (!base) return -1;
    // Modes 0 to 4 are all accepted and enabled is not checked, so any item under the pointer
    // takes the hover; the first in list order wins.
    static constexpr TAcceptSet All = AcceptSet({0, 1, 2, 3, 4});
    for (int32_t k = 0; k < ItemCount(); ++k)
        if (TVobePrevImages* item = ItemObject(k); item && item->HitTest({base->MouseX, base->MouseY}, All))
            return k;
    return -1;
}

std::string TVobePrevMenu::GetCursorAlias() {
    if (TVobePrevImages* item = ItemObject(Hovered)) return item->GetCursor();
    return Cursor;
}

TVobeObject* TVobePrevMenu::HitTest(TPoint p, TAcceptSet acceptSet) {
    if (!GetVisible() || !GetScreenRect().Contains(p.X, p.Y)) return nullptr;
    std::vector<TVobeObject*> items;
    for (int32_t k = 0; k < ItemCount(); ++k)
        if (TVobePrevImages* item = ItemObject(k)) items.push_back(item);
    // Items are tested only when the menu's own IgnoreMouse mode has its bit set in acceptSet
    // (mode 2 needs bit 2), last to first and enabled only; a hit returns the menu itself, so the
    // menu, not the item, gets the mouse.
    if (IgnoreMouse <= 7 && ((acceptSet >> IgnoreMouse) & 1)) {
        for (int32_t k = ItemCount(); k-- > 0;) {
            TVobePrevImages* item = ItemObject(k);
            if (item && GetItemEnabled(k) && item->HitTest(p, acceptSet)) return this;
        }
    }
    // Other children, such as overlays, are hit-tested as themselves; items are skipped so they
    // never take the mouse directly.
    for (size_t i = Children.size(); i-- > 0;) {
        TVobeObject* c = Children[i];
        if (std::find(items.begin(), items.end(), c) != items.end()) continue;
        if (TVobeObject* hit = c->HitTest(p, acceptSet)) return hit;
    }
    return nullptr;
}

void TVobePrevMenu::MouseMove() {
    SetHover(ItemAtPointer());
    TVobeControl::MouseMove();
}

void TVobePrevMenu::MouseOut(TVobeObject* newTarget) {
    SetHover(-1);
    TVobeControl::MouseOut(newTarget);
}

void TVobePrevMenu::MouseLeftDown() {
    // A press that comes with the first move over an item reaches the menu before the move does: the
    // hover follows the pointer first, so the press counts for the item under it.
    SetHover(ItemAtPointer());
    PressedItem = Hovered;
    TVobeControl::MouseLeftDown();
}

void TVobePrevMenu::MouseLeftUp() {
    // A click selects only when released over the item it was pressed on, with no selection
    // animation running, the menu not suspended and the item enabled.
    if (PressedItem >= 0 && PressedItem == Hovered && Running == 0 && !IsSuspended() &&
        GetItemEnabled(PressedItem))
        Select();
    TVobeControl::MouseLeftUp();
}

void TVobePrevMenu::MouseRightDown() {
    if (RClickScrap && Owner) Owner->MarkDeleted(this);
    TVobeControl::MouseRightDown();
}

void TVobePrevMenu::KeyRepeat() {
    if (!Owner) return;
    std::vector<int32_t> v;
    for (int32_t k = 0; k < ItemCount(); ++k)
        if (TVobePrevImages* item = ItemObject(k); item && item->GetVisible()) v.push_back(k);
    if (v.empty()) return;
    // Arrow keys step through the visible items with wrap-around; from no hover, Left/Up goes to
    // the last and Right/Down to the first. E.g. visible {0, 2, 3} with item 3 hovered: Right goes
    // to 0, Left to 2.
    const int32_t n = static_cast<int32_t>(v.size());
    int32_t p = -1;
    for (int32_t j = 0; j < n; ++j)
        if (v[static_cast<size_t>(j)] == Hovered) p = j;
    TVobeBaseList& s = *Owner;
    if (s.IsKeyRepeated(VK_LEFT) || s.IsKeyRepeated(VK_UP))
        SetHover(p > 0 ? v[static_cast<size_t>(p - 1)] : v.back());
    else if (s.IsKeyRepeated(VK_RIGHT) || s.IsKeyRepeated(VK_DOWN))
        SetHover(p < 0 ? v[0] : v[static_cast<size_t>((p + 1) % n)]);
    else if (Hovered >= 0 && GetItemEnabled(Hovered) &&
             (s.IsKeyRepeated(VK_SPACE) || s.IsKeyRepeated(VK_RETURN)) && !IsSuspended())
        Select();
    TVobeControl::KeyRepeat();
}

void TVobePrevMenu::SaveToStream(TStream& s) {
    TVobeControl::SaveToStream(s);
    // Items are not saved but rebuilt from Source on load; each flag vector is written as a count
    // and one byte per item.
    WriteStr(s, Source);
    WriteBool(s, AutoScrap);
    WriteBool(s, RClickScrap);
    WriteBool(s, Paused);
    for (const std::string* h :
         {&MapInHandler, &MapOutHandler, &IdleHandler, &SelectHandler, &PlayEndHandler})
        WriteStr(s, *h);
    WriteInt32(s, static_cast<int32_t>(Enabled.size()));
    for (uint8_t b : Enabled) WriteByte(s, b);
    WriteInt32(s, static_cast<int32_t>(ItemVisible.size()));
    for (uint8_t b : ItemVisible) WriteByte(s, b);
}

// Every flag byte is read, even past the current items, so the stream stays in step; kept flags go
// through the setter so the pictures match.
void TVobePrevMenu::LoadItemFlags(TStream& s, void (TVobePrevMenu::*apply)(int32_t, bool)) {
    const int32_t n = ReadRecordCount(s, 1, "menu item flag count");
    for (int32_t i = 0; i < n; ++i) {
        const bool flag = ReadByte(s) != 0;
        if (i < ItemCount()) (this->*apply)(i, flag);
    }
}

void TVobePrevMenu::LoadFromStream(TStream& s, int32_t version) {
    TVobeControl::LoadFromStream(s, version);
    // SetSource rebuilds the items first, so the flags read below have items to apply to.
    SetSource(ReadStr(s));
    AutoScrap = ReadBool(s);
    RClickScrap = ReadBool(s);
    Paused = ReadBool(s);
    for (std::string* h : {&MapInHandler, &MapOutHandler, &IdleHandler, &SelectHandler, &PlayEndHandler})
        *h = ReadStr(s);
    // Enabled flags exist only in streams after version 126, visible flags only after 131.
    if (version > 126) LoadItemFlags(s, &TVobePrevMenu::SetItemEnabled);
    if (version > 131) LoadItemFlags(s, &TVobePrevMenu::SetItemVisible);
}

} // namespace vobe

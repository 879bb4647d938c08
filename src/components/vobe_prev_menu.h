// The preview menu: picture buttons laid out by a preview-menu file, whose items and overlays are
// TVobePrevImages children.
#pragma once

#include <set>
#include <vector>

#include "components/cont_sel_list.h"
#include "components/vobe_images.h"

namespace vobe {

class TVaskItem;

// An item or overlay picture of a preview menu; saved as a plain TVobeImages (code 8).
class TVobePrevImages : public TVobeImages {
public:
    using TVobeImages::TVobeImages;

    // A new source starts from the plain picture state: no alpha, rotation, zoom, flips or clipping.
    void SetSource(const std::string& v) override;
    // Tells the menu when a picture that plays once has ended.
    bool Update() override;
};

// What a menu keeps of each button of its file: the resolved picture names, and the item object with
// its overlay slot.
struct TVobePrevMenuData : TContSelButton {
    int32_t Index = 0;
    TObjectLink<TVobePrevImages> Item;
    TObjectLink<TVobePrevImages> Overlay;
};

class TVobePrevMenu : public TVobeControl {
public:
    using TVobeControl::TVobeControl;
    ~TVobePrevMenu() override;

    std::string Source;
    bool Paused = false, AutoScrap = false, RClickScrap = false;
    std::string SelectHandler, IdleHandler, MapInHandler, MapOutHandler, PlayEndHandler;
    std::vector<TVobePrevMenuData> Items;
    int32_t Hovered = -1;
    int32_t PressedItem = 0;
    int32_t Running = 0; // selection animations still playing
    std::vector<uint8_t> Enabled;
    std::vector<uint8_t> ItemVisible;
    // The pictures every item, overlay and motion of the menu can show, held while the source stays.
    std::vector<TVaskItem*> Held;
    std::set<std::string> HeldNames; // upper-cased

    uint8_t GetCompoType() override { return ctPrevMenu; }
    int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }
    // The live item object k (null outside the items or when the script deleted it).
    TVobePrevImages* ItemObject(int32_t k);
    TVobePrevImages* OverlayObject(int32_t k);

    std::string GetSource() override { return Source; }
    void SetSource(const std::string& v) override;
    VOBE_FIELD_PROPERTY(Flag, Paused, Paused)
    int32_t GetCount() override { return ItemCount(); }
    // The item names, joined by CR LF.
    std::string GetText() override;
    VOBE_FIELD_PROPERTY(Str, OnPlayEnd, PlayEndHandler)
    VOBE_FIELD_PROPERTY(Flag, AutoScrap, AutoScrap)
    VOBE_FIELD_PROPERTY(Flag, RClickScrap, RClickScrap)
    VOBE_FIELD_PROPERTY(Str, OnSelect, SelectHandler)
    VOBE_FIELD_PROPERTY(Str, OnMapIn, MapInHandler)
    VOBE_FIELD_PROPERTY(Str, OnMapOut, MapOutHandler)
    VOBE_FIELD_PROPERTY(Str, OnIdle, IdleHandler)

    // Outside the items the getters answer false and the setters do nothing.
    bool GetItemEnabled(int32_t index) override;
    void SetItemEnabled(int32_t index, bool value) override;
    bool GetItemVisible(int32_t index) override;
    void SetItemVisible(int32_t index, bool value) override;

    void SetHover(int32_t index);
    // Selects the hovered item: its click pictures and overlay, @SelStr and @SelIndex, the select event.
    void Select();
    void Finish();
    void ShowOverlay(int32_t item, const std::string& file, bool repeat, int32_t priority);
    // A picture of an item or overlay that plays once has ended.
    void ItemAnimationEnded(TVobePrevImages* object);
    // The first item under the pointer (hidden items never answer), or -1.
    int32_t ItemAtPointer();

    std::string GetCursorAlias() override;
    TVobeObject* HitTest(TPoint p, TAcceptSet acceptSet) override;
    void MouseMove() override;
    void MouseOut(TVobeObject* newTarget) override;
    void MouseLeftDown() override;
    void MouseLeftUp() override;
    void MouseRightDown() override;
    void KeyRepeat() override;

    void SaveToStream(TStream& s) override;
    void LoadFromStream(TStream& s, int32_t version) override;

protected:
    // Frees every item and overlay and lets the held pictures go.
    void ClearItems();
    // Holds the picture (or, for a motion, the pictures of its image tracks) unless held already.
    void Preload(const std::string& fileName, int32_t depth = 0);
    // Reads the item flags of a save: n bytes, the first min(n, items) applied by `apply`.
    void LoadItemFlags(TStream& s, void (TVobePrevMenu::*apply)(int32_t, bool));
};

// The picture files the image tracks of a motion file show, resolved against the film's folder (none
// for a film the game does not have or that is damaged).
std::vector<std::string> MotionPictureFiles(const std::string& motionFile);

} // namespace vobe

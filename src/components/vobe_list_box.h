// The text list box with its 3x3 picture frame, picture scroll bar and check marks, and the pop-up
// menu that opens and closes with an animation.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "components/vask_man.h"
#include "framework/vobe_object.h"
#include "text/tp_label.h"

namespace vobe {

// One cell of the 3x3 frame.
struct TListBoxCell {
    std::string Source;
    uint8_t HAlign = 0;
    uint8_t VAlign = 0;
};

class TVobeCustomListBox : public TVobeControl {
public:
    explicit TVobeCustomListBox(TVobeBaseList* owner);

    std::string Text; // the items, one per line
    std::vector<std::string> Items;
    int32_t LineSpace = 0;
    int32_t Alpha = 0;
    int32_t MarginX = 0, MarginY = 0;
    int32_t BorderWidth = 0;
    int32_t BorderColor = 0;
    int32_t RowCount = 0;
    std::array<TListBoxCell, 9> Cells; // TL, TC, TR, CL, CC, CR, BL, BC, BR
    std::string ScrollSource, CheckSource;
    int32_t TopIndex = 0;
    uint8_t HAlign = 0;
    std::vector<uint8_t> Checks;
    std::string MapInHandler, MapOutHandler, SelectHandler;
    bool Paused = false;
    int32_t Index = 0;
    std::string IdleHandler;
    TTpLabelList NormalLabels, HoverLabels;
    int32_t Phase = 0; // the open/close step of a menu
    int32_t Hovered = -1;
    bool NeedsRelayout = false;
    bool NeedsMeasure = true; // the labels are measured again before they are drawn or laid out
    // -1 idle, 0 dragging the thumb, 1 up arrow, 2 down arrow, 3 page up, 4 page down, 5 item area
    int32_t ScrollMode = -1;
    int32_t DragOffset = 0;
    int32_t LastTick = 0, RepeatRemaining = 0;
    bool PointerOnPressed = false; // the pointer is still on the pressed arrow or track part
    int32_t ScrollW = 0, ScrollH = 0, CheckW = 0, CheckH = 0;
    std::array<TVobeImageList, 9> CellPictures;
    TVobeImageList ScrollPicture, CheckPicture;

    int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }

    // The frame sizes of the cells' pictures.
    int32_t LeftFrame();
    int32_t RightFrame();
    int32_t TopFrame();
    int32_t BottomFrame();
    // The scroll bar shows: more items than rows, the menu is not animating and a picture is loaded.
    bool ScrollBarShown();
    // The measured row height (of the first labels).
    int32_t RowHeight();
    void MeasureLabels();
    void Relayout();
    // The height Relayout gives (it needs no measuring).
    int32_t LayoutHeight();
    void SetHover(int32_t index);
    // Selects the hovered item: Index, @SelStr, @SelIndex and the select event.
    virtual void SelectHovered();
    int32_t ItemAt(TPoint p);
    int32_t ThumbTop();
    int32_t TopIndexForThumb(int32_t y);
    // The part of the scroll bar at the point: 0 thumb, 1 up arrow, 2 down arrow, 3 upper track, 4 lower
    // track, -1 none.
    int32_t ScrollPartAt(TPoint p);
    // The rectangle of cell i (0-8) on the screen.
    TRect CellRect(int32_t i);
    // Menus keep a hover colour and style of their own; a plain list box sets both label sets.
    virtual bool HasHoverFont() { return false; }

    VOBE_VISUAL_PROPERTY(Int, BorderWidth, BorderWidth)
    VOBE_VISUAL_PROPERTY(Int, BorderColor, BorderColor)
    VOBE_VISUAL_PROPERTY(Int, Alpha, Alpha)
    std::string GetFontName() override { return NormalLabels.FontName; }
    void SetFontName(const std::string& v) override;
    int32_t GetFontHeight() override { return NormalLabels.FontHeight; }
    void SetFontHeight(int32_t v) override;
    int32_t GetFontStyle() override { return NormalLabels.Style; }
    void SetFontStyle(int32_t v) override;
    int32_t GetLineSpace() override { return LineSpace; }
    void SetLineSpace(int32_t v) override;
    int32_t GetFontColor() override { return NormalLabels.FontColor; }
    void SetFontColor(int32_t v) override;
    int32_t GetFontBorderColor() override { return NormalLabels.BorderColor; }
    void SetFontBorderColor(int32_t v) override { SetFont(NormalLabels.BorderColor, v); }
    int32_t GetFontShadowColor() override { return NormalLabels.ShadowColor; }
    void SetFontShadowColor(int32_t v) override { SetFont(NormalLabels.ShadowColor, v); }
    int32_t GetFontBorder() override { return NormalLabels.BorderWidth; }
    void SetFontBorder(int32_t v) override { SetFont(NormalLabels.BorderWidth, v); }
    int32_t GetFontShadow() override { return NormalLabels.ShadowOffset; }
    void SetFontShadow(int32_t v) override { SetFont(NormalLabels.ShadowOffset, v); }
    int32_t GetFontHoverBorder() override { return HoverLabels.BorderWidth; }
    void SetFontHoverBorder(int32_t v) override { SetFont(HoverLabels.BorderWidth, v); }
    int32_t GetFontHoverBorderColor() override { return HoverLabels.BorderColor; }
    void SetFontHoverBorderColor(int32_t v) override { SetFont(HoverLabels.BorderColor, v); }
    int32_t GetFontHoverShadow() override { return HoverLabels.ShadowOffset; }
    void SetFontHoverShadow(int32_t v) override { SetFont(HoverLabels.ShadowOffset, v); }
    int32_t GetFontHoverShadowColor() override { return HoverLabels.ShadowColor; }
    void SetFontHoverShadowColor(int32_t v) override { SetFont(HoverLabels.ShadowColor, v); }
    bool GetAntialias() override { return NormalLabels.Antialias > 0; }
    void SetAntialias(bool v) override;
    bool GetPaused() override { return Paused; }
    int32_t GetIndex() override { return Index; }
    void SetIndex(int32_t v) override { Index = v; }
    int32_t GetCount() override { return ItemCount(); }
    int32_t GetRowCount() override { return RowCount; }
    void SetRowCount(int32_t v) override { SetFont(RowCount, v); }
    int32_t GetTopIndex() override { return TopIndex; }
    void SetTopIndex(int32_t v) override;
    std::string GetText() override { return Text; }
    void SetText(const std::string& v) override;
    int32_t GetMarginX() override { return MarginX; }
    void SetMarginX(int32_t v) override { SetFont(MarginX, v); }
    int32_t GetMarginY() override { return MarginY; }
    void SetMarginY(int32_t v) override { SetFont(MarginY, v); }
    VOBE_VISUAL_PROPERTY(Int, HAlign, HAlign)
    std::string GetBorderSource(int32_t cell) override;
    void SetBorderSource(int32_t cell, const std::string& value) override;
    int32_t GetBorderHAlign(int32_t cell) override;
    void SetBorderHAlign(int32_t cell, int32_t value) override;
    int32_t GetBorderVAlign(int32_t cell) override;
    void SetBorderVAlign(int32_t cell, int32_t value) override;
    std::string GetScrollSource() override { return ScrollSource; }
    void SetScrollSource(const std::string& v) override;
    std::string GetCheckSource() override { return CheckSource; }
    void SetCheckSource(const std::string& v) override;
    VOBE_FIELD_PROPERTY(Str, OnSelect, SelectHandler)
    VOBE_FIELD_PROPERTY(Str, OnMapIn, MapInHandler)
    VOBE_FIELD_PROPERTY(Str, OnMapOut, MapOutHandler)
    VOBE_FIELD_PROPERTY(Str, OnIdle, IdleHandler)

    bool GetItemCheck(int32_t index) override;
    void SetItemCheck(int32_t index, bool value) override;
    void SetPaused(bool v) override;

    void Draw() override;
    bool Update() override;
    void MouseLeftDown() override;
    void MouseLeftUp() override;
    void MouseMove() override;
    void MouseOut(TVobeObject* newTarget) override;
    void MouseCaptureTick() override;
    void KeyRepeat() override;
    void ReleaseSurfaces() override;
    void RestoreSurfaces() override;

    void SaveToStream(TStream& s) override;
    void LoadFromStream(TStream& s, int32_t version) override;

protected:
    // The screen rectangle inside the border line.
    TRect InnerRect();
    // The hover fill's half-gap above and below a row.
    int32_t RowGap() { return std::min(LineSpace / 2, MarginY); }
    // Every frame cell whose picture animation advanced is drawn again.
    void AnimateCells();
    // One scroll step of the pressed arrow or track part.
    void ScrollStep();
    // Holds the picture of a name that exists in the project (others leave the old picture).
    static bool LoadPicture(TVobeImageList& list, const void* holder, const std::string& name);
    // Tiles a picture over dest with the alpha convention, the tiling starting at the picture's
    // (originX, originY).
    void TilePicture(TCustomDIBX& s, TRect dest, TVobeImageData* picture, TRect src, int32_t originX,
                     int32_t originY);
    // A setting that changes the size or the labels: repaint and lay out again at the next update.
    template <class F, class V> void SetFont(F& field, const V& v) {
        const F nv = static_cast<F>(v);
        if (field == nv) return;
        Invalidate();
        field = nv;
        NeedsRelayout = true;
        NeedsMeasure = true;
    }
};

class TVobeMenu : public TVobeCustomListBox {
public:
    explicit TVobeMenu(TVobeBaseList* owner);
    ~TVobeMenu() override;

    int32_t Delay = 0; // ms of the open and close animation
    int32_t HoverColor = 0;
    bool AutoScrap = false;
    bool RClickScrap = false;
    uint8_t PlayState = 2; // 0 open now, 1 open animated, 2 closed now, 3 close animated
    std::string OpeningHandler, OpenedHandler, ClosingHandler, ClosedHandler;
    int32_t FullHeight = 0;
    int32_t StartTime = 0;
    bool Suspended = false; // set once closing has begun

    uint8_t GetCompoType() override { return ctMenu; }
    bool HasHoverFont() override { return true; }
    void Created() override;
    bool IsSuspended() override { return Suspended; }

    int32_t GetFontHoverColor() override { return HoverLabels.FontColor; }
    void SetFontHoverColor(int32_t v) override { SetFont(HoverLabels.FontColor, v); }
    int32_t GetFontHoverStyle() override { return HoverLabels.Style; }
    void SetFontHoverStyle(int32_t v) override { SetFont(HoverLabels.Style, static_cast<uint8_t>(v)); }
    void SetHoverColor(int32_t v) override { SetVisual(HoverColor, v); }
    VOBE_FIELD_PROPERTY(Int, Delay, Delay)
    VOBE_FIELD_PROPERTY(Flag, AutoScrap, AutoScrap)
    VOBE_FIELD_PROPERTY(Flag, RClickScrap, RClickScrap)
    VOBE_FIELD_PROPERTY(Str, OnOpening, OpeningHandler)
    VOBE_FIELD_PROPERTY(Str, OnOpened, OpenedHandler)
    VOBE_FIELD_PROPERTY(Str, OnClosing, ClosingHandler)
    VOBE_FIELD_PROPERTY(Str, OnClosed, ClosedHandler)
    // The height the opening animation grows to while it runs.
    int32_t GetOrigHeight() override { return PlayState == 1 || PlayState == 3 ? FullHeight : Height; }
    int32_t GetPlayState() override { return PlayState; }
    void SetPlayState(int32_t state) override;
    int32_t GetHoverColor() override { return HoverColor; }
    void SelectHovered() override;
    bool Update() override;
    bool CancelByRightClick() override;
    void MouseRightDown() override;
    void KeyRepeat() override;

    void SaveToStream(TStream& s) override;
    void LoadFromStream(TStream& s, int32_t version) override;
};

} // namespace vobe

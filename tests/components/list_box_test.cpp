// Text list boxes and pop-up menus: items from text, hover and selection by keys and pointer, the
// scroll bar's geometry and repeat, the frame cells, the size recomputed only when a flagged property
// changed, and the menu's opening, closing and deletion.
#include <gtest/gtest.h>

#include "common/event_queue.h"
#include "components/vobe_list_box.h"
#include "framework/vobe_base_list.h"
#include "image_test_util.h"
#include "platform/globals.h"
#include "platform/keys.h"
#include "values/param_collection.h"

namespace vobe {
namespace {

using test::Px;
using test::Solid;
using test::TFrameContent;
using test::VskBytes;

class ListBox : public test::TImageScene {
protected:
    ListBox() {
        CreateParamCollection();
        SavedDelta = FrameDelta;
        SavedClock = GameClock;
        FrameDelta = 16;
        GameClock = 1000;
        S.SetWidth(200);
        S.SetHeight(200);
        // Seven scroll cells of 6 x 6 side by side; two check cells of 4 x 4.
        Files["scroll.vsk"] = VskBytes({Solid(42, 6, 0x808080)});
        Files["check.vsk"] = VskBytes({Solid(8, 4, 0x00FF00)});
    }
    ~ListBox() override {
        FrameDelta = SavedDelta;
        GameClock = SavedClock;
        S.Reset();
        FreeParamCollection();
    }
    template <class T = TVobeCustomListBox> T* List(const std::string& text, int32_t rows) {
        T* l = New<T>();
        l->SetText(text);
        l->SetRowCount(rows);
        l->SetFontHeight(12);
        for (auto set : {&TVobeCustomListBox::SetOnSelect, &TVobeCustomListBox::SetOnMapIn,
                         &TVobeCustomListBox::SetOnMapOut})
            (l->*set)("h.vsb");
        l->Relayout();
        return l;
    }
    void Key(TVobeControl* c, int vk, bool pressed = false) {
        S.Repeated.fill(0);
        S.Pressed.fill(0);
        S.Repeated[static_cast<size_t>(vk)] = 1;
        if (pressed) S.Pressed[static_cast<size_t>(vk)] = 1;
        c->KeyRepeat();
        S.Repeated.fill(0);
        S.Pressed.fill(0);
    }
    void Point(int32_t x, int32_t y) {
        S.Base0->MouseX = x;
        S.Base0->MouseY = y;
    }
    std::vector<std::string> Queue() { return test::TakeQueuedEvents(S.Events); }
    int32_t SavedDelta = 0, SavedClock = 0;
};

TEST_F(ListBox, TheTextGivesOneItemPerLineWithoutTheBreaksAroundIt) {
    TVobeCustomListBox* l = List("\r\nA\r\nB\r\n", 3);
    EXPECT_EQ(l->Items, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(l->GetText(), "A\r\nB");
    EXPECT_EQ(l->NormalLabels.Count(), 2);
    EXPECT_EQ(l->HoverLabels.Line(1)->Text(), "B");
    EXPECT_EQ(l->GetCount(), 2);
    l->SetText("X\nY\rZ");
    EXPECT_EQ(l->Items, (std::vector<std::string>{"X", "Y", "Z"}));
    EXPECT_FALSE(l->GetItemCheck(3));
    l->SetItemCheck(1, true);
    EXPECT_TRUE(l->GetItemCheck(1));
    l->SetText("");
    EXPECT_EQ(l->GetCount(), 0);
}

TEST_F(ListBox, KeysMoveTheHoverAndScrollItIntoView) {
    TVobeCustomListBox* l = List("a\nb\nc\nd\ne", 2);
    struct Step {
        int vk;
        int32_t hovered, top;
    };
    const Step steps[] = {
        {VK_DOWN, 0, 0}, {VK_DOWN, 1, 0},  {VK_DOWN, 2, 1},  {VK_NEXT, 4, 3}, {VK_DOWN, 4, 3},
        {VK_UP, 3, 3},   {VK_PRIOR, 1, 1}, {VK_PRIOR, 0, 0}, {VK_UP, 0, 0},
    };
    for (const Step& s : steps) {
        Key(l, s.vk);
        EXPECT_EQ(l->Hovered, s.hovered) << s.vk;
        EXPECT_EQ(l->TopIndex, s.top) << s.vk;
    }
    for (int vk : {VK_UP, VK_PRIOR, VK_DOWN, VK_NEXT}) {
        l->SetHover(-1);
        Key(l, vk);
        EXPECT_EQ(l->Hovered, vk == VK_UP || vk == VK_PRIOR ? 4 : 0) << vk;
    }
    // Moving from item to item posts only the map-in; the index is cleared by every hover change.
    l->SetHover(-1);
    Queue();
    l->Index = 3;
    Key(l, VK_DOWN);
    EXPECT_EQ(l->Index, -1);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"104 a 0"}));
    Key(l, VK_DOWN);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"104 b 1"}));
}

TEST_F(ListBox, ThePointerHoversRowsAndAReleaseSelects) {
    TVobeCustomListBox* l = List("a\nb\nc", 3);
    l->SetLineSpace(4);
    l->Relayout();
    l->SetLeft(10);
    l->SetTop(20);
    const int32_t rowH = l->RowHeight();
    ASSERT_GT(rowH, 4);
    // Row k starts at 20 + k * (rowH + 4); the boundaries lie 2 above.
    auto at = [&](int32_t y) { return l->ItemAt({12, y}); };
    EXPECT_EQ(at(19), -1); // above the area (the gap reaches min(2, margin 0) = 0 above)
    EXPECT_EQ(at(20), 0);
    EXPECT_EQ(at(20 + rowH + 1), 0);
    EXPECT_EQ(at(20 + rowH + 2), 1);
    EXPECT_EQ(at(20 + 2 * (rowH + 4) - 2), 2);
    EXPECT_EQ(l->ItemAt({9, 20}), -1);
    Point(12, 21);
    l->MouseMove();
    EXPECT_EQ(Queue(), (std::vector<std::string>{"104 a 0"}));
    Point(12, 20 + rowH + 5);
    l->MouseMove();
    EXPECT_EQ(Queue(), (std::vector<std::string>{"104 b 1"}));
    l->MouseLeftDown();
    EXPECT_EQ(l->ScrollMode, 5);
    l->MouseLeftUp();
    EXPECT_EQ(l->Index, 1);
    EXPECT_EQ(ParamCollection->SelStr, "b");
    EXPECT_EQ(ParamCollection->SelIndex, 1);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"72 b 1"}));
    l->MouseOut(nullptr);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"105 b 1"}));
}

TEST_F(ListBox, AScrollArrowStepsAtOnceThenAfter300msThenEvery50ms) {
    TVobeCustomListBox* l = List("0\n1\n2\n3\n4\n5\n6\n7\n8\n9", 3);
    l->SetScrollSource("scroll.vsk");
    EXPECT_EQ(l->ScrollW, 6);
    EXPECT_EQ(l->ScrollH, 6);
    l->Relayout();
    ASSERT_TRUE(l->ScrollBarShown());
    const int32_t x = l->Width - 3, y = l->Height - 3; // on the down arrow
    EXPECT_EQ(l->ScrollPartAt({x, y}), 2);
    Point(x, y);
    l->MouseLeftDown();
    EXPECT_EQ(l->ScrollMode, 2);
    EXPECT_EQ(l->TopIndex, 1);
    std::vector<int32_t> stepsAt;
    for (int32_t t = 16; t <= 416; t += 16) {
        GameClock = 1000 + t;
        if (t == 368) Point(x - 20, y); // off the arrow: the clock runs on, nothing steps
        if (t == 400) Point(x, y);
        const int32_t before = l->TopIndex;
        l->MouseCaptureTick();
        if (l->TopIndex != before) stepsAt.push_back(t);
    }
    EXPECT_EQ(stepsAt, (std::vector<int32_t>{304, 352, 400}));
    l->MouseLeftUp();
    EXPECT_EQ(l->ScrollMode, -1);
    // A missing picture leaves the old one.
    l->SetScrollSource("none.vsk");
    EXPECT_EQ(l->ScrollW, 6);
}

TEST_F(ListBox, TheThumbFollowsTheTopIndexAndTheTopIndexTheThumb) {
    TVobeCustomListBox* l = List("0\n1\n2\n3\n4\n5\n6\n7\n8\n9", 3);
    l->SetScrollSource("scroll.vsk");
    l->Relayout();
    l->SetHeight(88); // the track is 88 - 3 x 6 = 70 high for 7 positions
    for (int32_t top : {0, 3, 7}) {
        l->SetTopIndex(top);
        EXPECT_EQ(l->ThumbTop(), 6 + 70 * top / 7);
    }
    struct Case {
        int32_t y, top;
    };
    // (y - 6 - 3) x 7 / 70, halves to even.
    const Case cases[] = {{0, 0}, {9, 0}, {34, 2}, {44, 4}, {45, 4}, {43, 3}, {79, 7}, {500, 7}};
    for (const Case& c : cases) EXPECT_EQ(l->TopIndexForThumb(c.y), c.top) << c.y;
    l->SetTopIndex(-5);
    EXPECT_EQ(l->TopIndex, 0);
    l->SetTopIndex(50);
    EXPECT_EQ(l->TopIndex, 7);
    // Dragging the thumb.
    l->SetTopIndex(0);
    Point(l->Width - 3, 8);
    l->MouseLeftDown();
    EXPECT_EQ(l->ScrollMode, 0);
    Point(l->Width - 3, 8 + 30);
    l->MouseMove();
    EXPECT_EQ(l->TopIndex, l->TopIndexForThumb(38 - l->DragOffset));
    EXPECT_EQ(l->TopIndex, 3);
}

TEST_F(ListBox, TheSizeIsRecomputedOnlyAfterAFlaggedChange) {
    TVobeCustomListBox* l = List("a\nbb\nc", 2);
    l->SetLineSpace(3);
    l->SetMarginY(2);
    l->SetBorderWidth(1);
    S.Update();
    // 2 rows of 12 + one line space + the border and margins.
    EXPECT_EQ(l->Height, 2 * 12 + 3 + 2 + 4);
    EXPECT_EQ(l->Width, l->NormalLabels.MaxWidth() + 2);
    l->SetHeight(5);
    l->SetLeft(30);
    S.Update();
    EXPECT_EQ(l->Height, 5);
    l->SetFontHeight(14);
    S.Update();
    EXPECT_EQ(l->Height, 2 * 14 + 3 + 2 + 4);
    l->SetCheckSource("check.vsk");
    S.Update();
    EXPECT_EQ(l->CheckW, 4);
    EXPECT_EQ(l->Width, l->NormalLabels.MaxWidth() + 2 + 4);
}

TEST_F(ListBox, TheFrameCellsAreTiledWithTheirAlignment) {
    const int32_t tl = 0x0000F0, tr = 0x00F000, bl = 0xF00000, br = 0xF0F000, edge = 0x303030;
    Files["tl.vsk"] = VskBytes({Solid(2, 2, tl)});
    Files["tr.vsk"] = VskBytes({Solid(2, 2, tr)});
    Files["bl.vsk"] = VskBytes({Solid(2, 2, bl)});
    Files["br.vsk"] = VskBytes({Solid(2, 2, br)});
    Files["e.vsk"] = VskBytes({Solid(2, 2, edge)});
    TFrameContent stripes;
    stripes.Width = stripes.Height = 3;
    stripes.Colour = [](int32_t x, int32_t) { return 0x100000 * (x + 1); };
    Files["cc.vsk"] = VskBytes({stripes});
    TVobeCustomListBox* l = List("", 0);
    const char* names[] = {"tl", "e", "tr", "e", "cc", "e", "bl", "e", "br"};
    for (int32_t i = 0; i < 9; ++i) l->SetBorderSource(i, std::string(names[i]) + ".vsk");
    l->SetBorderWidth(1);
    l->SetBorderColor(0xFFFFFF);
    l->SetAlpha(255);
    l->Relayout();
    EXPECT_EQ(l->Width, 2 + 2 + 2);
    l->SetBounds(2, 2, 10, 10);
    DrawAll(0);
    EXPECT_EQ(At(2, 2), 0xFFFFFFu);
    EXPECT_EQ(At(11, 11), 0xFFFFFFu);
    EXPECT_EQ(At(3, 3), Px(tl));
    EXPECT_EQ(At(10, 3), Px(tr));
    EXPECT_EQ(At(3, 10), Px(bl));
    EXPECT_EQ(At(10, 10), Px(br));
    EXPECT_EQ(At(6, 3), Px(edge));
    // The centre: 4 x 4 from (5, 5), columns 1, 2, 3, 1 of the picture from the start...
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(5 + x, 6), Px(0x100000 * (x % 3 + 1))) << x;
    // ... and with the end alignment the tiling starts 4 mod 3 = 1 pixel earlier.
    l->SetBorderHAlign(4, 2);
    DrawAll(0);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(5 + x, 6), Px(0x100000 * ((x + 1) % 3 + 1))) << x;
}

TEST_F(ListBox, AMenuOpensAndClosesThroughItsPhases) {
    auto* m = List<TVobeMenu>("a\nb", 2);
    m->SetPlayState(2); // already closed: nothing
    m->SetOnOpening("o.vsb");
    m->SetOnOpened("o.vsb");
    m->SetOnClosing("c.vsb");
    m->SetOnClosed("c.vsb");
    m->SetHandleKey(true);
    Queue();
    m->SetPlayState(1);
    EXPECT_EQ(m->Phase, 100);
    EXPECT_EQ(S.Focused, m);
    const int32_t full = 2 * 12;
    S.Update(); // 100: laid out, opening posted, the height starts at 0
    EXPECT_EQ(m->FullHeight, full);
    EXPECT_EQ(m->Height, 0);
    EXPECT_EQ(m->GetOrigHeight(), full);
    S.Update(); // 101
    S.Update(); // 102 with Delay 0: open at once
    EXPECT_EQ(m->Height, full);
    EXPECT_EQ(m->Phase, 0);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"74", "75"}));
    m->SetPlayState(1); // the stored state is 1: the opening runs again
    EXPECT_EQ(m->Phase, 100);
    S.Update();
    S.Update();
    S.Update();
    EXPECT_EQ(Queue(), (std::vector<std::string>{"74", "75"}));
    m->SetPlayState(0); // stored 1: open now
    EXPECT_EQ(Queue(), (std::vector<std::string>{"74", "75"}));
    m->SetPlayState(0); // stored 0: nothing
    EXPECT_TRUE(Queue().empty());
    m->SetPlayState(2);
    EXPECT_EQ(m->Height, 0);
    Queue();
    // A delay: the height grows with the clock.
    m->Delay = 100;
    m->SetPlayState(1);
    S.Update();
    S.Update();
    GameClock += 50;
    S.Update();
    EXPECT_EQ(m->Height, full / 2);
    GameClock += 50;
    S.Update();
    EXPECT_EQ(m->Height, full);
    // Closing animated: suspended at once, deleted once its closing handlers have run.
    m->SetPlayState(3);
    S.Update();
    EXPECT_TRUE(m->IsSuspended());
    GameClock += 100;
    S.Update();
    EXPECT_EQ(m->Phase, 302);
    S.Update();
    EXPECT_TRUE(S.HasObject(m)); // the closing events are still queued
    EXPECT_EQ(Queue(), (std::vector<std::string>{"74", "75", "76", "77"}));
    S.Update();
    EXPECT_FALSE(S.HasObject(m));
}

TEST_F(ListBox, AMenuSelectionWithAutoScrapClosesAndKeysNeedAnOpenMenu) {
    auto* m = List<TVobeMenu>("a\nb\nc", 3);
    m->SetAutoScrap(true);
    m->SetOnClosed("c.vsb");
    m->SetOnKeyRepeat("k.vsb");
    // Closed: keys do nothing, not even the key event.
    Key(m, VK_DOWN);
    EXPECT_EQ(m->Hovered, -1);
    EXPECT_TRUE(Queue().empty());
    m->SetPlayState(0);
    Key(m, VK_DOWN);
    Key(m, VK_DOWN);
    Queue();
    Key(m, VK_RETURN, true);
    EXPECT_EQ(m->Index, 1);
    EXPECT_EQ(ParamCollection->SelStr, "b");
    // Suspended by the selection: no key event follows.
    EXPECT_EQ(Queue(), (std::vector<std::string>{"72 b 1"}));
    EXPECT_TRUE(m->IsSuspended());
    EXPECT_EQ(m->Phase, 300);
    Key(m, VK_RETURN, true); // no second selection
    EXPECT_TRUE(Queue().empty());
    S.Update(); // 300: the closing events
    S.Update(); // 301
    EXPECT_EQ(Queue(), (std::vector<std::string>{"77"}));
    S.Update(); // 302
    S.Update();
    EXPECT_FALSE(S.HasObject(m));
}

TEST_F(ListBox, ARightClickOrEscapeClosesAMenuWithRClickScrap) {
    auto* m = List<TVobeMenu>("a\nb", 2);
    m->SetPlayState(0);
    Key(m, VK_ESCAPE, true); // without RClickScrap Escape does nothing
    EXPECT_EQ(m->Phase, 0);
    m->SetRClickScrap(true);
    Key(m, VK_ESCAPE, true);
    EXPECT_EQ(m->Phase, 10);
    S.Update(); // 10: close animated
    EXPECT_EQ(m->PlayState, 3);
    S.Update(); // 200
    S.Update(); // 201 with Delay 0: closed
    S.Update(); // 302: no closing handler queued
    EXPECT_FALSE(S.HasObject(m));
    // The scene's right-click cancel takes a menu once.
    auto* n = List<TVobeMenu>("a", 1);
    n->SetPlayState(0);
    EXPECT_TRUE(n->CancelByRightClick());
    EXPECT_EQ(n->Phase, 10);
    EXPECT_FALSE(n->CancelByRightClick());
    // A right click on the menu itself clears the selection and closes it.
    auto* o = List<TVobeMenu>("a", 1);
    o->SetPlayState(0);
    o->SetRClickScrap(true);
    ParamCollection->SelIndex = 4;
    ParamCollection->SelStr = "x";
    o->MouseRightDown();
    EXPECT_EQ(ParamCollection->SelIndex, -1);
    EXPECT_EQ(ParamCollection->SelStr, "");
    EXPECT_EQ(o->PlayState, 3);
}

} // namespace
} // namespace vobe

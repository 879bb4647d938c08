// Picture buttons: their states with the pointer and the keys, the clicked pictures with and without
// AutoScrap, radio groups, and the pattern over a marked control.
#include <gtest/gtest.h>

#include "components/vobe_box.h"
#include "components/vobe_button.h"
#include "framework/vobe_base_list.h"
#include "image_test_util.h"
#include "platform/globals.h"
#include "platform/keys.h"
#include "values/param_collection.h"

namespace vobe {
namespace {

using test::Solid;
using test::VskBytes;

class Button : public test::TImageScene {
protected:
    Button() {
        SavedDelta = FrameDelta;
        FrameDelta = 16;
        Files["n.vsk"] = VskBytes({Solid(10, 6, 0x0000C0)});
        Files["h.vsk"] = VskBytes({Solid(10, 6, 0x00FFFF)});
        Files["p.vsk"] = VskBytes({Solid(10, 6, 0x0000FF)});
        // Two frames of 40 ms: the clicked pictures end after 80 ms.
        Files["c.vsk"] = VskBytes({Solid(10, 6, 0xFF00FF, 40), Solid(10, 6, 0x00FF00, 40)});
    }
    ~Button() override { FrameDelta = SavedDelta; }
    TVobeButton* Make(int32_t left, bool clicked = true, TVobeControl* parent = nullptr) {
        auto* b = New<TVobeButton>(parent);
        b->SetSource("n.vsk");
        b->SetHoverSource("h.vsk");
        b->SetPressedSource("p.vsk");
        if (clicked) b->SetClickedSource("c.vsk");
        b->SetLeft(left);
        b->SetOnNotify("notify.vsb");
        b->SetOnPlayEnd("end.vsb");
        b->SetOnMouseOut("out.vsb");
        b->SetOnLBtnDown("down.vsb");
        b->SetOnLBtnUp("up.vsb");
        return b;
    }
    void Pointer(int32_t x, int32_t y) {
        S.Base0->MouseX = x;
        S.Base0->MouseY = y;
    }
    // The kinds of the queued events, in order; the queue is emptied.
    std::vector<int> Queue() {
        std::vector<int> q;
        for (int32_t i = 0; i < S.Events.Count(); ++i) q.push_back(S.Events.Items(i)->Kind);
        S.Events.Clear();
        return q;
    }
    // Runs the scene's updates for n frames; false when the object was freed.
    bool Frames(int32_t n, TVobeObject* o) {
        for (int32_t i = 0; i < n; ++i) S.Update();
        return S.HasObject(o);
    }
    int32_t SavedDelta = 0;
};

TEST_F(Button, PointerStatesAndAClickThatPlaysTheClickedPictures) {
    TVobeButton* b = Make(0);
    Pointer(2, 2);
    b->MouseMove();
    EXPECT_EQ(b->State, 1);
    EXPECT_EQ(Queue(), std::vector<int>{});
    b->MouseLeftDown(); // no left-down event, the capture is taken
    EXPECT_EQ(Queue(), std::vector<int>{});
    EXPECT_EQ(b->State, 2);
    EXPECT_EQ(b->Pressing, 1);
    EXPECT_TRUE(S.Base0->Capture & cbLeft);
    Pointer(30, 2); // off the button while held: normal pictures
    b->MouseMove();
    EXPECT_EQ(b->State, 0);
    Pointer(2, 2);
    b->MouseMove();
    EXPECT_EQ(b->State, 2);
    b->MouseLeftUp();
    EXPECT_EQ(b->State, 3);
    EXPECT_EQ(b->Pressing, 0);
    EXPECT_EQ(Queue(), std::vector<int>{PR_ONNOTIFY});
    b->MouseMove(); // the clicked pictures play on; the hover only becomes the state to return to
    EXPECT_EQ(b->State, 3);
    EXPECT_EQ(b->ReturnState, 1);
    EXPECT_TRUE(Frames(4, b)); // 64 ms: still the clicked pictures, second frame
    EXPECT_EQ(b->State, 3);
    EXPECT_EQ(b->Current, 1);
    EXPECT_TRUE(Frames(1, b)); // 80 ms: the end
    EXPECT_EQ(b->State, 1);
    EXPECT_EQ(Queue(), std::vector<int>{PR_ONPLAYEND});
}

TEST_F(Button, LeavingDuringTheClickedPicturesReturnsToNormalAndPostsTheOutEvent) {
    TVobeButton* b = Make(0);
    Pointer(2, 2);
    b->MouseMove();
    b->MouseLeftDown();
    b->MouseLeftUp();
    b->MouseMove();
    Queue();
    Pointer(30, 2);
    b->MouseOut(nullptr);
    EXPECT_EQ(b->State, 3);
    EXPECT_EQ(b->ReturnState, 0);
    EXPECT_EQ(Queue(), std::vector<int>{PR_ONMOUSEOUT});
    Frames(5, b);
    EXPECT_EQ(b->State, 0);
}

TEST_F(Button, ClickEndsByAutoScrapOrByTheStateToReturnTo) {
    // With clicked pictures and AutoScrap: they play once, then the button goes.
    TVobeButton* a = Make(0);
    a->SetAutoScrap(true);
    a->Click();
    EXPECT_TRUE(Frames(4, a));
    EXPECT_FALSE(Frames(1, a));
    // Without clicked pictures and with AutoScrap: gone at the next frame.
    TVobeButton* b = Make(0, false);
    b->SetAutoScrap(true);
    b->Click();
    EXPECT_EQ(b->Pressing, -1);
    EXPECT_FALSE(Frames(1, b));
    // A release after such a click leaves the deletion request standing.
    TVobeButton* c = Make(0, false);
    c->SetAutoScrap(true);
    Pointer(2, 2);
    c->MouseLeftDown();
    c->MouseLeftUp();
    EXPECT_EQ(c->Pressing, -1);
    EXPECT_FALSE(Frames(1, c));
    // The click event is posted for every click, even with one still queued.
    Queue();
    TVobeButton* d = Make(0, false);
    d->Click();
    d->Click();
    EXPECT_EQ(Queue(), (std::vector<int>{PR_ONNOTIFY, PR_ONNOTIFY}));
    EXPECT_EQ(d->State, 0);
}

TEST_F(Button, AStateToReturnToWithoutPicturesFallsBackToNormal) {
    TVobeButton* b = Make(0);
    b->SetHoverSource("");
    b->Click();
    b->MouseMove(); // asks for the hover state, which has no pictures
    EXPECT_EQ(b->ReturnState, 1);
    Frames(5, b);
    EXPECT_EQ(b->State, 0);
    EXPECT_EQ(b->Current, 0);
    // A state source of another kind leaves the state without pictures; SetState refuses it.
    b->SetPressedSource("p.txt");
    b->SetState(2);
    EXPECT_EQ(b->State, 0);
}

TEST_F(Button, AStateSourceThatIsAMotionDrivesTheButtonInThatState) {
    TVobeButton* b = Make(0);
    b->SetHoverSource("walk.vmt");
    ASSERT_NE(b->StateMotions[0], nullptr);
    EXPECT_EQ(b->Motion, nullptr); // the normal state keeps its frames
    EXPECT_EQ(b->GetMotion(), nullptr);
    EXPECT_EQ(b->StateMotions[0]->GetTarget(), b);
    Pointer(2, 2);
    b->MouseMove();
    EXPECT_EQ(b->State, 1);
    EXPECT_EQ(b->GetMotion(), b->StateMotions[0].get());
    b->SetHoverSource("h.vsk"); // frames again: the motion goes
    EXPECT_EQ(b->StateMotions[0], nullptr);
    EXPECT_EQ(b->Current, 0);
}

TEST_F(Button, ReturnAndSpaceClickTheFocusedButton) {
    TVobeButton* b = Make(0, false);
    b->SetOnKeyRepeat("key.vsb");
    for (int vk : {VK_RETURN, VK_SPACE, VK_ESCAPE}) {
        S.Repeated.fill(0);
        S.Repeated[static_cast<size_t>(vk)] = 1;
        b->KeyRepeat();
        if (vk == VK_ESCAPE)
            EXPECT_EQ(Queue(), std::vector<int>{PR_ONKEYREPEAT});
        else
            EXPECT_EQ(Queue(), (std::vector<int>{PR_ONNOTIFY, PR_ONKEYREPEAT}));
    }
}

TEST_F(Button, GroupsKeepAtMostOneSelected) {
    struct Case {
        bool allowAllUp;
        int click; // button clicked after the first was selected
        bool first, second;
    };
    const Case cases[] = {
        {false, 0, true, false}, // the selected one: nothing changes
        {false, 1, false, true}, // the other takes the selection
        {true, 0, false, false}, // the selected one lets go: the group is empty
        {true, 1, false, true},
    };
    for (const Case& c : cases) {
        auto* panel = New<TVobeBox>();
        TVobeButton* b[2] = {Make(0, true, panel), Make(20, true, panel)};
        b[0]->SetName("b0");
        b[1]->SetName("b1");
        b[0]->SetGroupIndex(1);
        b[1]->SetGroupIndex(1);
        b[0]->SetAllowAllUp(c.allowAllUp);
        EXPECT_TRUE(b[0]->Selected);
        EXPECT_EQ(b[1]->AllowAllUp, c.allowAllUp); // the whole group takes the setting
        b[c.click]->Click();
        EXPECT_EQ(b[0]->Selected, c.first) << c.allowAllUp << c.click;
        EXPECT_EQ(b[1]->Selected, c.second) << c.allowAllUp << c.click;
        EXPECT_EQ(b[0]->State, c.first ? 2 : 0);
        EXPECT_EQ(b[1]->State, c.second ? 2 : 0);
    }
    // Group 0 has no selection; AllowAllUp needs a parent and a group.
    auto* loose = NewVobeObject<TVobeButton>(&S);
    loose->SetSelected(true);
    EXPECT_FALSE(loose->Selected);
    loose->SetGroupIndex(3);
    loose->SetAllowAllUp(true);
    EXPECT_FALSE(loose->AllowAllUp);
}

TEST_F(Button, AGroupMadeWithAllowAllUpStartsWithItsFirstButtonSelected) {
    // Creation applies the group before AllowAllUp, so the group rule picks the first button; the
    // script can still empty the group afterwards.
    TVobeButton* a = Make(0);
    a->SetGroupIndex(2);
    a->SetAllowAllUp(true);
    TVobeButton* b = Make(20);
    b->SetGroupIndex(2);
    b->SetAllowAllUp(true);
    EXPECT_TRUE(a->Selected);
    EXPECT_FALSE(b->Selected);
    a->SetSelected(false);
    EXPECT_FALSE(a->Selected);
    EXPECT_FALSE(b->Selected);
}

TEST_F(Button, AMarkedControlIsOverdrawnWithTheDitherPattern) {
    auto* box = New<TVobeBox>();
    box->SetBounds(3, 4, 6, 5);
    box->SetColor(0x0000FF);
    box->SetMarked(true);
    DrawAll(0x202020);
    for (int32_t y = 4; y < 9; ++y)
        for (int32_t x = 3; x < 9; ++x)
            EXPECT_EQ(At(x, y), (x + y) % 2 == 0 ? 0xFFFFFFu : test::Px(0x0000FF)) << x << "," << y;
    EXPECT_EQ(At(2, 4), 0x202020u);
    EXPECT_EQ(At(9, 5), 0x202020u);
    box->SetMarked(false);
    DrawAll(0x202020);
    EXPECT_EQ(At(4, 4), test::Px(0x0000FF));
}

} // namespace
} // namespace vobe

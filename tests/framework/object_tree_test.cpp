// Naming, lookup, parents and children, order, placement, hit testing, events and deletion of the
// object tree.
#include <cmath>

#include <gtest/gtest.h>

#include "components/vobe_box.h"
#include "components/vobe_image.h"
#include "components/vobe_sound.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_cabinet.h"
#include "framework/vobe_prop_motion.h"
#include "framework/vobe_timer.h"
#include "graphics/dibx.h"
#include "platform/globals.h"

namespace vobe {
namespace {

const std::string kB0 = std::string("\x01") + "BASE0";
const std::string kB1 = std::string("\x01") + "BASE1";

class ObjectTree : public ::testing::Test {
protected:
    ObjectTree() {
        Scene.SetWidth(640);
        Scene.SetHeight(480);
    }
    // Creates the object in the fixture's scene and sets its name before any parent is set. Only
    // objects that are controls get a parent: the given one, or the front base Base0 when none is
    // given. Components such as sounds or timers stay without a parent.
    template <class T> T* Add(const std::string& name, TVobeControl* parent = nullptr) {
        T* o = NewVobeObject<T>(&Scene);
        o->SetName(name);
        if (auto* c = dynamic_cast<TVobeControl*>(o)) c->SetParent(parent ? parent : Scene.Base0);
        return o;
    }
    // Reads Children in the order they are stored, so the ordering tests see the sorted sequence
    // directly.
    std::vector<std::string> ChildNames(TVobeControl* c) {
        std::vector<std::string> v;
        for (TVobeObject* o : c->Children) v.push_back(o->Name);
        return v;
    }
    TVobeBaseList Scene;
};

// The default name is the prefix plus the lowest number not in use. Renaming b frees "object1", so
// both UniqueName and the next new box take it instead of "object3".
TEST_F(ObjectTree, DefaultNamesAreTheFirstFreeObjectN) {
    TVobeBox* a = NewVobeObject<TVobeBox>(&Scene);
    TVobeBox* b = NewVobeObject<TVobeBox>(&Scene);
    TVobeBox* c = NewVobeObject<TVobeBox>(&Scene);
    EXPECT_EQ(a->Name, "object0");
    EXPECT_EQ(b->Name, "object1");
    EXPECT_EQ(c->Name, "object2");
    b->SetName("x");
    EXPECT_EQ(Scene.UniqueName("object"), "object1");
    EXPECT_EQ(NewVobeObject<TVobeBox>(&Scene)->Name, "object1");
    ASSERT_EQ(Scene.Objects.size(), 4u);
    EXPECT_EQ(Scene.Objects[0], a); // creation order
}

// When a second control takes a name, the older one is renamed. A number after the last "_" is
// raised past every name already taken; otherwise "_2" is appended. For example, "btn_3" with
// "btn_4" and "btn_5" taken becomes "btn_6".
TEST_F(ObjectTree, ANewControlRenamesTheOlderOwner) {
    struct Case {
        std::string Old;
        std::vector<std::string> Taken;
        std::string Renamed;
    } cases[] = {
        {"btn", {}, "btn_2"},
        {"btn_3", {}, "btn_4"},
        {"btn_3", {"btn_4", "btn_5"}, "btn_6"},
        {"a_1", {}, "a_1_2"},
        {"a_x", {}, "a_x_2"},
        {"_5", {}, "_5_2"}, // the first byte never splits
        {"a_b_7", {}, "a_b_8"},
        {"x_2147483647", {}, "x_2147483648"},
        {"x_2147483648", {}, "x_2147483648_2"}, // beyond 32 bits: no number
        // 0x83 0x5F is one double-byte character: its trail byte is no "_".
        {"\x83_9", {}, "\x83_9_2"},
    };
    // Each case gets a fresh scene, so names left from one case cannot collide with the next.
    for (const Case& c : cases) {
        TVobeBaseList scene;
        TVobeBox* old = NewVobeObject<TVobeBox>(&scene);
        old->SetName(c.Old);
        for (const std::string& t : c.Taken) NewVobeObject<TVobeBox>(&scene)->SetName(t);
        TVobeBox* young = NewVobeObject<TVobeBox>(&scene);
        young->SetName(c.Old);
        EXPECT_EQ(young->Name, c.Old);
        EXPECT_EQ(old->Name, c.Renamed) << c.Old;
        // Unlike a component in the same position, the renamed control stays alive.
        EXPECT_FALSE(scene.IsDeleted(old));
    }
}

// For components a duplicate name works the other way: the older one is marked deleted and loses
// its name at once, but it stays in Objects until the next Update removes it.
TEST_F(ObjectTree, ANewComponentReplacesTheOlderOne) {
    TVobeSound* old = Add<TVobeSound>("bgm");
    TVobeSound* young = Add<TVobeSound>("bgm");
    EXPECT_TRUE(Scene.IsDeleted(old));
    EXPECT_EQ(old->Name, "");
    EXPECT_EQ(Scene.FindComponent("bgm"), young);
    Scene.Update(); // deleted at the next frame
    EXPECT_EQ(Scene.IndexOfObject(old), -1);
    EXPECT_EQ(Scene.Objects.size(), 1u);
}

TEST_F(ObjectTree, LookupOfBasesAndNames) {
    TVobeBox* box = Add<TVobeBox>("box");
    TVobeSound* snd = Add<TVobeSound>("snd");
    // Setting Current to 1 makes Base1 the front base for the lookups below.
    Scene.Current = 1;
    EXPECT_EQ(Scene.FindComponent(""), Scene.Base1);
    EXPECT_EQ(Scene.FindComponent(kB0), Scene.Base1); // the front base, whichever it is
    EXPECT_EQ(Scene.FindComponent("\x01"), Scene.Base0);
    EXPECT_EQ(Scene.FindControl(kB0), Scene.Base0); // absolute
    EXPECT_EQ(Scene.FindControl(kB1), Scene.Base1);
    EXPECT_EQ(Scene.FindControl("\x01"), Scene.Base0);
    EXPECT_EQ(Scene.FindControl(""), Scene.Base1);
    EXPECT_EQ(Scene.FindComponent("snd"), snd);
    EXPECT_EQ(Scene.FindControl("snd"), nullptr); // not a control
    EXPECT_EQ(Scene.FindControl("box"), box);
    EXPECT_EQ(Scene.FindComponent("BOX"), nullptr); // exact, case-sensitive
    Scene.MarkDeleted(box);
    EXPECT_EQ(Scene.FindControl("box"), nullptr);

    // ListNames returns how many names it added. With kind ctBox and owner Base0 only live boxes
    // count. With kind 0 and the scene itself as owner two names are counted. A null owner yields
    // none, even though names still holds entries from the call before.
    std::vector<std::string> names;
    Add<TVobeBox>("b2");
    EXPECT_EQ(Scene.ListNames(names, ctBox, Scene.Base0), 1); // the deleted box is not listed
    EXPECT_EQ(names, std::vector<std::string>{"b2"});
    names.clear();
    EXPECT_EQ(Scene.ListNames(names, 0, &Scene), 2);
    EXPECT_EQ(Scene.ListNames(names, 0, nullptr), 0);
}

TEST_F(ObjectTree, ParentChanges) {
    TVobeBox* a = Add<TVobeBox>("a");
    TVobeBox* b = Add<TVobeBox>("b", a);
    TVobeBox* c = Add<TVobeBox>("c", b);
    EXPECT_EQ(c->GetParentName(), "b");
    // SetParentName leaves the parent unchanged when the new parent would be the control itself or
    // one of its descendants.
    a->SetParentName("c"); // a cycle: ignored
    EXPECT_EQ(a->Parent, Scene.Base0);
    a->SetParentName("a");
    EXPECT_EQ(a->Parent, Scene.Base0);
    // An unknown name also leaves the parent unchanged.
    c->SetParentName("nobody");
    EXPECT_EQ(c->Parent, b);
    c->SetParentName(""); // the front base
    EXPECT_EQ(c->Parent, Scene.Base0);
    // Moving c to another parent takes it out of b's Children.
    EXPECT_EQ(ChildNames(b), std::vector<std::string>{});
    c->SetParentName("\x01"); // the back base
    EXPECT_EQ(c->Parent, Scene.Base1);
    Scene.Base0->SetParentName("a"); // a base has no parent
    EXPECT_EQ(Scene.Base0->Parent, nullptr);
    EXPECT_TRUE(a->IsAncestorOf(b));
    EXPECT_FALSE(b->IsAncestorOf(a));
    // GetBase walks up the parent chain. c now hangs from the back base, so its base is Base1.
    EXPECT_EQ(b->GetBase(), Scene.Base0);
    EXPECT_EQ(c->GetBase(), Scene.Base1);

    // Putting a control inside a cabinet makes it report InCabinet, and both it and the cabinet
    // report themselves invisible.
    TVobeCabinet* cab = Add<TVobeCabinet>("cab");
    b->SetParent(cab);
    EXPECT_TRUE(b->InCabinet());
    EXPECT_FALSE(b->GetVisible());
    EXPECT_FALSE(cab->GetVisible());
}

TEST_F(ObjectTree, ChildOrder) {
    TVobeBox* p = Add<TVobeBox>("p");
    Add<TVobeBox>("b", p);
    Add<TVobeBox>("a", p);
    Add<TVobeBox>("\x01\x01", p);
    Add<TVobeBox>("\x01z", p);
    TVobeBox* low = Add<TVobeBox>("zz", p);
    low->SetPriority(-1);
    // Children sort by priority, lower first; zz at -1 comes before a and b at 0, and equal
    // priorities follow their names.
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"\x01z", "zz", "a", "b", "\x01\x01"}));
    TVobeBox* b = dynamic_cast<TVobeBox*>(Scene.FindControl("b"));
    // The sort key is Priority plus MotionPriority. For b that is 0 + (-5) = -5, which is lower
    // than zz's -1, so b moves ahead of zz after SortChildren.
    b->MotionPriority = -5; // priorities count with the motion's offset
    p->SortChildren();
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"\x01z", "b", "zz", "a", "\x01\x01"}));
    // SetPriority also sorts again on its own. With 3 + 0 = 3, b moves past a, which sits at 0.
    b->SetPriority(3); // clears the motion offset and re-sorts
    EXPECT_EQ(b->MotionPriority, 0);
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"\x01z", "zz", "a", "b", "\x01\x01"}));
}

TEST_F(ObjectTree, Placement) {
    TVobeImage* img = Add<TVobeImage>("img");
    img->SetLeft(100);
    img->SetOffsetX(10);
    // The expected numbers fit a factor of 2 for ZoomX 512 applied to the offset only: 100 - 10*2
    // = 80.
    img->SetZoomX(512);
    EXPECT_EQ(img->GetScreenLeft(), 80);
    // With PosZoomed the position is scaled too: 100*2 - 20 = 180, and the anchor is 100*2 = 200.
    img->SetPosZoomed(true);
    EXPECT_EQ(img->GetScreenLeft(), 180);
    EXPECT_EQ(img->GetAnchorPoint().X, 200);

    TVobeBox* p = Add<TVobeBox>("p");
    p->SetBounds(20, 30, 100, 100);
    TVobeBox* c = Add<TVobeBox>("c", p);
    c->SetBounds(5, 6, 10, 10);
    c->SetPlusX(1);
    c->SetOffsetY(2);
    // Screen position adds the parent's origin, PlusX, and minus OffsetY: x = 20 + 5 + 1 = 26 and
    // y = 30 + 6 - 2 = 34.
    EXPECT_EQ(c->GetScreenRect(), Bounds(26, 34, 10, 10));
    // Local coordinates apply the same adjustments without the parent's origin: 5 + 1 = 6 and 6 -
    // 2 = 4.
    EXPECT_EQ(c->GetLocalLeft(), 6);
    EXPECT_EQ(c->GetLocalTop(), 4);
    EXPECT_EQ(c->ClientToScreen(TPoint{1, 1}), (TPoint{27, 35}));
    // MotionX is cleared only when SetLeft gets a value different from the current Left.
    c->MotionX = 99;
    c->SetLeft(5); // unchanged: MotionX stays
    EXPECT_EQ(c->MotionX, 99);
    c->SetLeft(7);
    EXPECT_EQ(c->MotionX, 0);
}

TEST_F(ObjectTree, HitTestFollowsIgnoreMouse) {
    TVobeBox* below = Add<TVobeBox>("below");
    below->SetBounds(0, 0, 100, 100);
    TVobeBox* top = Add<TVobeBox>("top");
    top->SetBounds(0, 0, 100, 100);
    // HitTest returns a control only when its IgnoreMouse value is in the given accept set. So 2
    // passes only the hover set, 3 the right and hover sets, and 4 the left and hover sets. Values
    // such as 5 or 255 are in no set, and then the hit falls through to the box below.
    const TAcceptSet left = AcceptSet({0, 4}), right = AcceptSet({0, 3}), hover = AcceptSet({0, 2, 3, 4});
    struct Case {
        int Ignore;
        TVobeObject* Left;
        TVobeObject* Right;
        TVobeObject* Hover;
    } cases[] = {
        {0, top, top, top},   {1, below, below, below}, {2, below, below, top},     {3, below, top, top},
        {4, top, below, top}, {5, below, below, below}, {255, below, below, below},
    };
    for (const Case& c : cases) {
        top->SetIgnoreMouse(c.Ignore);
        EXPECT_EQ(Scene.Base0->HitTest(TPoint{50, 50}, left), c.Left) << c.Ignore;
        EXPECT_EQ(Scene.Base0->HitTest(TPoint{50, 50}, right), c.Right) << c.Ignore;
        EXPECT_EQ(Scene.Base0->HitTest(TPoint{50, 50}, hover), c.Hover) << c.Ignore;
    }
    // Bounds of 0 and 100 cover x from 0 to 99, so x = 100 misses both boxes and hits the base.
    EXPECT_EQ(Scene.Base0->HitTest(TPoint{100, 50}, left), Scene.Base0); // right edge is outside
    top->SetVisible(false);
    top->SetIgnoreMouse(0);
    // An invisible control is skipped even when its IgnoreMouse value would accept the hit.
    EXPECT_EQ(Scene.Base0->HitTest(TPoint{50, 50}, left), below);
}

TEST_F(ObjectTree, InvalidationIsClippedByParentAndClipRect) {
    TVobeBox* p = Add<TVobeBox>("p");
    p->SetBounds(100, 100, 50, 50);
    TVobeBox* c = Add<TVobeBox>("c", p);
    // Clears the dirty rectangles left over from creating p and c, so only the next change is
    // counted.
    Scene.Base0->Dirty.Clear();
    // Worked numbers: the parent spans x from 100 to 150, and the child's new place, from 140 to
    // 170, is cut to 150; the old place, inside p, merges into the same rectangle.
    c->SetBounds(40, 40, 30, 30); // 140..170 is cut to the parent's 150
    ASSERT_EQ(Scene.Base0->Dirty.Count(), 1);
    EXPECT_EQ(Scene.Base0->Dirty.Get(0), Rect(140, 140, 150, 150));
    Scene.Base0->Dirty.Clear();
    // Moving c back produces dirty rectangles of its own; they are cleared before the clip steps.
    c->SetBounds(0, 0, 30, 30);
    Scene.Base0->Dirty.Clear();
    c->SetClipLeft(3);
    c->SetClipTop(4);
    // Clipping applies only when both ClipWidth and ClipHeight are nonzero, so this change still
    // dirties the whole control.
    c->SetClipWidth(1); // ClipHeight 0: still no clipping
    EXPECT_EQ(Scene.Base0->Dirty.Get(0), Bounds(100, 100, 30, 30));
    Scene.Base0->Dirty.Clear();
    c->SetClipHeight(1); // only the pixel (3, 4)
    Scene.Base0->Dirty.Clear();
    // With a 1×1 clip at (3, 4) a repaint dirties just 100+3, 100+4, one pixel wide.
    c->SetColor(5);
    ASSERT_EQ(Scene.Base0->Dirty.Count(), 1);
    EXPECT_EQ(Scene.Base0->Dirty.Get(0), Bounds(103, 104, 1, 1));
    Scene.Base0->Dirty.Clear();
    c->SetVisible(false);
    // A hidden control adds no dirty rectangle when its colour changes.
    c->SetColor(6);                           // hidden: nothing to repaint
    EXPECT_EQ(Scene.Base0->Dirty.Count(), 1); // only the hiding itself
}

// A control that notes the clip it is drawn with.
class TProbe : public TVobeControl {
public:
    using TVobeControl::TVobeControl;
    // Must point to a live vector before Draw is called; each draw appends the name and the
    // surface clip in effect at that moment.
    std::vector<std::pair<std::string, TRect>>* Log = nullptr;
    void Draw() override {
        Log->push_back({Name, GetSurface()->ClipRect});
        // Children are drawn after the entry is logged, so their entries show the clip narrowed by
        // this control.
        DrawChildren();
    }
};

// A base that draws into a DIB it owns, so a test can draw without any display panel.
class TSurfaceBase : public TVobeBase {
public:
    using TVobeBase::TVobeBase;
    TDIBX Surface;
    TCustomDIBX* GetSurface() override { return &Surface; }
};

TEST_F(ObjectTree, DrawingNarrowsTheClipPerChild) {
    TSurfaceBase base(&Scene);
    base.Surface.SetSize(100, 100, 32);
    base.Width = base.Height = 100;
    std::vector<std::pair<std::string, TRect>> log;
    // Takes a Rect as left, top, right, bottom and turns it into the width and height that
    // SetBounds expects.
    auto probe = [&](const std::string& name, TVobeControl* parent, TRect r) {
        TProbe* p = NewVobeObject<TProbe>(&Scene);
        p->Name = name;
        p->Log = &log;
        p->SetParent(parent);
        p->SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        return p;
    };
    TProbe* outer = probe("outer", &base, Rect(10, 10, 40, 40));
    probe("inner", outer, Rect(20, 20, 60, 60)); // at 30..70, cut by the outer's 40
    TProbe* pixel = probe("pixel", &base, Rect(50, 50, 60, 60));
    // With this clip the drawn area is 50+2 by 50+3, one pixel square: Rect(52, 53, 53, 54).
    pixel->SetClipLeft(2);
    pixel->SetClipTop(3);
    pixel->SetClipWidth(1);
    pixel->SetClipHeight(1);
    // Neither the hidden probe nor the one at x = 200, off the 100-pixel surface, is drawn, so
    // neither appears in the log.
    probe("hidden", &base, Rect(0, 0, 10, 10))->SetVisible(false);
    probe("away", &base, Rect(200, 0, 210, 10));
    base.Surface.ResetClip();
    base.Draw();
    const std::vector<std::pair<std::string, TRect>> expected = {
        {"outer", Rect(10, 10, 40, 40)}, {"inner", Rect(30, 30, 40, 40)}, {"pixel", Rect(52, 53, 53, 54)}};
    EXPECT_EQ(log, expected);
    // After Draw the surface clip is expected back at the state ResetClip left it in.
    EXPECT_EQ(base.Surface.ClipRect.Right, 0); // restored
    // Freed with the test's own base before the scene.
    for (TVobeObject* o : std::vector<TVobeObject*>(base.Children)) Scene.FreeObject(o);
}

// Each event kind has at most one entry in the queue per sender. The arguments are the pointer
// position relative to the control: 15 - 10 = 5 and 27 - 20 = 7.
TEST_F(ObjectTree, MouseEventsPostOncePerKind) {
    TVobeBox* b = Add<TVobeBox>("b");
    b->SetBounds(10, 20, 50, 50);
    b->OnLBtnDown = "down.vsb";
    b->OnMouseMove = "move.vsb";
    Scene.Base0->MouseX = 15;
    Scene.Base0->MouseY = 27;
    Scene.Base0->LeftClick = 1;
    b->MouseLeftDown();
    ASSERT_EQ(Scene.Events.Count(), 1);
    const TTimerData* e = Scene.Events.Items(0);
    EXPECT_EQ(e->Kind, PR_ONLBTNDOWN);
    EXPECT_EQ(e->Sender, b);
    EXPECT_EQ(e->Handler, "down.vsb");
    EXPECT_EQ(e->Args, (std::vector<std::string>{"5", "7"}));
    // Taking the press sets capture bit 4 and consumes the base's LeftClick latch.
    EXPECT_EQ(Scene.Base0->Capture & 4, 4);
    EXPECT_EQ(Scene.Base0->LeftClick, 0);
    b->MouseLeftDown(); // already queued: no second entry, no capture
    Scene.Base0->Capture = 0;
    b->MouseLeftDown();
    EXPECT_EQ(Scene.Events.Count(), 1);
    EXPECT_EQ(Scene.Base0->Capture, 0);
    // Two moves while the first entry is still queued leave a single move entry.
    b->MouseMove();
    b->MouseMove();
    EXPECT_EQ(Scene.Events.Count(), 2);
    b->MouseLeftUp(); // no handler: nothing posted, capture released
    EXPECT_EQ(Scene.Events.Count(), 2);

    b->SetIgnoreMouse(3); // right button and hover only
    Scene.Base0->LeftClick = 1;
    Scene.Events.Clear();
    // IgnoreMouse 3 does not accept the left button, so the control neither posts an event nor
    // takes the latch.
    b->MouseLeftDown();
    EXPECT_EQ(Scene.Events.Count(), 0);
    EXPECT_EQ(Scene.Base0->LeftClick, 1); // the click passes on
    b->SetIgnoreMouse(0);
    // A paused control consumes the latch but posts nothing.
    b->SetPaused(true);
    b->MouseLeftDown();
    EXPECT_EQ(Scene.Events.Count(), 0);
    EXPECT_EQ(Scene.Base0->LeftClick, 0); // paused: no event, but the latch is taken
}

TEST_F(ObjectTree, KeyEventsAndFocus) {
    TVobeBox* a = Add<TVobeBox>("a");
    TVobeBox* b = Add<TVobeBox>("b");
    a->SetHandleKey(true);
    b->SetHandleKey(true);
    // Making a control key-handling sets RefocusRequested.
    EXPECT_TRUE(Scene.RefocusRequested);
    EXPECT_EQ(Scene.Base0->FindFocusable(), b); // the topmost
    b->SetVisible(false);
    EXPECT_EQ(Scene.Base0->FindFocusable(), a);
    a->OnFocusIn = "in";
    a->OnKeyDown = "key";
    // SetFocus clears the request and posts the focus-in handler.
    Scene.SetFocus(a);
    EXPECT_FALSE(Scene.RefocusRequested);
    a->KeyDown();
    a->KeyDown();
    // One focus-in and one key-down entry; the second KeyDown found its kind already queued.
    ASSERT_EQ(Scene.Events.Count(), 2);
    EXPECT_EQ(Scene.Events.Items(0)->Kind, PR_ONFOCUSIN);
    EXPECT_EQ(Scene.Events.Items(1)->Kind, PR_ONKEYDOWN);
    a->SetVisible(false); // hiding the focused control drops the focus
    EXPECT_EQ(Scene.Focused, nullptr);
    EXPECT_TRUE(Scene.RefocusRequested);
}

TEST_F(ObjectTree, DeletionIsDeferredAndFreesChildren) {
    TVobeBox* p = Add<TVobeBox>("p");
    TVobeBox* c = Add<TVobeBox>("c", p);
    Add<TVobeBox>("g", c);
    TVobeBox* keep = Add<TVobeBox>("keep");
    c->OnMouseMove = "m";
    c->MouseMove();
    // Post returns the queued entry; State 1 marks it as the already started one, which must
    // survive the deletion below.
    Scene.Events.Post(c, "started", {}, PR_ONLBTNUP)->State = 1;
    Scene.SetFocus(c);
    Scene.Base0->Hover = c;
    // MarkDeleted clears the name at once, but p stays in Objects until the next Update.
    Scene.MarkDeleted(p);
    EXPECT_EQ(Scene.Objects.size(), 4u); // still there until the update
    EXPECT_EQ(p->Name, "");
    // Update frees p together with its descendants c and g. It clears the focus and hover pointers
    // that referred to c and removes c's pending entry. The started entry stays, with its Sender
    // set to null.
    Scene.Update();
    ASSERT_EQ(Scene.Objects.size(), 1u);
    EXPECT_EQ(Scene.Objects[0], keep);
    EXPECT_EQ(ChildNames(Scene.Base0), std::vector<std::string>{"keep"});
    EXPECT_EQ(Scene.Focused, nullptr);
    EXPECT_EQ(Scene.Base0->Hover, nullptr);
    ASSERT_EQ(Scene.Events.Count(), 1); // the pending entry went; the started one lost its sender
    EXPECT_EQ(Scene.Events.Items(0)->Sender, nullptr);
    EXPECT_TRUE(Scene.PendingDelete.empty());
}

TEST_F(ObjectTree, TimerPostsAtMostOneNotification) {
    // The timer takes its start time from GameClock when it is created, here 1000.
    GameClock = 1000;
    TVobeTimer* t = Add<TVobeTimer>("t");
    t->SetOnNotify("tick");
    t->SetDelay(100);
    auto step = [&](int32_t clock) {
        GameClock = clock;
        return Scene.Update();
    };
    step(1050);
    EXPECT_EQ(Scene.Events.Count(), 0);
    // 100 ms after the start one notification is posted.
    step(1100);
    ASSERT_EQ(Scene.Events.Count(), 1);
    EXPECT_EQ(Scene.Events.Items(0)->Kind, PR_ONNOTIFY);
    step(1200); // still queued: the period passes without a second entry
    EXPECT_EQ(Scene.Events.Count(), 1);
    Scene.Events.Clear(); // the handler ran
    step(1250);
    EXPECT_EQ(Scene.Events.Count(), 0);
    // Worked numbers: at 1420 the timer fires once but LastTime advances by one period, from 1200
    // to 1300, rather than jumping to 1420, so the missed periods are caught up at the following
    // frames.
    step(1420); // a late frame is caught up at the following ones
    EXPECT_EQ(Scene.Events.Count(), 1);
    EXPECT_EQ(t->LastTime, 1300);

    // Pausing counts as a restart: the queued notification is removed.
    t->SetPaused(true); // restart: the pending notification is dropped
    EXPECT_EQ(Scene.Events.Count(), 0);
    step(5000);
    EXPECT_EQ(Scene.Events.Count(), 0);
    // Unpausing takes the current clock, 5000, as the new start.
    t->SetPaused(false);
    EXPECT_EQ(t->LastTime, 5000);

    // With a negative delay the timer never fires.
    t->SetDelay(-1);
    step(9000);
    EXPECT_EQ(Scene.Events.Count(), 0);
    TVobeTimer* once = Add<TVobeTimer>("once"); // every frame, deleted once handled
    once->AutoScrap = true;
    once->SetOnNotify("done");
    step(9001);
    ASSERT_EQ(Scene.Events.Count(), 1);
    EXPECT_EQ(Scene.Events.Items(0)->Handler, "done");
    // AutoScrap removes the timer only at the first update after its entry has left the queue.
    step(9002); // not handled yet: the timer stays
    EXPECT_EQ(Scene.FindComponent("once"), once);
    Scene.Events.Clear();
    step(9003);
    EXPECT_EQ(Scene.FindComponent("once"), nullptr);
    EXPECT_EQ(Scene.FindComponent("t"), t);
}

// A timer without a handler posts nothing (an entry naming no page would never start), and with
// AutoScrap it still ends after its first period.
TEST_F(ObjectTree, TimerWithoutHandlerPostsNothing) {
    // The loop runs updates at 116, 132, …, 196, which covers more than the 50 ms period of
    // "once".
    GameClock = 100;
    TVobeTimer* t = Add<TVobeTimer>("t");
    t->SetDelay(0);
    TVobeTimer* once = Add<TVobeTimer>("once");
    once->SetDelay(50);
    once->AutoScrap = true;
    for (int32_t clock = 116; clock <= 200; clock += 16) {
        GameClock = clock;
        Scene.Update();
        EXPECT_EQ(Scene.Events.Count(), 0) << clock;
    }
    // The zero-delay timer sets Fired even though it posts no entry.
    EXPECT_TRUE(t->Fired);
    EXPECT_EQ(Scene.FindComponent("once"), nullptr);
}

TEST_F(ObjectTree, PropertyMotion) {
    // Every update advances motions by 100 ms.
    FrameDelta = 100;
    TVobeBox* box = Add<TVobeBox>("box");
    box->SetLeft(10);
    auto motion = [&](int32_t duration, uint8_t mode) {
        TVobePropMotion* m = Add<TVobePropMotion>("");
        m->TargetName = "box";
        m->PropId = PR_LEFT;
        m->EndValue = 1010;
        m->Duration = duration;
        m->Mode = mode;
        return m;
    };
    // Duration 0 or 1: the end value in the first step, then the motion is gone.
    for (int32_t d : {0, 1}) {
        box->SetLeft(10);
        TVobePropMotion* m = motion(d, 0);
        // A duration of 0 or 1 writes the end value in the first step and removes the motion in
        // the same update.
        Scene.Update();
        EXPECT_EQ(box->Left, 1010);
        EXPECT_EQ(Scene.IndexOfObject(m), -1);
    }
    box->SetLeft(10);
    TVobePropMotion* m = motion(1000, 0);
    std::vector<int32_t> seen;
    for (int i = 0; i < 12; ++i) {
        Scene.Update();
        seen.push_back(box->Left);
    }
    // The start value is read at the first step; 500 ms is half way; the end at Duration - 1 or more.
    EXPECT_EQ(seen, (std::vector<int32_t>{10, 110, 210, 310, 410, 510, 610, 710, 810, 910, 1010, 1010}));
    EXPECT_EQ(Scene.IndexOfObject(m), -1);

    box->SetLeft(10);
    // Mode 2 follows a sine curve: after the start step, 100 ms gives sin(π/20) × 1000 + 10, which
    // truncates to 166.
    m = motion(1000, 2); // ease out
    Scene.Update();
    Scene.Update();
    EXPECT_EQ(box->Left, static_cast<int32_t>(std::sin(100 * 3.14159265358979 / 2 / 1000) * 1000 + 10));
    // Once the target is gone, the next update removes the motion without writing any value.
    Scene.MarkDeleted(box); // the target goes: the motion deletes itself without writing
    Scene.Update();
    // A new object, perhaps made where the old one was in memory, is not the motion's target.
    TVobeBox* next = Add<TVobeBox>("next");
    next->SetLeft(10);
    Scene.Update();
    EXPECT_EQ(Scene.IndexOfObject(m), -1);
    // The new box keeps its Left of 10, so the motion never wrote to it.
    EXPECT_EQ(next->Left, 10);

    // A target name that matches no object removes the motion at its first update.
    TVobePropMotion* lost = motion(1000, 0);
    lost->TargetName = "nobody";
    Scene.Update();
    EXPECT_EQ(Scene.IndexOfObject(lost), -1);
}

TEST_F(ObjectTree, IdleEventsSkipCabinets) {
    TVobeBox* a = Add<TVobeBox>("a");
    a->IdleHandler = "idle";
    TVobeCabinet* cab = Add<TVobeCabinet>("cab");
    TVobeBox* frozen = Add<TVobeBox>("frozen", cab);
    frozen->IdleHandler = "idle";
    // Two updates still give a single idle entry for a: its kind was already queued. The box
    // inside the cabinet posts none.
    Scene.Update();
    Scene.Update();
    ASSERT_EQ(Scene.Events.Count(), 1);
    EXPECT_EQ(Scene.Events.Items(0)->Sender, a);
    EXPECT_EQ(Scene.Events.Items(0)->Kind, PR_ONIDLE);
}

} // namespace
} // namespace vobe

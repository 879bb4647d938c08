// The object tree in the game save: a round trip over every type code, a record of an old version
// built byte by byte, and damaged records.
#include <gtest/gtest.h>

#include "archive/stream.h"
#include "components/vobe_button.h"
#include "components/vobe_list_box.h"
#include "components/vobe_mes.h"
#include "components/vobe_particle.h"
#include "components/vobe_sound.h"
#include "core/error.h"
#include "framework/prop_set.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_factory.h"
#include "framework/vobe_prop_motion.h"
#include "framework/vobe_timer.h"
#include "values/param.h"

namespace vobe {
namespace {

// Each of these 25 type codes gets two objects in the round trip, so the scene holds 50 of them
// besides the holder and the unsaved objects.
const uint8_t kCodes[] = {ctBox,     ctButton,   ctCinema,     ctEdit,   ctFire,     ctHttp,      ctImages,
                          ctLabel,   ctMemo,     ctMenu,       ctMes,    ctParticle, ctTimer,     ctVideo,
                          ctSound,   ctMapImage, ctWave,       ctTile,   ctSlider,   ctScrollbar, ctGauge,
                          ctCGLabel, ctPrevMenu, ctPropMotion, ctCabinet};

// The offset of the first byte where two records differ, or -1.
int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Only the shared prefix is compared. Equal bytes with different lengths give the shorter
    // length: a 5-byte record that prefixes a 7-byte one yields 5.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<int64_t>(i);
    return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

// A fresh memory stream each call, so the bytes are exactly one saved scene.
std::vector<uint8_t> Save(TVobeBaseList& scene) {
    TMemoryStream s;
    scene.SaveToStream(s);
    return s.Bytes();
}

// The default reads the current version. The check on Remaining fails the test when a load stops
// before the end of the bytes, so records must be read to their last byte.
void Load(TVobeBaseList& scene, const std::vector<uint8_t>& bytes, int32_t version = VobeSaveVersion) {
    TReadOnlyMemoryStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    scene.LoadFromStream(s, version);
    EXPECT_EQ(s.Remaining(), 0);
}

// Gives every property a value of its own, through the dispatcher, as a script would.
void SetAll(TVobeObject* o, int32_t salt) {
    // The skipped ids are the name and parent, which the caller sets, text and source, set after
    // the loop, and four more that stay as they are.
    for (int32_t id = 0; id < PROP_COUNT; ++id) {
        if (id == PR_NAME || id == PR_PARENT || id == PR_APPEARX || id == PR_APPEARY || id == PR_VISIBLE ||
            id == PR_SOURCE || id == PR_TEXT || id == PR_INDEX)
            continue;
        const TPropInfo& info = PropInfo(id);
        std::unique_ptr<TCustomParam> p;
        switch (info.Value) {
        case pkInt:
            p = CreateParam(PT_INT);
            // Font style ids get 3. All others land in 1..200, for example id 4 with salt 1 gives
            // (28 + 1) % 200 + 1 = 30.
            p->SetAsInt(id == PR_FONTSTYLE || id == PR_FONTHOVERSTYLE ? 3 : (id * 7 + salt) % 200 + 1);
            break;
        case pkFlag:
            p = CreateParam(PT_BOOL);
            // The flag alternates with the parity of id + salt, so neighbouring objects differ.
            p->SetAsBool((id + salt) % 2 == 0);
            break;
        case pkFloat:
            p = CreateParam(PT_FLOAT);
            // The quarter keeps the value off whole numbers, so it must survive as a float.
            p->SetAsFloat(id + salt + 0.25L);
            break;
        case pkString:
            p = CreateParam(PT_STR);
            p->SetAsStr("h" + std::to_string(id) + "_" + std::to_string(salt));
            break;
        }
        // Every value goes through SetProp, the same path a script uses, rather than through the
        // object's fields.
        SetProp(o, id, *p);
    }
    // Loading mutes or rewinds by these: a round trip keeps what they leave alone.
    auto off = CreateParam(PT_BOOL);
    // These two run after the loop, so they overwrite whatever value the loop gave them.
    SetProp(o, PR_MUTEONLOAD, *off);
    SetProp(o, PR_REWINDONLOAD, *off);
    auto text = CreateParam(PT_STR);
    // A CR LF inside the text checks that line breaks survive the string format.
    text->SetAsStr("line one\r\nline two");
    SetProp(o, PR_TEXT, *text);
    // A source per salt keeps the 50 objects' sources distinct.
    text->SetAsStr("file" + std::to_string(salt) + ".vsk");
    SetProp(o, PR_SOURCE, *text);
}

class SaveStream : public ::testing::Test {
protected:
    // The 800 is checked on the loaded scene, so it must travel in the saved header.
    SaveStream() {
        Scene.SetWidth(800);
        Scene.SetHeight(600);
    }
    TVobeBaseList Scene;
};

TEST_F(SaveStream, EveryTypeCodeRoundTrips) {
    // Controls side by side on base 0 and nested under a box on base 1; components at the top.
    TVobeObject* holder = CreateVobeObject(ctBox, &Scene);
    // The holder's name is how the children find it again after the load.
    holder->SetName("holder");
    dynamic_cast<TVobeControl*>(holder)->SetParent(Scene.Base1);
    // The salt is pre-incremented, so the first object gets 1 and each object gets its own value.
    int32_t salt = 0;
    for (uint8_t code : kCodes)
        for (int copy = 0; copy < 2; ++copy) {
            // Names are "c" plus the code as a decimal number plus the copy, the same pattern the
            // checks below rebuild.
            TVobeObject* o = CreateVobeObject(code, &Scene);
            SetAll(o, ++salt);
            o->SetName("c" + std::to_string(code) + "_" + std::to_string(copy));
            // Only controls take a parent. Copy 0 goes to Base0 and copy 1 under the holder, which
            // sits on Base1.
            if (auto* c = dynamic_cast<TVobeControl*>(o))
                c->SetParent(copy == 0 ? Scene.Base0 : dynamic_cast<TVobeControl*>(holder));
        }
    // Objects that are never saved: reserved names, deleted objects, classes of type code 0.
    TVobeObject* reserved = CreateVobeObject(ctBox, &Scene);
    // A leading \x01 marks a reserved name, the same prefix the bases use ("\x01BASE0").
    reserved->SetName("\x01item");
    dynamic_cast<TVobeControl*>(reserved)->SetParent(Scene.Base0);
    TVobeObject* gone = CreateVobeObject(ctSound, &Scene);
    gone->SetName("gone");
    // Marked deleted, yet it still sends an event below.
    Scene.MarkDeleted(gone);
    NewVobeObject<TVobeImage>(&Scene)->SetParent(Scene.Base0);
    // The event queue and the focus (the texts given to the message windows queued their play-start
    // events: only the entries below are kept).
    Scene.Events.Clear();
    TVobeObject* sender = Scene.FindComponent("c2_0");
    // Arguments and a State of 3 are set here to be compared after the load.
    Scene.Events.Post(sender, "page.vsb", {"1", "two"}, PR_ONLBTNDOWN)->State = 3;
    Scene.Events.Post(Scene.FindComponent("c15_0"), "tick.vsb", {}, PR_ONNOTIFY);
    // The sender is the deleted object, which is not saved. The load must then leave this event
    // without a sender, not drop it.
    Scene.Events.Post(gone, "lost.vsb", {}, PR_ONPLAYEND);
    // Focus is kept by reference, so after the load it must resolve to the new object named c5_0.
    Scene.Focused = dynamic_cast<TVobeControl*>(Scene.FindComponent("c5_0"));
    // Message text data that only the interpreter and the history fill.
    auto* mes = dynamic_cast<TVobeMes*>(Scene.FindComponent("c13_0"));
    mes->MesData.Segments.Add("a.vsb", 3, 0, -1, 40, "v=1");
    mes->MesData.Segments.Add("A.VSB", 4, 2, 5, 20, "");
    mes->MesData.OldPages = {"p.vsb", ""};
    mes->MesData.OldCommands = {1, 2};
    mes->MesData.OldIndices = {0, 1};
    mes->MesData.OldSizes = {TPoint{640, 100}, TPoint{320, 50}};
    mes->Aux = 5;
    mes->Reserved[1] = "r";
    // Three saved page states come back in PageStates after the load.
    mes->SavedPageStates = {1, 2, 3};
    EXPECT_EQ(mes->MesData.Segments.Page[1], ""); // the same page is stored once
    Scene.Current = 1;

    // Save, load into a fresh scene, save again. Equal bytes show every field written is read back
    // and written the same way.
    const std::vector<uint8_t> first = Save(Scene);
    TVobeBaseList loaded;
    Load(loaded, first);
    const std::vector<uint8_t> second = Save(loaded);
    // On a mismatch the message shows both sizes next to the offset.
    EXPECT_EQ(FirstDifference(first, second), -1) << first.size() << " / " << second.size();

    EXPECT_EQ(loaded.Width, 800);
    EXPECT_EQ(loaded.Current, 1);
    for (uint8_t code : kCodes)
        for (int copy = 0; copy < 2; ++copy) {
            const std::string name = "c" + std::to_string(code) + "_" + std::to_string(copy);
            TVobeObject* o = loaded.FindComponent(name);
            ASSERT_NE(o, nullptr) << name;
            EXPECT_EQ(o->GetCompoType(), code);
            if (auto* c = dynamic_cast<TVobeControl*>(o)) {
                // Copy 0's parent comes back under the reserved base name, copy 1's under
                // "holder".
                EXPECT_EQ(c->GetParentName(), copy == 0 ? "\x01"
                                                          "BASE0"
                                                        : "holder")
                    << name;
            }
        }
    auto* mes2 = dynamic_cast<TVobeMes*>(loaded.FindComponent("c13_0"));
    EXPECT_EQ(mes2->MesData.Segments.TotalLength, 60);
    EXPECT_EQ(mes2->PageStates->GetSize(), 3); // kept for after the load
    // Neither the reserved name nor the deleted object was saved.
    EXPECT_EQ(loaded.FindComponent("\x01item"), nullptr);
    EXPECT_EQ(loaded.FindComponent("gone"), nullptr);
    // Three events: only those posted after Clear, including the one from the deleted sender.
    ASSERT_EQ(loaded.Events.Count(), 3);
    EXPECT_EQ(loaded.Events.Items(0)->Sender, loaded.FindComponent("c2_0"));
    EXPECT_EQ(loaded.Events.Items(0)->Args, (std::vector<std::string>{"1", "two"}));
    EXPECT_EQ(loaded.Events.Items(0)->State, 3);
    EXPECT_EQ(loaded.Events.Items(2)->Sender, nullptr); // its sender was no longer in the scene
    ASSERT_NE(loaded.Focused, nullptr);
    EXPECT_EQ(loaded.Focused->Name, "c5_0");
    // Children come back in their order.
    auto* holder2 = dynamic_cast<TVobeControl*>(loaded.FindComponent("holder"));
    // holder is the object in the original scene. Its children's names give the expected order.
    auto* holder1 = dynamic_cast<TVobeControl*>(holder);
    ASSERT_EQ(holder2->Children.size(), holder1->Children.size());
    for (size_t i = 0; i < holder1->Children.size(); ++i)
        EXPECT_EQ(holder2->Children[i]->Name, holder1->Children[i]->Name);
}

TEST_F(SaveStream, LoadReplacesTheScene) {
    // The object named "old" must not survive a load.
    CreateVobeObject(ctSound, &Scene)->SetName("old");
    TVobeBaseList empty;
    empty.SetWidth(320);
    empty.SetHeight(200);
    // Loading an empty scene replaces the existing objects and size rather than merging with them.
    Load(Scene, Save(empty));
    EXPECT_EQ(Scene.Objects.size(), 0u);
    EXPECT_EQ(Scene.Width, 320);
    // After the load the dirty list holds a single rectangle covering the whole 320 by 200.
    EXPECT_EQ(Scene.Base0->Dirty.Count(), 1); // both bases are redrawn whole
    EXPECT_EQ(Scene.Base0->Dirty.Get(0), Bounds(0, 0, 320, 200));
}

// Little-endian bytes written by hand, independent of the writers.
struct Bytes {
    std::vector<uint8_t> B;
    // Four bytes, lowest first: 0x123456 gives 56 34 12 00, and -1 gives FF FF FF FF through the
    // unsigned cast.
    Bytes& I(int32_t v) {
        for (int k = 0; k < 4; ++k) B.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    Bytes& U(uint8_t v) {
        B.push_back(v);
        return *this;
    }
    // A string is its byte count as four bytes, then the raw bytes with no terminator.
    Bytes& S(const std::string& s) {
        I(static_cast<int32_t>(s.size()));
        B.insert(B.end(), s.begin(), s.end());
        return *this;
    }
};

// A control record of version 103: no motion priority or tag, no motion position, clip, AniPaused or
// key handlers; the mouse-in handler exists (above 101).
Bytes& Control103(Bytes& b, const std::string& name, int32_t left, int32_t childCount) {
    // Fields in the order the version 103 reader takes them. The final child count is followed by
    // that many children, each a type byte, a control record, then its type's own fields.
    b.S(name).I(7);                        // Name, Priority
    b.I(left).I(20).I(30).I(40).I(1).I(2); // Left, Top, Width, Height, OffsetX, OffsetY
    b.U(1);                                // PosZoomed
    b.U(1).I(0x123456);                    // Visible, Color
    b.I(0).I(0).I(5).I(6);                 // HitRect
    b.U(3).S("hand.cur");                  // IgnoreMouse, Cursor
    // Nine handler strings in a fixed order; the checks read OnMouseIn as "in" and OnWheelUp as
    // "wu".
    b.S("move").S("in").S("out").S("ld").S("lu").S("rd").S("ru").S("wd").S("wu");
    return b.I(childCount);
}

TEST_F(SaveStream, Version103RecordBuiltByHand) {
    Bytes b;
    // Width, height, then a third value. The damaged-record test shows a 2 in that place refused.
    b.I(640).I(480).I(0);
    Control103(b,
               "\x01"
               "BASE0",
               0, 1);
    // Base0's single child is a box.
    b.U(ctBox);
    Control103(b, "box", 11, 0);
    // With 104 and later, more box fields follow here. At 103 the reader must stop after these
    // three.
    b.I(2).I(-1).I(300); // BorderWidth, BorderColor, Alpha (nothing more before 104)
    Control103(b,
               "\x01"
               "BASE1",
               0, 0);
    // One component: its type byte, then name, an int, handler, delay and the paused byte.
    b.I(1).U(ctTimer).S("timer").I(0).S("tick.vsb").I(500).U(1);       // no AutoScrap and Fired before 104
    // One event: handler, sender name, two bytes, then one argument.
    b.I(1).S("tick.vsb").S("timer").U(PR_ONNOTIFY).U(9).I(1).S("arg"); // state as one byte up to 113
    // no focused name before 119

    TVobeBaseList scene;
    // Version 103 picks the old layout. Load also checks that every byte was used.
    Load(scene, b.B, 103);
    auto* box = dynamic_cast<TVobeControl*>(scene.FindControl("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Parent, scene.Base0);
    EXPECT_EQ(box->Priority, 7);
    // Fields absent before 104 come back as zero or empty.
    EXPECT_EQ(box->MotionPriority, 0);
    EXPECT_EQ(box->Tag, "");
    EXPECT_EQ(box->Left, 11);
    EXPECT_EQ(box->Width, 30);
    EXPECT_EQ(box->OffsetY, 2);
    EXPECT_TRUE(box->PosZoomed);
    EXPECT_EQ(box->Color, 0x123456);
    EXPECT_EQ(box->HitRect, Rect(0, 0, 5, 6));
    EXPECT_EQ(box->IgnoreMouse, 3);
    EXPECT_EQ(box->Cursor, "hand.cur");
    EXPECT_EQ(box->OnMouseIn, "in");
    EXPECT_EQ(box->OnWheelUp, "wu");
    // Clip, AniPaused, key handling and motion position were not in the record, so they keep their
    // defaults.
    EXPECT_EQ(box->ClipWidth, 0);
    EXPECT_FALSE(box->AniPaused);
    EXPECT_FALSE(box->HandleKey);
    EXPECT_EQ(box->OnKeyDown, "");
    EXPECT_EQ(box->MotionX, 0);
    EXPECT_EQ(box->GetBorderWidth(), 2);
    EXPECT_EQ(box->GetBorderColor(), -1);
    EXPECT_EQ(box->GetAlpha(), 300);
    EXPECT_EQ(box->GetSource(), "");
    auto* timer = dynamic_cast<TVobeTimer*>(scene.FindComponent("timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->NotifyHandler, "tick.vsb");
    EXPECT_EQ(timer->Delay, 500);
    EXPECT_TRUE(timer->Paused);
    EXPECT_FALSE(timer->AutoScrap);
    ASSERT_EQ(scene.Events.Count(), 1);
    // The event's sender name "timer" resolves to the loaded timer.
    EXPECT_EQ(scene.Events.Items(0)->Sender, timer);
    EXPECT_EQ(scene.Events.Items(0)->State, 1);
    EXPECT_EQ(scene.Focused, nullptr);
}

TEST_F(SaveStream, DamagedRecordsStopWithAnError) {
    TVobeObject* box = CreateVobeObject(ctBox, &Scene);
    dynamic_cast<TVobeControl*>(box)->SetParent(Scene.Base0);
    TVobeObject* mes = CreateVobeObject(ctMes, &Scene);
    dynamic_cast<TVobeControl*>(mes)->SetParent(dynamic_cast<TVobeControl*>(box));
    CreateVobeObject(ctPropMotion, &Scene);
    Scene.Events.Post(box, "x", {"a"}, PR_ONMOUSEMOVE);
    const std::vector<uint8_t> good = Save(Scene);
    // Every cut of the record fails cleanly.
    for (size_t n = 0; n < good.size(); ++n) {
        TVobeBaseList scene;
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        TReadOnlyMemoryStream s(cut.data(), static_cast<int64_t>(cut.size()));
        EXPECT_THROW(scene.LoadFromStream(s, VobeSaveVersion), EVobeError) << n;
    }

    // Each case follows the same 10 by 10 header with a third value of 0 and is read as version
    // 103.
    struct Case {
        const char* What;
        std::function<void(Bytes&)> Build;
    } cases[] = {
        {"unknown child type",
         [](Bytes& b) {
             // One child whose type byte is 10.
             Control103(b,
                        "\x01"
                        "BASE0",
                        0, 1)
                 .U(10);
         }},
        {"unknown component type",
         [](Bytes& b) {
             Control103(b,
                        "\x01"
                        "BASE0",
                        0, 0);
             // One component whose type byte is 0x80.
             Control103(b,
                        "\x01"
                        "BASE1",
                        0, 0)
                 .I(1)
                 .U(0x80);
         }},
        {"child count beyond the data",
         [](Bytes& b) {
             // Base0 claims about two billion children with no bytes after the count.
             Control103(b,
                        "\x01"
                        "BASE0",
                        0, 0x7FFFFFFF);
         }},
        {"negative child count",
         [](Bytes& b) {
             Control103(b,
                        "\x01"
                        "BASE0",
                        0, -1);
         }},
        {"event count beyond the data",
         [](Bytes& b) {
             Control103(b,
                        "\x01"
                        "BASE0",
                        0, 0);
             // Zero components, then 100000 events with no data behind them.
             Control103(b,
                        "\x01"
                        "BASE1",
                        0, 0)
                 .I(0)
                 .I(100000);
         }},
        {"argument count beyond the data",
         [](Bytes& b) {
             Control103(b,
                        "\x01"
                        "BASE0",
                        0, 0);
             // One event with handler "h", an empty sender and two bytes, then 50000 arguments
             // that are absent.
             Control103(b,
                        "\x01"
                        "BASE1",
                        0, 0)
                 .I(0)
                 .I(1)
                 .S("h")
                 .S("")
                 .U(1)
                 .U(0)
                 .I(50000);
         }},
    };
    for (const Case& c : cases) {
        Bytes b;
        b.I(10).I(10).I(0);
        c.Build(b);
        TVobeBaseList scene;
        TReadOnlyMemoryStream s(b.B.data(), static_cast<int64_t>(b.B.size()));
        EXPECT_THROW(scene.LoadFromStream(s, 103), EVobeError) << c.What;
    }
    Bytes badBase;
    // Only the header, with 2 as its third value.
    badBase.I(10).I(10).I(2);
    TVobeBaseList scene;
    TReadOnlyMemoryStream s(badBase.B.data(), static_cast<int64_t>(badBase.B.size()));
    EXPECT_THROW(scene.LoadFromStream(s, 103), EVobeError);
}

TEST_F(SaveStream, DeepNestingIsRefused) {
    Bytes b;
    b.I(10).I(10).I(0);
    // Each level is a box with one child followed by a box type byte, so 1000 levels nest, and the
    // data ends after the last type byte.
    for (int depth = 0; depth < 1000; ++depth) Control103(b, "n", 0, 1).U(ctBox);
    TVobeBaseList scene;
    TReadOnlyMemoryStream s(b.B.data(), static_cast<int64_t>(b.B.size()));
    EXPECT_THROW(scene.LoadFromStream(s, 103), EVobeError);
}

} // namespace
} // namespace vobe

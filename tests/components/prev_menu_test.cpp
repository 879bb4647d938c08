// Preview menus: the menu file of every version written byte by byte here and read back, damaged files
// refused, the items built from a file with every picture preloaded, the hover and the selection by
// pointer and keys, the item flags, and the selection animations.
#include <gtest/gtest.h>

#include <map>

#include "common/bytes.h"
#include "common/event_queue.h"
#include "components/cont_sel_list.h"
#include "components/vobe_prev_menu.h"
#include "core/error.h"
#include "framework/vobe_base_list.h"
#include "graphics/film.h"
#include "image_test_util.h"
#include "platform/globals.h"
#include "platform/keys.h"
#include "values/param_collection.h"

namespace vobe {
namespace {

using test::Solid;
using test::TBytes;
using test::VskBytes;

// One button record as the file stores it (names unresolved).
struct TRecord {
    int32_t X = 0, Y = 0;
    std::string Image;
    uint8_t Capture = 0;
    std::string Name;
    std::string Hover, Leave, Click, Disabled, DisabledHover, DisabledLeave;
    std::string HoverOverlay, LeaveOverlay, SelectOverlay, DisabledHoverOverlay, DisabledLeaveOverlay;
    int32_t OverlayX = 0, OverlayY = 0;
    std::string Cursor;
};

// A menu file written field by field from the layout of its version.
std::string MenuFile(const std::string& version, int32_t w, int32_t h, const std::vector<TRecord>& records) {
    TBytes b;
    b.raw("VobePrevMenu").raw(version).i32(w).i32(h).i32(static_cast<int32_t>(records.size()));
    const int v = std::stoi(version);
    for (const TRecord& r : records) {
        b.i32(r.X).i32(r.Y).str(r.Image).u8(r.Capture).str(r.Name).str(r.Hover).str(r.Leave).str(r.Click);
        if (v > 100) b.str(r.Disabled);
        if (v > 102) b.str(r.DisabledHover).str(r.DisabledLeave);
        b.str(r.HoverOverlay).str(r.LeaveOverlay).str(r.SelectOverlay);
        if (v > 101) b.str(r.DisabledHoverOverlay).str(r.DisabledLeaveOverlay);
        b.i32(r.OverlayX).i32(r.OverlayY).str(r.Cursor);
    }
    return std::string(b.b.begin(), b.b.end());
}

TRecord Full(const std::string& name, int32_t x) {
    TRecord r;
    r.X = x;
    r.Y = 2;
    r.Image = name + "_n.vsk";
    r.Name = name;
    r.Hover = name + "_h.vsk";
    r.Leave = name + "_l.vsk";
    r.Click = name + "_c.vsk";
    r.Disabled = name + "_d.vsk";
    r.DisabledHover = name + "_dh.vsk";
    r.DisabledLeave = name + "_dl.vsk";
    r.HoverOverlay = name + "_ho.vsk";
    r.LeaveOverlay = name + "_lo.vsk";
    r.SelectOverlay = name + "_so.vsk";
    r.DisabledHoverOverlay = name + "_dho.vsk";
    r.DisabledLeaveOverlay = name + "_dlo.vsk";
    r.OverlayX = x + 1;
    r.OverlayY = 30;
    r.Cursor = "hand.cur";
    return r;
}

TContSelList Read(const std::string& bytes, const std::string& folder = "") {
    TReadOnlyMemoryStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    TContSelList l;
    l.LoadFromStream(s, folder);
    return l;
}

TEST(PrevMenuFile, EveryVersionReadsItsFieldsAndResolvesTheNames) {
    for (const char* version : {"100", "101", "102", "103"}) {
        const int v = std::stoi(version);
        TRecord r = Full("a", 7);
        r.Capture = 1;
        r.Image = "..\\pic\\a.vsk";
        const TContSelList l = Read(MenuFile(version, 64, 48, {r, Full("b", 20)}), "menus\\m");
        EXPECT_EQ(l.Version, v);
        EXPECT_EQ(l.Width, 64);
        EXPECT_EQ(l.Height, 48);
        ASSERT_EQ(l.Buttons.size(), 2u);
        const TContSelButton& a = l.Buttons[0];
        EXPECT_EQ(a.X, 7);
        EXPECT_EQ(a.Y, 2);
        EXPECT_EQ(a.Image, "MENUS\\pic\\a.vsk");
        EXPECT_TRUE(a.CaptureMask);
        EXPECT_EQ(a.Name, "a"); // not resolved
        EXPECT_EQ(a.HoverImage, "menus\\m\\a_h.vsk");
        EXPECT_EQ(a.LeaveImage, "menus\\m\\a_l.vsk");
        EXPECT_EQ(a.ClickImage, "menus\\m\\a_c.vsk");
        EXPECT_EQ(a.DisabledImage, v > 100 ? "menus\\m\\a_d.vsk" : "");
        EXPECT_EQ(a.DisabledHoverImage, v > 102 ? "menus\\m\\a_dh.vsk" : "");
        EXPECT_EQ(a.DisabledLeaveImage, v > 102 ? "menus\\m\\a_dl.vsk" : "");
        EXPECT_EQ(a.HoverOverlay, "menus\\m\\a_ho.vsk");
        EXPECT_EQ(a.LeaveOverlay, "menus\\m\\a_lo.vsk");
        EXPECT_EQ(a.SelectOverlay, "menus\\m\\a_so.vsk");
        EXPECT_EQ(a.DisabledHoverOverlay, v > 101 ? "menus\\m\\a_dho.vsk" : "");
        EXPECT_EQ(a.DisabledLeaveOverlay, v > 101 ? "menus\\m\\a_dlo.vsk" : "");
        EXPECT_EQ(a.OverlayX, 8);
        EXPECT_EQ(a.OverlayY, 30);
        EXPECT_EQ(a.Cursor, "menus\\m\\hand.cur");
        EXPECT_EQ(l.Buttons[1].Name, "b");
        EXPECT_EQ(l.Buttons[1].X, 20);
    }
    // An empty name means no picture and stays empty; a record without a name is called by its number.
    TRecord r;
    const TContSelList l = Read(MenuFile("103", 1, 1, {r, r}), "menus");
    EXPECT_EQ(l.Buttons[0].Image, "");
    EXPECT_EQ(l.Buttons[1].Name, "Button01");
}

TEST(PrevMenuFile, DamagedFilesAreRefused) {
    const std::string kind = SJ("VobePreviewMenu:このファイル形式には対応していません");
    const std::string version = SJ("VobePreviewMenu:このバージョンのファイル形式には対応していません");
    auto message = [](const std::string& bytes) {
        try {
            Read(bytes);
        } catch (const EVobeError& e) {
            return e.Message();
        }
        return std::string("(read)");
    };
    const std::string good = MenuFile("103", 10, 10, {Full("a", 0), Full("b", 9)});
    EXPECT_EQ(message("VobePrevMenX" + good.substr(12)), kind);
    EXPECT_EQ(message("VobePrev"), kind);
    EXPECT_EQ(message(""), kind);
    for (const char* v : {"099", "104", "1a0", "10", "   ", "+99"})
        EXPECT_EQ(message("VobePrevMenu" + std::string(v) + good.substr(15)), version) << v;
    // Every cut of a good file fails cleanly.
    for (size_t n = 15; n < good.size(); ++n) EXPECT_THROW(Read(good.substr(0, n)), EStreamError) << n;
    EXPECT_NO_THROW(Read(good));
    // A record count beyond what the file can hold is refused before anything is made.
    std::string huge = MenuFile("100", 1, 1, {});
    huge[23] = '\x7F';
    EXPECT_THROW(Read(huge), EStreamError);
    huge[23] = '\xFF'; // negative
    EXPECT_THROW(Read(huge), EStreamError);
}

class PrevMenu : public test::TImageScene {
protected:
    PrevMenu() {
        CreateParamCollection();
        SavedDelta = FrameDelta;
        FrameDelta = 16;
        S.SetWidth(120);
        S.SetHeight(60);
        const int32_t colours[] = {0x000080, 0x008000, 0x800000};
        const char* names[] = {"a", "b", "c"};
        std::vector<TRecord> records;
        for (int i = 0; i < 3; ++i) {
            const std::string n = names[i];
            // Every picture the menu can show is a file of its own; the click and select pictures last
            // 48 ms and 80 ms.
            for (const char* part : {"_n", "_h", "_l", "_d", "_dh", "_dl", "_ho", "_lo", "_dho", "_dlo"})
                Files[n + part + ".vsk"] = VskBytes({Solid(10, 8, colours[i] + part[1])});
            Files[n + "_c.vsk"] = VskBytes({Solid(10, 8, 0xFFFFFF, 48)});
            Files[n + "_so.vsk"] = VskBytes({Solid(10, 4, 0xFF00FF, 80)});
            TRecord r = Full(n, 20 * i);
            r.Cursor = n + ".cur";
            records.push_back(r);
        }
        Files["m.dat"] = MenuFile("103", 80, 40, records);
        Cache.LoadFile = [this, load = Cache.LoadFile](const std::string& name, TMemoryStream& dest) {
            ++Reads;
            ++ReadsOf[name];
            return load(name, dest);
        };
        M = New<TVobePrevMenu>();
        M->SetName("m");
        M->SetBounds(10, 10, 0, 0);
        M->SetSource("m.dat");
        M->SetHandleKey(true);
        for (auto set : {&TVobePrevMenu::SetOnSelect, &TVobePrevMenu::SetOnMapIn, &TVobePrevMenu::SetOnMapOut,
                         &TVobePrevMenu::SetOnPlayEnd})
            (M->*set)("h.vsb");
        M->SetOnKeyRepeat("key.vsb");
    }
    ~PrevMenu() override {
        FrameDelta = SavedDelta;
        S.Reset();
        FreeParamCollection();
    }
    void Point(int32_t x, int32_t y) {
        S.Base0->MouseX = x;
        S.Base0->MouseY = y;
    }
    void Move(int32_t x, int32_t y) {
        Point(x, y);
        M->MouseMove();
    }
    void Key(int vk) {
        S.Repeated.fill(0);
        S.Repeated[static_cast<size_t>(vk)] = 1;
        M->KeyRepeat();
        S.Repeated.fill(0);
    }
    std::vector<std::string> Queue() { return test::TakeQueuedEvents(S.Events); }
    std::string Source(int32_t k) {
        TVobePrevImages* o = M->ItemObject(k);
        return o ? o->Source : "(none)";
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) S.Update();
    }
    TVobePrevMenu* M = nullptr;
    int32_t Reads = 0;
    std::map<std::string, int32_t> ReadsOf;
    int32_t SavedDelta = 0;
};

// A motion film (written by the film writer) whose image tracks show the given files.
std::string MotionFile(const std::vector<std::string>& images) {
    TCustomFilm film;
    film.Kind = fkMotion;
    for (const std::string& f : images) {
        auto t = std::make_unique<TImageFrameList>();
        t->KindByte = flImage;
        t->Duration = 10;
        t->ImageFile = f;
        film.Tracks.push_back(std::move(t));
    }
    film.Link();
    TMemoryStream s;
    film.SaveToStream(s);
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

TEST_F(PrevMenu, TheFileBuildsTheItemsAndHoldsEveryPicture) {
    EXPECT_EQ(M->Width, 80);
    EXPECT_EQ(M->Height, 40);
    EXPECT_EQ(M->GetCount(), 3);
    EXPECT_EQ(M->GetText(), "a\r\nb\r\nc");
    ASSERT_NE(M->ItemObject(2), nullptr);
    EXPECT_EQ(M->ItemObject(0)->Name, "\x01m\x01"
                                      "0");
    EXPECT_EQ(M->ItemObject(2)->Name, "\x01m\x01"
                                      "2");
    EXPECT_EQ(M->ItemObject(1)->Left, 20);
    EXPECT_EQ(M->ItemObject(1)->Top, 2);
    EXPECT_EQ(M->ItemObject(1)->Cursor, "b.cur");
    EXPECT_EQ(Source(0), "a_n.vsk");
    EXPECT_EQ(M->Enabled, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(M->ItemVisible, (std::vector<uint8_t>{1, 1, 1}));
    // The menu file and every picture of every item, read once each.
    EXPECT_EQ(Reads, 1 + 3 * 12);
    // Hovering, leaving, selecting, and the pictures and overlays that come with them read nothing.
    Reads = 0;
    for (int round = 0; round < 2; ++round) {
        Move(12, 14);
        Move(32, 14);
        Move(52, 14);
        M->SetItemEnabled(1, false);
        Move(32, 14);
        Move(12, 14);
        M->SetItemEnabled(1, true);
        M->Select();
        Frames(10);
        Move(100, 50);
        Frames(10);
    }
    EXPECT_EQ(Reads, 0);
    // A new source replaces the items; a name the game does not have gives an empty menu.
    M->SetSource("none.dat");
    EXPECT_EQ(M->GetCount(), 0);
    EXPECT_EQ(M->Width, 0);
    EXPECT_EQ(M->Height, 0);
    EXPECT_EQ(M->Children.size(), 0u);
}

TEST_F(PrevMenu, TheImagesOfAMotionArePreloadedThroughTheMotionsItNames) {
    // A hover motion in a folder: its image tracks name a picture beside it and a second motion, which
    // names the first again (the walk ends) and a picture of its own.
    Files["fx\\walk.vsk"] = VskBytes({Solid(4, 4, 0x123456)});
    Files["fx\\spin.vsk"] = VskBytes({Solid(4, 4, 0x654321)});
    Files["fx\\hover.vmt"] = MotionFile({"walk.vsk", "spin.vmt"});
    Files["fx\\spin.vmt"] = MotionFile({"hover.vmt", "spin.vsk"});
    TRecord r;
    r.Name = "x";
    r.Image = "x_n.vsk";
    Files["fx\\x_n.vsk"] = VskBytes({Solid(4, 4, 0x111111)});
    r.Hover = "hover.vmt";
    Files["fx\\menu.dat"] = MenuFile("103", 10, 10, {r});
    ReadsOf.clear();
    M->SetSource("fx\\menu.dat");
    EXPECT_EQ(ReadsOf["fx\\walk.vsk"], 1);
    EXPECT_EQ(ReadsOf["fx\\spin.vsk"], 1);
    EXPECT_EQ(ReadsOf["fx\\hover.vmt"], 1);
    EXPECT_EQ(ReadsOf["fx\\spin.vmt"], 1);
    EXPECT_EQ(M->HeldNames.count("FX\\WALK.VSK"), 1u);
    EXPECT_EQ(M->Held.size(), 3u); // x_n, walk and spin; the motions themselves hold nothing
    // A damaged motion preloads nothing and does not stop the menu.
    Files["bad.vmt"] = Files["fx\\hover.vmt"].substr(0, 20);
    EXPECT_TRUE(MotionPictureFiles("bad.vmt").empty());
    EXPECT_TRUE(MotionPictureFiles("none.vmt").empty());
}

TEST_F(PrevMenu, ADamagedFileRaisesItsErrorAndLeavesTheMenuEmpty) {
    Files["bad.dat"] = "VobePrevMenu104";
    EXPECT_THROW(M->SetSource("bad.dat"), EVobeError);
    EXPECT_EQ(M->GetCount(), 0);
    EXPECT_EQ(M->Children.size(), 0u);
}

TEST_F(PrevMenu, HoverByPointerShowsTheHoverPicturesAndPostsMapInAndOut) {
    Move(33, 14); // item b
    EXPECT_EQ(M->Hovered, 1);
    EXPECT_EQ(Source(1), "b_h.vsk");
    ASSERT_NE(M->OverlayObject(1), nullptr);
    EXPECT_EQ(M->OverlayObject(1)->Source, "b_ho.vsk");
    EXPECT_EQ(M->OverlayObject(1)->Left, 21);
    EXPECT_EQ(M->GetCursorAlias(), "b.cur");
    EXPECT_EQ(Queue(), (std::vector<std::string>{"104 b 1"}));
    Move(13, 14); // item a: b plays its leave picture once and shows its leave overlay
    EXPECT_EQ(Source(1), "b_l.vsk");
    EXPECT_FALSE(M->ItemObject(1)->Repeat);
    EXPECT_EQ(M->OverlayObject(1)->Source, "b_lo.vsk");
    EXPECT_EQ(Queue(), (std::vector<std::string>{"105 b 1", "104 a 0"}));
    Frames(8); // the leave pictures end: b is back on its own picture, its overlay is gone
    EXPECT_EQ(Source(1), "b_n.vsk");
    EXPECT_TRUE(M->ItemObject(1)->Repeat);
    EXPECT_EQ(M->OverlayObject(1), nullptr);
    M->MouseOut(nullptr);
    EXPECT_EQ(M->Hovered, -1);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"105 a 0"}));
    EXPECT_EQ(M->GetCursorAlias(), "");
    // A hidden item never answers; a disabled one does, with its disabled pictures.
    M->SetItemVisible(1, false);
    EXPECT_EQ(Source(1), "");
    Move(33, 14);
    EXPECT_EQ(M->Hovered, -1);
    M->SetItemVisible(1, true);
    M->SetItemEnabled(1, false);
    EXPECT_EQ(Source(1), "b_d.vsk");
    Move(33, 14);
    EXPECT_EQ(M->Hovered, 1);
    EXPECT_EQ(Source(1), "b_dh.vsk");
    EXPECT_EQ(M->OverlayObject(1)->Source, "b_dho.vsk");
    // ... but the menu itself is no target over a disabled item alone.
    EXPECT_EQ(M->HitTest({33, 14}, AcceptSet({0})), nullptr);
    EXPECT_EQ(M->HitTest({13, 14}, AcceptSet({0})), M);
}

TEST_F(PrevMenu, ASelectionPlaysItsPicturesThenFinishes) {
    Move(13, 14);
    Queue();
    Point(13, 14);
    M->MouseLeftDown();
    M->MouseLeftUp();
    EXPECT_EQ(ParamCollection->SelStr, "a");
    EXPECT_EQ(ParamCollection->SelIndex, 0);
    EXPECT_EQ(M->Running, 2); // the click picture and the select overlay
    EXPECT_EQ(Source(0), "a_c.vsk");
    EXPECT_EQ(M->OverlayObject(0)->Source, "a_so.vsk");
    EXPECT_EQ(Queue(), (std::vector<std::string>{"72 a 0"}));
    Move(33, 14); // no hover change while the selection plays
    EXPECT_EQ(M->Hovered, 0);
    Frames(3); // 48 ms: the click picture ends
    EXPECT_EQ(M->Running, 1);
    EXPECT_EQ(Source(0), "a_n.vsk");
    EXPECT_TRUE(Queue().empty());
    Frames(2); // 80 ms: the overlay ends too
    EXPECT_EQ(M->Running, 0);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"43 a 0"}));
    Frames(1);
    EXPECT_EQ(M->OverlayObject(0), nullptr);
    // With AutoScrap the end of the selection deletes the menu.
    M->SetAutoScrap(true);
    Move(33, 14);
    M->Select();
    Frames(6);
    EXPECT_FALSE(S.HasObject(M));
    M = nullptr;
}

TEST_F(PrevMenu, APressArrivingWithTheFirstMoveSelectsTheItemUnderIt) {
    // The press reaches the menu before the move of the same frame does.
    Point(53, 14);
    M->MouseLeftDown();
    EXPECT_EQ(M->Hovered, 2);
    EXPECT_EQ(M->PressedItem, 2);
    M->MouseLeftUp();
    EXPECT_EQ(ParamCollection->SelIndex, 2);
    // A release over another item selects nothing.
    Frames(10);
    Queue();
    Point(13, 14);
    M->MouseLeftDown();
    Move(33, 14);
    M->MouseLeftUp();
    EXPECT_EQ(ParamCollection->SelIndex, 2);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"105 c 2", "104 a 0", "105 a 0", "104 b 1"}));
}

TEST_F(PrevMenu, KeysWalkTheVisibleItemsAndWrap) {
    struct Step {
        int vk;
        int32_t hovered;
    };
    M->SetItemVisible(1, false);
    const Step steps[] = {{VK_RIGHT, 0}, {VK_DOWN, 2}, {VK_RIGHT, 0}, {VK_LEFT, 2}, {VK_UP, 0}, {VK_UP, 2}};
    for (const Step& s : steps) {
        Key(s.vk);
        EXPECT_EQ(M->Hovered, s.hovered) << s.vk;
    }
    Queue();
    Key(VK_RETURN);
    EXPECT_EQ(ParamCollection->SelStr, "c");
    EXPECT_EQ(Queue(), (std::vector<std::string>{"72 c 2", "146"}));
    Frames(10);
    Queue();
    // A disabled item is not selected by the keys.
    M->SetItemEnabled(2, false);
    Key(VK_SPACE);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"146"}));
    // With every item hidden the keys do nothing, not even the key event.
    for (int32_t k = 0; k < 3; ++k) M->SetItemVisible(k, false);
    Key(VK_RIGHT);
    EXPECT_TRUE(Queue().empty());
}

TEST_F(PrevMenu, AnIdleItemLoopsItsPicturesWithoutTouchingASelection) {
    // Items start with their pictures looping: an idle item whose picture ends neither reports an end
    // nor counts against a selection in progress.
    Files["loop.vsk"] = VskBytes({Solid(10, 8, 0x111111, 16), Solid(10, 8, 0x222222, 16)});
    TRecord r = Full("x", 0);
    r.Image = "loop.vsk";
    r.Click = "";
    r.Hover = "";
    r.HoverOverlay = "";
    r.SelectOverlay = "x_so.vsk";
    Files["x_so.vsk"] = VskBytes({Solid(10, 4, 0xFF00FF, 160)});
    Files["loop.dat"] = MenuFile("103", 40, 20, {r});
    M->SetSource("loop.dat");
    EXPECT_TRUE(M->ItemObject(0)->Repeat);
    Key(VK_DOWN);
    M->Select();
    EXPECT_EQ(M->Running, 1);
    Frames(4);
    EXPECT_EQ(M->Running, 1);
    Frames(8);
    EXPECT_EQ(M->Running, 0);
}

} // namespace
} // namespace vobe

// The message window over compiled texts of fake pages: pages and events, the read flags and the history
// with their stored records (built byte by byte from the layouts), damaged records, the layout cache.
#include <gtest/gtest.h>

#include <map>

#include "common/bytes.h"
#include "components/text_history.h"
#include "components/vobe_mes.h"
#include "core/error.h"
#include "framework/timer_list.h"
#include "framework/vobe_base_list.h"
#include "platform/cp932.h"
#include "platform/globals.h"
#include "text/tp_word.h"
#include "values/param.h"
#include "values/param_collection.h"

namespace vobe {
namespace {

using test::TBytes;

// Pages of tag-language texts: (page, command) -> text.
class TFakePages : public IMesTextSource {
public:
    std::map<std::pair<std::string, int32_t>, std::string> Texts;
    int32_t Reads = 0;
    bool PageExists(const std::string& page) override {
        for (const auto& [key, text] : Texts)
            if (AnsiSameText(key.first, page)) return true;
        return false;
    }
    bool CommandText(const std::string& page, int32_t command, std::vector<uint8_t>& text) override {
        for (const auto& [key, t] : Texts)
            if (AnsiSameText(key.first, page) && key.second == command) {
                ++Reads;
                text = CompileTagText(t, 50);
                return true;
            }
        return false;
    }
};

class MesWindow : public ::testing::Test {
protected:
    MesWindow() {
        CreateParamCollection();
        SavedDelta = FrameDelta;
        FrameDelta = 16;
        Scene.SetWidth(320);
        Scene.SetHeight(240);
        Records.CreateHistory();
        Records.CreateReadFlags();
        SetMesTextSource(&Pages);
    }
    ~MesWindow() override {
        SetMesTextSource(nullptr);
        Records.FreeReadFlags();
        Records.FreeHistory();
        Scene.Reset();
        FrameDelta = SavedDelta;
        FreeParamCollection();
    }
    TVobeMes* Window(const std::string& name = "msg", int32_t width = 200, int32_t height = 40) {
        auto* mes = NewVobeObject<TVobeMes>(&Scene);
        mes->SetName(name);
        mes->SetParent(Scene.FrontBase());
        mes->SetWidth(width);
        mes->SetHeight(height);
        mes->SetFontHeight(16);
        return mes;
    }
    // The queued entries of a kind, as their first argument ("" without arguments).
    std::vector<std::string> Queued(uint8_t kind) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Scene.Events.Count(); ++i)
            if (Scene.Events.Items(i)->Kind == kind)
                out.push_back(Scene.Events.Items(i)->Args.empty() ? "" : Scene.Events.Items(i)->Args[0]);
        return out;
    }
    // Runs window updates until the page ends (or n frames pass); the frames it took.
    int32_t RunToEnd(TVobeMes* mes, int32_t n = 200) {
        for (int32_t f = 1; f <= n; ++f) {
            const size_t before = Queued(PR_ONPLAYEND).size();
            mes->Update();
            if (Queued(PR_ONPLAYEND).size() > before) return f;
        }
        return -1;
    }
    TVobeBaseList Scene;
    TFakePages Pages;
    TTextRecords Records;
    int32_t SavedDelta = 0;
};

TEST_F(MesWindow, AnInsertedTextTypesAfterItsPlayStartHandlerAndMarksItsPagesRead) {
    Pages.Texts[{"a.vsb", 3}] = SJ("一二三<BR CLEAR>四五");
    TVobeMes* mes = Window();
    mes->SetOnPlayStart("ps.vsb");
    mes->SetOnPlayEnd("pe.vsb");
    mes->SetTextDelay(256);
    mes->InsertText("a.vsb", 3, true, 0);
    EXPECT_EQ(mes->GetCount(), 2);
    EXPECT_EQ(mes->GetIndex(), 0);
    EXPECT_EQ(Queued(PR_ONPLAYSTART), (std::vector<std::string>{"0"})); // not read yet
    EXPECT_TRUE(mes->GetPlaying());
    // While the handler is queued (and one frame after the post) nothing is typed.
    mes->Update();
    mes->Update();
    EXPECT_EQ(mes->Layout.CaretX, 0);
    Scene.Events.Clear(); // the handler has run
    // Three characters of 50 ms at 16 ms a frame: shown at frames 1 (the first frame takes no time), 5
    // and 8; the closing return comes at frame 11 (-10 ms), and frame 12 sees the end.
    EXPECT_EQ(RunToEnd(mes), 12);
    EXPECT_TRUE(TextRead->IsRead("A.VSB", 3, 0));
    EXPECT_FALSE(TextRead->IsRead("a.vsb", 3, 1));
    // The second page: its play-start says "0", and once read, showing the text again says "1".
    mes->SetIndex(1);
    EXPECT_EQ(Queued(PR_ONPLAYSTART).back(), "0");
    Scene.Events.Clear();
    mes->Update();
    RunToEnd(mes);
    EXPECT_TRUE(TextRead->IsRead("a.vsb", 3, 1));
    mes->InsertText("a.vsb", 3, true, 0);
    EXPECT_EQ(Queued(PR_ONPLAYSTART).back(), "1");
    // An untracked insert never says "1".
    Scene.Events.Clear();
    mes->InsertText("a.vsb", 3, false, 0);
    EXPECT_EQ(Queued(PR_ONPLAYSTART).back(), "0");
}

TEST_F(MesWindow, EventTagsArePostedEachAsANotificationAndTypingCarriesTheTypedCharacters) {
    Pages.Texts[{"a.vsb", 0}] = SJ("あ<EVENT VALUE=\"one\"><EVENT VALUE=\"two\">い");
    TVobeMes* mes = Window();
    mes->SetOnNotify("n.vsb");
    mes->SetOnPlaying("t.vsb");
    mes->InsertText("a.vsb", 0, false, 0); // TextDelay 0: the whole page in one frame
    mes->Update();
    mes->Update();
    // Both notifications in one frame, in order, though the first is still queued.
    EXPECT_EQ(Queued(PR_ONNOTIFY), (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(Queued(PR_ONPLAYING).size(), 1u);
    EXPECT_EQ(Queued(PR_ONPLAYING)[0], SJ("あ"));
}

TEST_F(MesWindow, ALinkClickQueuesOneLinkEventAndCaptureLinkLetsPlainTextThrough) {
    Pages.Texts[{"a.vsb", 0}] = SJ("<A HREF=\"go\">はい</A>いいえ");
    TVobeMes* mes = Window();
    mes->SetOnLink("link.vsb");
    mes->InsertText("a.vsb", 0, false, 0);
    mes->Update();
    mes->Update();
    TVobeBase* base = Scene.FrontBase();
    base->MouseX = 4; // over は
    base->MouseY = 8;
    mes->MouseLeftDown();
    mes->MouseLeftDown();
    ASSERT_EQ(Scene.Events.Count(), 1);
    EXPECT_EQ(Scene.Events.Items(0)->Kind, PR_ONLINK);
    EXPECT_EQ(Scene.Events.Items(0)->Args, (std::vector<std::string>{"go", SJ("はい")}));
    // With CaptureLink only the link text hits the window.
    mes->SetCaptureLink(true);
    EXPECT_EQ(mes->HitTest(TPoint{4, 8}, AcceptSet({0})), mes);
    EXPECT_EQ(mes->HitTest(TPoint{40, 8}, AcceptSet({0})), nullptr);
    mes->SetCaptureLink(false);
    EXPECT_EQ(mes->HitTest(TPoint{40, 8}, AcceptSet({0})), mes);
}

TEST_F(MesWindow, TheSecondInsertOfACachedTextLoadsNothing) {
    for (int32_t c = 0; c < 20; ++c) Pages.Texts[{"a.vsb", c}] = "x" + std::to_string(c);
    TVobeMes* mes = Window();
    const int64_t loads = MesTextLoads;
    mes->InsertText("a.vsb", 1, false, 0);
    mes->InsertText("a.vsb", 1, false, 0);
    EXPECT_EQ(MesTextLoads - loads, 1);
    // Sixteen texts per page file stay: the seventeenth pushes the oldest out.
    for (int32_t c = 2; c <= 17; ++c) mes->InsertText("a.vsb", c, false, 0);
    mes->InsertText("a.vsb", 17, false, 0);
    EXPECT_EQ(MesTextLoads - loads, 17);
    mes->InsertText("a.vsb", 1, false, 0);
    EXPECT_EQ(MesTextLoads - loads, 18);
    // A missing page or command gives no pages.
    mes->InsertText("none.vsb", 0, false, 0);
    EXPECT_EQ(mes->GetCount(), 0);
    mes->InsertText("a.vsb", 99, false, 0);
    EXPECT_EQ(mes->GetCount(), 0);
}

TEST_F(MesWindow, HistoryScreensKeepMaxCountAndNameTheirPageOnce) {
    ParamCollection->HistorySettings[0] = 16;  // font height
    ParamCollection->HistorySettings[3] = 200; // width: the new form
    ParamCollection->HistorySettings[4] = 40;  // two rows of 16 per screen
    Pages.Texts[{"a.vsb", 0}] = SJ("一");
    Pages.Texts[{"a.vsb", 1}] = SJ("二");
    Pages.Texts[{"b.vsb", 0}] = SJ("三");
    TVobeMes* mes = Window();
    auto show = [&](const std::string& page, int32_t command) { mes->InsertText(page, command, true, 0); };
    show("a.vsb", 0);
    show("a.vsb", 1); // commits the first
    ASSERT_EQ(TextHistory->Count(), 1);
    show("b.vsb", 0); // commits the second onto the same screen (16 + 16 <= 40)
    ASSERT_EQ(TextHistory->Count(), 1);
    const TVobeHistData& screen = TextHistory->Screens[0];
    EXPECT_EQ(screen.Page, (std::vector<std::string>{"a.vsb", ""}));
    EXPECT_EQ(screen.Command, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(screen.TotalLength, 32);
    TextHistory->SetMaxCount(3);
    for (int32_t i = 0; i < 5; ++i) show(i % 2 ? "a.vsb" : "b.vsb", 0);
    EXPECT_EQ(TextHistory->Count(), 3);
    // The oldest went: the first screen left is one started later.
    EXPECT_NE(TextHistory->Screens[0].Command, (std::vector<int32_t>{0, 1}));
    // The history shown in a window: one page holding the screen's rows.
    TVobeMes* view = Window("hist", 200, 40);
    TextHistory->ShowHistory(0, 1, view);
    EXPECT_EQ(view->ReadMode, 2);
    ASSERT_EQ(view->GetCount(), 1);
    EXPECT_EQ(view->Pages[0]->Rows.size(), 2u);
    EXPECT_EQ(view->Pages[0]->Rows[1]->Y, 16);
}

TEST_F(MesWindow, OldFormHistoryStoresThePageOnceAndKeepsItWhenTheFirstGoes) {
    Pages.Texts[{"a.vsb", 0}] = SJ("一");
    Pages.Texts[{"a.vsb", 1}] = SJ("二");
    TVobeMes* mes = Window();
    mes->InsertText("a.vsb", 0, true, 0);
    mes->InsertText("a.vsb", 1, true, 0);
    mes->InsertText("a.vsb", 0, true, 0);
    ASSERT_EQ(TextHistory->Entries.size(), 2u);
    EXPECT_EQ(TextHistory->Entries[0].Page, "a.vsb");
    EXPECT_EQ(TextHistory->Entries[1].Page, "");
    EXPECT_EQ(TextHistory->Entries[1].Size.X, 200);
    TextHistory->SetMaxCount(1);
    ASSERT_EQ(TextHistory->Entries.size(), 1u);
    EXPECT_EQ(TextHistory->Entries[0].Page, "a.vsb");
    EXPECT_EQ(TextHistory->Entries[0].Command, 1);
}

TEST_F(MesWindow, ALoadedGameShowsThePageAsFarAsItWasTypedWithTheSavedVariableValues) {
    Pages.Texts[{"a.vsb", 0}] = SJ("一<BR CLEAR>二三四五<VAR NAME=\"v\">");
    TCustomParam* v = &ParamCollection->AddNamedParam(PT_STR, "v")->GetParam();
    v->SetAsStr("x");
    TVobeMes* mes = Window();
    mes->SetTextDelay(256);
    mes->InsertText("a.vsb", 0, true, 0);
    mes->SetIndex(1);
    for (int32_t f = 0; f < 6; ++f) mes->Update(); // 二 and 三 shown
    const int32_t caret = mes->Layout.CaretX;
    ASSERT_GT(caret, 0);
    v->SetAsStr("changed");
    TMemoryStream saved;
    Scene.SaveToStream(saved);
    TVobeBaseList loaded;
    saved.SetPosition(0);
    loaded.LoadFromStream(saved, VobeSaveVersion);
    auto* again = dynamic_cast<TVobeMes*>(loaded.FindComponent("msg"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCount(), 0); // laid out only once the whole game is there
    RestoreMessageWindows(loaded);
    ASSERT_EQ(again->GetCount(), 2);
    EXPECT_EQ(again->GetIndex(), 1);
    // The same glyphs shown, and the variable as it was when the page was shown.
    int32_t shown = 0;
    std::string text;
    for (auto& row : again->Pages[1]->Rows)
        for (TWdGlyph* g : row->Items)
            if (g->GlyphType() == wgChar) {
                auto* c = static_cast<TWdChar*>(g);
                if (c->Alpha == 255) ++shown;
                if (c->Code < 0x100) text += static_cast<char>(c->Code);
            }
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(text, "x");
    loaded.Reset();
}

// ---- stored records ------------------------------------------------------------------------------

TBytes ReadListRecord() {
    TBytes b;
    b.i32(2);
    b.str("a.vsb").i32(2).i32(3).i32(5).i32(0).i32(1); // commands 3, 5; page indices 0, 1
    b.str("b.vsb").i32(0);
    b.str("c.vsb").i32(7).i32(2).str("msg"); // pending page, command, index, window
    return b;
}

TBytes HistoryRecord() {
    TBytes b;
    b.i32(2);
    b.str("a.vsb").i32(3).i32(0).i32(640).i32(100);
    b.str("").i32(4).i32(1).i32(640).i32(100);
    b.str("p.vsb").i32(9).i32(2).i32(320).i32(50).str("msg"); // pending page, command, index, size, window
    b.i32(5).i32(16).i32(1).i32(2).i32(600).i32(400).i32(4);  // MaxCount and the format
    b.i32(0).i32(-1);                                         // pending first, last
    b.i32(1);                                                 // one screen of two segments
    b.i32(2).str("a.vsb").i32(3).i32(0).i32(-1).i32(20).str("v=1");
    b.str("").i32(4).i32(2).i32(9).i32(24).str("");
    b.i32(44);
    b.str("w=2"); // pending text
    return b;
}

std::vector<uint8_t> Bytes(TMemoryStream& s) {
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.GetSize());
}

TEST(TextRecords, TheReadListAndTheHistoryReadAndWriteTheirLayouts) {
    TVobeReadList read;
    TMemoryStream in = ReadListRecord().stream();
    read.LoadFromStream(in, 103);
    EXPECT_TRUE(read.IsRead("A.vsb", 5, 1));
    EXPECT_FALSE(read.IsRead("a.vsb", 5, 0));
    EXPECT_EQ(read.PendingPage, "c.vsb");
    TMemoryStream out;
    read.SaveToStream(out);
    EXPECT_EQ(Bytes(out), ReadListRecord().b);
    // Below version 100 nothing is read, and the list starts empty.
    TMemoryStream again = ReadListRecord().stream();
    read.LoadFromStream(again, 99);
    EXPECT_EQ(read.Count(), 0);
    EXPECT_EQ(again.GetPosition(), 0);

    TVobeNewHistory history;
    TMemoryStream h = HistoryRecord().stream();
    history.LoadFromStream(h, 134);
    EXPECT_EQ(h.GetPosition(), h.GetSize());
    EXPECT_EQ(history.MaxCount, 5);
    EXPECT_EQ(history.Format.Width, 600);
    ASSERT_EQ(history.Screens.size(), 1u);
    EXPECT_EQ(history.Screens[0].FrozenText[0], "v=1");
    EXPECT_EQ(history.Count(), 1); // the new form counts screens
    TMemoryStream hout;
    history.SaveToStream(hout);
    EXPECT_EQ(Bytes(hout), HistoryRecord().b);

    // Version 112: a discarded string, then the entries as parallel arrays, and no new-form part.
    TBytes old;
    old.str("x").i32(2).str("a.vsb").str("").i32(3).i32(4).i32(0).i32(1).i32(640).i32(100).i32(320).i32(50);
    old.str("").i32(0).i32(0).i32(0).i32(0).str("");
    TVobeNewHistory oldHistory;
    TMemoryStream os = old.stream();
    oldHistory.LoadFromStream(os, 112);
    EXPECT_EQ(os.GetPosition(), os.GetSize());
    ASSERT_EQ(oldHistory.Entries.size(), 2u);
    EXPECT_EQ(oldHistory.Entries[1].Command, 4);
    EXPECT_EQ(oldHistory.Entries[1].Size.X, 320);
}

TEST(TextRecords, DamagedRecordsStopWithAClearError) {
    const std::vector<uint8_t> read = ReadListRecord().b, history = HistoryRecord().b;
    for (size_t n = 0; n < read.size(); ++n) {
        TVobeReadList list;
        TReadOnlyMemoryStream s(read.data(), static_cast<int64_t>(n));
        EXPECT_THROW(list.LoadFromStream(s, 103), EVobeError) << n;
    }
    for (size_t n = 0; n < history.size(); ++n) {
        TVobeNewHistory h;
        TReadOnlyMemoryStream s(history.data(), static_cast<int64_t>(n));
        EXPECT_THROW(h.LoadFromStream(s, 134), EVobeError) << n;
    }
    // Counts that the record cannot hold.
    for (int32_t count : {-1, 0x7FFFFFFF}) {
        TBytes b;
        b.i32(count).str("").i32(0).i32(0).str("");
        TVobeReadList list;
        TMemoryStream s = b.stream();
        try {
            list.LoadFromStream(s, 103);
            ADD_FAILURE() << count;
        } catch (const EVobeError& e) {
            EXPECT_NE(e.Message().find("read list count"), std::string::npos);
        }
        TVobeNewHistory h;
        TMemoryStream hs = b.stream();
        EXPECT_THROW(h.LoadFromStream(hs, 134), EVobeError);
    }
}

} // namespace
} // namespace vobe

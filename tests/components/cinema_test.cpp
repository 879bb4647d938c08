// The cinema component with films written byte by byte from the film format: the film's components as
// the cinema's children, the warm-up and the frame of the end event, looping from the loop start,
// seeking, the private scene of a film with a background colour, and damaged films.
#include <gtest/gtest.h>

#include "archive/stream.h"
#include "components/film_manager.h"
#include "components/vobe_cinema.h"
#include "core/error.h"
#include "image_test_util.h"
#include "platform/globals.h"

namespace vobe {
namespace {

// A film of version 108 with one box track: red, 6 x 4 at (2, 3), from tick 0 for `ticks` ticks.
std::string BoxFilm(int32_t ticks, int32_t loopStart, int32_t backColour, int32_t w = 20, int32_t h = 10) {
    TMemoryStream s;
    s.WriteBuffer("VobeCinema108", 13);
    for (int32_t v : {w, h, backColour}) WriteInt32(s, v);
    WriteByte(s, 0); // UseOffset
    WriteInt32(s, 0);
    WriteInt32(s, 0);
    WriteInt32(s, loopStart);
    WriteInt32(s, 1); // tracks
    WriteByte(s, 2);  // a box
    // Previous, Duration, Reserved, Start, CellLoop, Priority, FlipH, FlipV, OtherBase.
    for (int32_t v : {-1, ticks, 0, 0, 0, 0}) WriteInt32(s, v);
    for (int i = 0; i < 3; ++i) WriteByte(s, 0);
    // StartPos, EndPos, ModeX, ModeY.
    for (int32_t v : {2, 3, 2, 3}) WriteInt32(s, v);
    WriteByte(s, 0);
    WriteByte(s, 0);
    // StartAlpha, EndAlpha, StartWidth, StartHeight, EndWidth, EndHeight, StartColor, EndColor,
    // StartBorderWidth, EndBorderWidth, StartBorderColor, EndBorderColor.
    for (int32_t v : {255, 255, 6, 4, 6, 4, 0x0000FF, 0x0000FF, 0, 0, -1, -1}) WriteInt32(s, v);
    // The clip part: none.
    for (int i = 0; i < 8; ++i) WriteInt32(s, 0);
    WriteByte(s, 0);
    WriteByte(s, 0);
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

class Cinema : public test::TImageScene {
protected:
    Cinema() {
        SavedDelta = FrameDelta;
        FrameDelta = 16;
    }
    ~Cinema() override { FrameDelta = SavedDelta; }
    TVobeCinema* Make(const std::string& film, int32_t x, int32_t y) {
        auto* c = New<TVobeCinema>();
        c->SetName("cin");
        c->SetLeft(x);
        c->SetTop(y);
        c->SetOnPlayEnd("end.vsb");
        c->SetSource(film);
        return c;
    }
    int32_t SavedDelta = 0;
};

// The film's tick is round(ElapsedMs / (1000 / 60)); time runs from the third update: update k >= 3
// has ElapsedMs 16 (k - 2). A film of 30 ticks reaches tick 30 at round(0.96 x 31) = 30: update 33.
TEST_F(Cinema, TheEndIsPostedOnceAtItsFrameAndASeekPlaysAgain) {
    Files["a.vcm"] = BoxFilm(30, 0, -1);
    TVobeCinema* c = Make("a.vcm", 10, 5);
    EXPECT_EQ(c->Width, 20);
    EXPECT_EQ(c->Height, 10);
    EXPECT_EQ(c->GetCount(), 30);
    for (int k = 1; k <= 32; ++k) {
        c->Update();
        ASSERT_FALSE(c->IsQueued(PR_ONPLAYEND)) << k;
    }
    EXPECT_EQ(c->GetIndex(), 29);
    EXPECT_TRUE(c->GetPlaying() == false);
    c->Update(); // 33
    EXPECT_TRUE(c->IsQueued(PR_ONPLAYEND));
    EXPECT_TRUE(c->Ended);
    EXPECT_EQ(c->GetIndex(), 29);
    S.Events.Clear();
    for (int k = 0; k < 5; ++k) c->Update();
    EXPECT_FALSE(c->IsQueued(PR_ONPLAYEND)); // once
    // A seek plays again and can end again.
    c->SetIndex(25);
    EXPECT_EQ(c->ElapsedMs, 416);
    for (int k = 0; k < 2; ++k) c->Update(); // warm-up
    EXPECT_EQ(c->GetIndex(), 25);
    int k = 0;
    while (!c->IsQueued(PR_ONPLAYEND) && k < 50) {
        c->Update();
        ++k;
    }
    EXPECT_EQ(k, 5); // 416 + 16 x 5 = 496 ms: round(29.76) = 30
}

TEST_F(Cinema, TheFilmsBoxIsAChildDrawnAndNeverHit) {
    Files["a.vcm"] = BoxFilm(30, 0, -1);
    TVobeCinema* c = Make("a.vcm", 10, 5);
    c->Update();
    ASSERT_EQ(c->Children.size(), 1u);
    TVobeObject* box = c->Children[0];
    EXPECT_EQ(box->Name.substr(0, 5), std::string("\x01"
                                                  "cin\x01"));
    DrawAll();
    EXPECT_EQ(At(12, 8), test::Px(0x0000FF));
    EXPECT_EQ(At(17, 11), test::Px(0x0000FF));
    EXPECT_EQ(At(18, 8), 0x202020u);
    EXPECT_EQ(c->HitTest({13, 9}, AcceptSet({0})), c);
}

// Looping continues at the loop start: tick 30 becomes 30 mod 30 + 10, and the play time follows it.
TEST_F(Cinema, RepeatLoopsFromTheLoopStart) {
    Files["a.vcm"] = BoxFilm(30, 10, -1);
    TVobeCinema* c = Make("a.vcm", 0, 0);
    c->SetRepeat(true);
    for (int k = 1; k <= 33; ++k) c->Update();
    EXPECT_EQ(c->GetIndex(), 10);
    EXPECT_EQ(c->ElapsedMs, 167);
    EXPECT_FALSE(c->IsQueued(PR_ONPLAYEND));

    // AutoScrap asks to be deleted at the end instead.
    c->SetRepeat(false);
    c->SetAutoScrap(true);
    bool gone = false;
    for (int k = 0; k < 40 && !gone; ++k) gone = c->Update();
    EXPECT_TRUE(gone);
}

// A background colour makes the film play in the cinema's own scene, drawn in the cinema's rectangle.
TEST_F(Cinema, AFilmWithABackgroundPlaysInThePrivateScene) {
    Files["b.vcm"] = BoxFilm(30, 0, 0x00FF00, 12, 8);
    TVobeCinema* c = Make("b.vcm", 4, 4);
    EXPECT_TRUE(c->OwnScene());
    EXPECT_EQ(c->Width, 12);
    c->Update();
    EXPECT_TRUE(c->Children.empty());
    DrawAll();
    EXPECT_EQ(At(4, 4), test::Px(0x00FF00));
    EXPECT_EQ(At(6, 7), test::Px(0x0000FF)); // the box at (2, 3) inside
    EXPECT_EQ(At(15, 11), test::Px(0x00FF00));
    EXPECT_EQ(At(16, 4), 0x202020u);
}

// A damaged film is refused with the reader's error; the cinema keeps no film, shows nothing and never
// ends. A source that is no game file only frees the film.
TEST_F(Cinema, DamagedFilmsAreRefused) {
    const std::string good = BoxFilm(30, 0, -1);
    for (size_t cut : {size_t{20}, size_t{40}, good.size() - 3}) {
        Files["bad.vcm"] = good.substr(0, cut);
        auto* c = New<TVobeCinema>();
        try {
            c->SetSource("bad.vcm");
            ADD_FAILURE() << cut;
        } catch (const EVobeError& e) {
            EXPECT_NE(std::string(e.what()).find("bad.vcm"), std::string::npos) << e.what();
        }
        EXPECT_EQ(c->Film, nullptr);
        EXPECT_EQ(c->GetCount(), 0);
        for (int k = 0; k < 50; ++k) EXPECT_FALSE(c->Update());
        EXPECT_FALSE(c->IsQueued(PR_ONPLAYEND));
    }
    Files["a.vcm"] = good;
    TVobeCinema* c = Make("a.vcm", 0, 0);
    c->SetSource("none.vcm");
    EXPECT_EQ(c->Film, nullptr);
    EXPECT_TRUE(c->Children.empty() || c->Children.size() == 0);
}

} // namespace
} // namespace vobe

// Motions on controls, stepped as the scene steps them with 16 ms frames: the first frame on the first
// two steps, the end reported once, the loop at LoopStart, PR_ANIPAUSED, offset films following their
// control, the particle variant, and what moving a control with a finished motion does.
#include <gtest/gtest.h>

#include "common/film_bytes.h"
#include "components/film_manager.h"
#include "components/vobe_images.h"
#include "framework/vobe_timer.h"
#include "image_test_util.h"
#include "platform/globals.h"

namespace vobe {
namespace {

using test::TFilmBytes;

class Motion : public test::TImageScene {
protected:
    Motion() {
        Files["f\\pic.vsk"] = test::VskBytes({test::Solid(4, 2, 0x0000FF, 1)});
        SavedDelta = FrameDelta;
        FrameDelta = 16;
    }
    ~Motion() override { FrameDelta = SavedDelta; }
    // A motion film of `length` ticks moving x from 0 to length - 1 (one pixel a tick).
    void Film(int32_t length, int32_t loopStart = 0, bool useOffset = false) {
        TFilmBytes f("VobeMotion", 108);
        f.header(0, 0, -1, useOffset, 0, 0, loopStart, 1);
        TFilmBytes::TImagePart p;
        p.ex = length - 1;
        p.file = "pic.vsk";
        f.common(flImage, -1, length, 0, 0, 0).image(p);
        Files["f\\m.vmt"] = f.data();
    }
    TVobeImages* Target(bool repeat = false) {
        auto* i = New<TVobeImages>();
        i->SetRepeat(repeat);
        i->SetSource("f\\m.vmt");
        i->SetOnPlayEnd("end");
        return i;
    }
    int32_t SavedDelta = 0;
};

TEST_F(Motion, ANonRepeatingFilmReportsItsEndOnce) {
    Film(60);
    TVobeImages* i = Target();
    ASSERT_NE(i->GetMotion(), nullptr);
    std::vector<int32_t> xs;
    int32_t endStep = 0, ends = 0;
    for (int32_t step = 1; step <= 80; ++step) {
        EXPECT_FALSE(i->Update());
        xs.push_back(i->MotionX);
        if (i->IsQueued(PR_ONPLAYEND) && !endStep) endStep = step;
        if (i->IsQueued(PR_ONPLAYEND)) {
            ++ends;
            S.Events.Clear();
        }
    }
    // Frame 0 on the first two steps; then frame = round(16 (k - 2) / 16.67): step 3 shows frame 1.
    EXPECT_EQ(xs[0], 0);
    EXPECT_EQ(xs[1], 0);
    EXPECT_EQ(xs[2], 1);
    EXPECT_EQ(xs[26], 24); // step 27: 400 ms = 24 ticks
    // Step k: 16 (k - 2) / 16.67 rounds to 60 first at k = 64 (992 ms = 59.52 ticks).
    EXPECT_EQ(endStep, 64);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(xs[63], 59); // the last frame stays
    EXPECT_EQ(xs[79], 59);
    EXPECT_TRUE(i->GetMotion()->IsFinished());
    EXPECT_FALSE(i->GetPlaying());

    // With PR_AUTOSCRAP the control asks to be deleted at the end instead.
    TVobeImages* j = Target();
    j->SetAutoScrap(true);
    int32_t deleteStep = 0;
    for (int32_t step = 1; step <= 70 && !deleteStep; ++step)
        if (j->Update()) deleteStep = step;
    EXPECT_EQ(deleteStep, 64);
}

TEST_F(Motion, ARepeatingFilmContinuesAtLoopStartAndAniPausedFreezesIt) {
    Film(60, 30);
    TVobeImages* i = Target(true);
    for (int32_t step = 1; step <= 63; ++step) i->Update();
    EXPECT_EQ(i->MotionX, 59); // step 63: 976 ms = 58.56 ticks
    i->Update();               // 992 ms: tick 60 -> 60 mod 60 + 30 = 30
    EXPECT_EQ(i->MotionX, 30);
    EXPECT_EQ(i->GetMotion()->ElapsedMs, 500); // 30 ticks
    EXPECT_FALSE(i->IsQueued(PR_ONPLAYEND));
    i->SetAniPaused(true);
    for (int32_t step = 0; step < 10; ++step) i->Update();
    EXPECT_EQ(i->MotionX, 30);
    i->SetAniPaused(false);
    i->Update();
    EXPECT_EQ(i->MotionX, 31); // 516 ms = 30.96 ticks
}

TEST_F(Motion, MovingAControlKeepsItsMotionPlacement) {
    // A finished motion that is not an offset film: setting PR_LEFT leaves the film's place alone.
    Film(3);
    TVobeImages* i = Target();
    for (int32_t step = 0; step < 10; ++step) i->Update();
    ASSERT_TRUE(i->GetMotion()->IsFinished());
    EXPECT_EQ(i->MotionX, 2);
    i->SetLeft(100);
    EXPECT_EQ(i->MotionX, 2);
    EXPECT_EQ(i->GetScreenLeft(), 2);

    // An offset film follows its control: the end is reported again after the move.
    Film(3, 0, true);
    TVobeImages* j = Target();
    j->SetLeft(10);
    for (int32_t step = 0; step < 10; ++step) j->Update();
    EXPECT_EQ(j->MotionX, 12);
    S.Events.Clear();
    j->SetLeft(50);
    j->Update();
    EXPECT_EQ(j->MotionX, 52);
    EXPECT_TRUE(j->IsQueued(PR_ONPLAYEND));

    // Freeing the motion gives the control back its own place.
    j->SetSource("");
    EXPECT_EQ(j->GetScreenLeft(), 50);
}

TEST_F(Motion, TheParticleVariantRunsWithoutWarmUpOrLatch) {
    Film(3);
    auto* i = New<TVobeImages>();
    i->Motion = std::make_unique<TVobeMotionParticle>();
    i->Motion->SetTarget(i);
    i->Motion->Load("f\\m.vmt");
    i->SetAniPaused(true); // it runs on all the same
    std::vector<bool> ends;
    std::vector<int32_t> xs;
    for (int32_t step = 0; step < 6; ++step) {
        ends.push_back(i->Motion->Step());
        xs.push_back(i->MotionX);
    }
    // Ticks 0, 1 (16 ms), 2 (32 ms), 3 -> the end (48 ms = 2.88 -> 3), and again at every later step.
    EXPECT_EQ(xs, (std::vector<int32_t>{0, 1, 2, 2, 2, 2}));
    EXPECT_EQ(ends, (std::vector<bool>{false, false, false, true, true, true}));
}

// A motion is not saved: the picture saves its source, and a loaded game makes the motion again, which
// starts from its first frame; a timer starts a new period at the load.
TEST_F(Motion, AfterAGameLoadTheMotionRestartsFromItsSource) {
    Film(60);
    TVobeImages* i = Target();
    i->SetName("ttl");
    for (int32_t step = 0; step < 30; ++step) i->Update();
    EXPECT_EQ(i->MotionX, 27);
    auto* timer = NewVobeObject<TVobeTimer>(&S);
    timer->SetName("tm");
    timer->SetDelay(100);
    GameClock = 1000;
    timer->LastTime = 950;
    TMemoryStream saved;
    S.SaveToStream(saved);

    GameClock = 5000;
    TVobeBaseList loaded;
    saved.SetPosition(0);
    loaded.LoadFromStream(saved, VobeSaveVersion);
    auto* j = dynamic_cast<TVobeImages*>(loaded.FindControl("ttl"));
    ASSERT_NE(j, nullptr);
    ASSERT_NE(j->GetMotion(), nullptr);
    EXPECT_EQ(j->GetMotion()->ElapsedMs, 0);
    EXPECT_EQ(j->GetMotion()->WarmUp, 2);
    EXPECT_EQ(j->MotionX, 0);
    for (int32_t step = 0; step < 3; ++step) j->Update();
    EXPECT_EQ(j->MotionX, 1); // frame 0 twice, then the first tick
    auto* t = dynamic_cast<TVobeTimer*>(loaded.FindComponent("tm"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->LastTime, 5000);
    loaded.Reset();
}

TEST_F(Motion, AFileThatIsNotAFilmEndsAtOnce) {
    Files["f\\m.vmt"] = "not a film";
    TVobeImages* i = Target();
    i->Update();
    EXPECT_TRUE(i->IsQueued(PR_ONPLAYEND));
    // Either kind loads by either name.
    Film(5);
    Files["f\\m.vcm"] = Files["f\\m.vmt"];
    auto* j = New<TVobeImages>();
    j->SetSource("f\\m.vcm");
    ASSERT_NE(j->GetMotion(), nullptr);
    EXPECT_EQ(j->GetMotion()->Film->FilmLength(), 5);
}

} // namespace
} // namespace vobe

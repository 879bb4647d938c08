// The film manager on a scene: components made when the time enters a track's window, interpolated,
// animated through their cells and removed when the time leaves; chained tracks; the base after the
// transitions; wipe tracks starting transitions; sound components; motion mode on one target; and the
// motions of controls stepped frame by frame.
#include <gtest/gtest.h>

#include "common/film_bytes.h"
#include "common/scene_fakes.h"
#include "components/film_manager.h"
#include "components/vobe_box.h"
#include "components/vobe_images.h"
#include "components/vobe_sound.h"
#include "framework/scene_wipe.h"
#include "image_test_util.h"
#include "platform/globals.h"

namespace vobe {
namespace {

using test::TFilmBytes;

// An image track (v108) from (sx, sy) to (ex, ey) over `duration` ticks from `start`.
TFilmBytes& ImageTrack(TFilmBytes& f, int32_t previous, int32_t duration, int32_t start, int32_t sx,
                       int32_t sy, int32_t ex, int32_t ey, int32_t sAlpha = 0, int32_t eAlpha = 0,
                       int32_t priority = 0, bool otherBase = false) {
    TFilmBytes::TImagePart p;
    p.sx = sx, p.sy = sy, p.ex = ex, p.ey = ey, p.sAlpha = sAlpha, p.eAlpha = eAlpha;
    p.file = "pic.vsk";
    return f.common(flImage, previous, duration, start, 0, priority, false, false, otherBase).image(p);
}

class FilmManager : public test::TImageScene {
protected:
    FilmManager() {
        // Two frames of 4 x 2: red for 2 ticks, blue for 3.
        Files["f\\pic.vsk"] =
            test::VskBytes({test::Solid(4, 2, 0x0000FF, 2), test::Solid(4, 2, 0xFF0000, 3)});
        SavedDelta = FrameDelta;
        Film.SetScene(&S);
    }
    ~FilmManager() override {
        Film.Clear();
        FrameDelta = SavedDelta;
    }
    void Load(const TFilmBytes& f, TFilmManager& m) {
        Files["f\\m.vmt"] = f.data();
        m.LoadFromFile("f\\m.vmt");
    }
    void Load(const TFilmBytes& f) { Load(f, Film); }
    TVobeImage* Image(int32_t track) { return dynamic_cast<TVobeImage*>(Film.TrackComponent(track)); }

    TFilmManager Film;
    int32_t SavedDelta = 0;
};

TEST_F(FilmManager, ImageTracksComeMoveFadeAndGo) {
    TFilmBytes f("VobeCinema", 108);
    f.header(40, 30, -1, false, 0, 0, 0, 1);
    ImageTrack(f, -1, 11, 10, 0, 0, 20, 10, 0, 128, 5);
    Load(f);
    EXPECT_EQ(Film.Length, 21);
    Film.SetTime(9);
    EXPECT_EQ(Image(0), nullptr);
    Film.SetTime(10);
    TVobeImage* im = Image(0);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->Name, std::string("\x01") + "0");
    EXPECT_EQ(im->Parent, S.Base0);
    EXPECT_EQ(im->GetLeft(), 0);
    EXPECT_EQ(im->GetAlpha(), 255); // StartAlpha 0 reads as 255
    EXPECT_EQ(im->Priority, 5);
    EXPECT_EQ(im->Width, 4);
    EXPECT_TRUE(im->GetVisible());
    Film.SetTime(15); // half way: 5 of 10 steps
    EXPECT_EQ(im->GetLeft(), 10);
    EXPECT_EQ(im->GetTop(), 5);
    EXPECT_EQ(im->GetAlpha(), 255 + 5 * (128 - 255) / 10);
    Film.SetTime(20);
    EXPECT_EQ(im->GetLeft(), 20);
    EXPECT_EQ(im->GetAlpha(), 128);
    // The cells: 2 ticks red, 3 ticks blue, repeated over the track (t - 10 = 10 -> 10 mod 5 = 0).
    EXPECT_EQ(im->LentPicture->GetPixel(0, 0), test::Px(0x0000FF));
    Film.SetTime(13);
    EXPECT_EQ(im->LentPicture->GetPixel(0, 0), test::Px(0xFF0000));
    // Drawn at its place at tick 13: x = 3 * 20 / 10 = 6, y = 3 * 10 / 10 = 3, 4 x 2 pixels.
    // Alpha 255 + 3 * (128 - 255) / 10 = 217, through the cell's full mask over black: the mask level
    // b = (217 * 255) >> 8 = 216, then (216 * 255 + 39 * 0) >> 8 = 215 in the blue channel.
    EXPECT_EQ(im->GetAlpha(), 217);
    DrawAll(0);
    EXPECT_EQ(At(6, 3), 215u);
    EXPECT_EQ(At(9, 4), 215u);
    EXPECT_EQ(At(5, 3), 0u);
    EXPECT_EQ(At(10, 4), 0u);
    EXPECT_EQ(At(6, 5), 0u);
    Film.SetTime(21);
    EXPECT_EQ(Image(0), nullptr);
    EXPECT_TRUE(S.IsDeleted(im));
    // Seeking back makes it again.
    Film.SetTime(12);
    ASSERT_NE(Image(0), nullptr);
    EXPECT_NE(Image(0), im);
}

TEST_F(FilmManager, ChainedTracksContinueFromTheEndOfTheFirst) {
    TFilmBytes f("VobeCinema", 108);
    f.header(40, 30, -1, false, 0, 0, 0, 2);
    ImageTrack(f, -1, 10, 0, 0, 0, 10, 0);
    ImageTrack(f, 0, 10, 999, 555, 555, 30, 0); // its start values come from the first's end
    Load(f);
    EXPECT_EQ(Film.Length, 20);
    Film.SetTime(9);
    ASSERT_NE(Image(0), nullptr);
    // With a successor the first counts 11 steps and never reaches its own end: 9 * 10 / 10 = 9.
    EXPECT_EQ(Image(0)->GetLeft(), 9);
    Film.SetTime(10);
    EXPECT_EQ(Image(0), nullptr);
    ASSERT_NE(Image(1), nullptr);
    EXPECT_EQ(Image(1)->GetLeft(), 10);
    Film.SetTime(19);
    EXPECT_EQ(Image(1)->GetLeft(), 30);
}

TEST_F(FilmManager, ComponentsLandInTheBaseShownAfterTheTransitions) {
    test::TFakeWipeFactory wipes;
    struct TWipeLog {
        int32_t elapsed = -1, duration = -1, p0 = 0, p1 = 0;
        std::string mask;
        int created = 0;
    } log;
    struct TRecordingWipe : TSceneWipe {
        TWipeLog* L;
        int32_t E = 0, D = 0;
        explicit TRecordingWipe(TWipeLog* l) : L(l) {}
        int32_t GetElapsed() override { return E; }
        void SetElapsed(int32_t v) override { E = L->elapsed = v; }
        int32_t GetDuration() override { return D; }
        void SetDuration(int32_t v) override { D = L->duration = v; }
        void SetReverse(bool) override {}
        void SetParam(int32_t i, int32_t v) override { (i == 0 ? L->p0 : L->p1) = v; }
        void SetMaskName(const std::string& m) override { L->mask = m; }
        bool Step() override { return E >= D; }
        TRect ChangedRect() override { return {}; }
    };
    wipes.Make = [&](int32_t, TCustomDIBX*, TCustomDIBX*, TCustomDIBX*) -> std::unique_ptr<TSceneWipe> {
        ++log.created;
        return std::make_unique<TRecordingWipe>(&log);
    };
    TSceneServices services;
    services.Wipes = &wipes;
    S.SetServices(services);

    TFilmBytes f("VobeCinema", 108);
    f.header(40, 30, -1, false, 0, 0, 0, 4);
    ImageTrack(f, -1, 10, 0, 0, 0, 0, 0);
    f.common(flWipe, -1, 6, 10, 0, 0).u8(1).str("rule.vsk").i32(3).i32(4).u8(0);
    ImageTrack(f, -1, 10, 15, 0, 0, 0, 0); // after the wipe's last tick (15): the other base
    ImageTrack(f, -1, 10, 15, 0, 0, 0, 0, 0, 0, 0, true);
    Load(f);
    EXPECT_TRUE(Film.NeedsOwnScene());
    Film.SetTime(5);
    EXPECT_EQ(Image(0)->Parent, S.Base0);
    EXPECT_EQ(log.created, 0);
    Film.SetTime(12);
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.elapsed, 2);
    EXPECT_EQ(log.duration, 6);
    EXPECT_EQ(log.p0, 3);
    EXPECT_EQ(log.p1, 4);
    EXPECT_EQ(log.mask, "f\\rule.vsk");
    Film.SetTime(13); // the same track goes on: no new transition
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.elapsed, 3);
    Film.SetTime(16);
    EXPECT_EQ(Image(2)->Parent, S.Base1);
    EXPECT_EQ(Image(3)->Parent, S.Base0); // OtherBase
    EXPECT_EQ(S.Current, 1);
}

TEST_F(FilmManager, SoundTracksShareOneComponentPerChain) {
    TFilmBytes f("VobeCinema", 108);
    f.header(40, 30, -1, false, 0, 0, 0, 2);
    f.common(flSound, -1, 60, 0, 0, 0).str("se.wav").i32(800).i32(400).i32(-100).i32(100).u8(0).u8(0);
    f.common(flSound, 0, 60, 0, 0, 0).str("se.wav").i32(0).i32(200).i32(0).i32(0).u8(0).u8(0);
    Load(f);
    Film.MasterVolume = 500;
    Film.ApplyHeader();
    auto* s0 = dynamic_cast<TVobeSound*>(Film.TrackComponent(0));
    ASSERT_NE(s0, nullptr);
    EXPECT_EQ(Film.TrackComponent(1), s0);
    EXPECT_EQ(s0->Source, "f\\se.wav");
    EXPECT_EQ(s0->Volume, 400); // 800 x 500 / 1000
    EXPECT_EQ(s0->Balance, -100);
    EXPECT_TRUE(s0->Paused);
    Film.SetTime(30);
    EXPECT_EQ(s0->Volume, (800 + 30 * (400 - 800) / 60) * 500 / 1000);
    Film.SetTime(90); // the chained track starts from the first one's end volume
    EXPECT_EQ(s0->Volume, (400 + 30 * (200 - 400) / 59) * 500 / 1000);
}

TEST_F(FilmManager, MotionModeDrivesTheTargetOnly) {
    TFilmBytes f("VobeMotion", 108);
    f.header(0, 0, -1, true, 5, 5, 0, 2);
    ImageTrack(f, -1, 11, 0, 0, 0, 100, 0, 0, 0, 3);
    f.common(flBox, -1, 5, 20, 0, 4).box(1, 2, 6, 7, 0x00FF00);
    Load(f);
    auto* target = New<TVobeImages>();
    target->SetPriority(10);
    Film.MotionMode = true;
    Film.SetFilmTarget(target);
    Film.SetFilmBasePos({50, 60});
    Film.SetFilmPriorityBase(10);
    const int32_t before = S.GetObjectCount();
    Film.SetTime(5);
    EXPECT_EQ(S.GetObjectCount(), before); // nothing is made
    // Offset films move by the base position minus Offset.
    EXPECT_EQ(target->MotionX, 50 + 50 - 5);
    EXPECT_EQ(target->MotionY, 60 - 5);
    EXPECT_EQ(target->Width, 4);
    EXPECT_EQ(target->MotionPriority, 3);
    EXPECT_EQ(target->Priority, 10); // an image track leaves the own priority
    ASSERT_NE(target->LentPicture, nullptr);
    Film.SetTime(22);
    EXPECT_EQ(target->Priority, 14); // other kinds: PriorityBase + Priority
    EXPECT_EQ(target->MotionPriority, 0);
    EXPECT_EQ(target->Width, 6);
}

} // namespace
} // namespace vobe

// The sound component over real items: starting, stopping and fading, the scrap name of a fading
// sound, a volume written during a fade-in, the length of a file without an item, and saving short
// one-shot sounds as stopped.
#include <gtest/gtest.h>

#include "archive/file_manager.h"
#include "archive/stream.h"
#include "common/temp_dir.h"
#include "components/vobe_sound.h"
#include "components/vobe_video.h"
#include "framework/vobe_base_list.h"
#include "media/media_managers.h"
#include "media/sound_items.h"
#include "media/video_item.h"
#include "platform/audio_output.h"
#include "platform/globals.h"
#include "platform/paths.h"

namespace vobe {
namespace {

using test::TTempDir;

// Mono 8-bit silence of `ms` milliseconds at 44100 Hz.
std::string Silence(int ms) {
    const uint32_t frames = static_cast<uint32_t>(ms) * 441 / 10;
    std::vector<uint8_t> h = WaveFileHeader(1, 44100, 8, frames);
    return std::string(h.begin(), h.end()) + std::string(frames, '\x80');
}

class SoundComponent : public testing::Test {
protected:
    // The files are written before the file manager is pointed at the temporary folder, and the
    // audio output is opened before MediaInit. GameClock starts at 0 so the fade tests can set
    // absolute times such as 50, 100 and 1000 ms.
    void SetUp() override {
        dir.WriteFile("short.wav", Silence(2000));
        dir.WriteFile("long.wav", Silence(5000));
        CreateFileManager();
        FileManager->SetBaseFolder(IncludeTrailingBackslash(PlayerPath(dir.Real())));
        std::string error;
        ASSERT_TRUE(OpenAudioOutput(false, "", error));
        MediaInit();
        GameClock = 0;
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the scene and its components go first,
        // while the media managers and the output they used are still open.
        Scene.reset();
        MediaFinal();
        CloseAudioOutput();
        FreeFileManager();
    }
    // Each test sound is owned by Scene. Volume 1000 is the top of the component's scale, and the
    // fades below read it as level 0 on the item.
    TVobeSound* Sound(const std::string& name, const std::string& source) {
        auto* s = NewVobeObject<TVobeSound>(Scene.get());
        s->SetName(name);
        s->SetSource(source);
        s->SetVolume(1000);
        return s;
    }
    TTempDir dir{"sound-component"};
    std::unique_ptr<TVobeBaseList> Scene = std::make_unique<TVobeBaseList>();
};

TEST_F(SoundComponent, StartStopAndFadeOut) {
    TVobeSound* s = Sound("bgm", "long.wav");
    s->SetPlayState(0);
    ASSERT_TRUE(s->Item);
    TDMediaItem* item = s->Item;
    // Moves the virtual output to 100 ms. GetIndex then reports the item's position in
    // milliseconds.
    AudioOut->AdvanceTo(100);
    const int32_t pos = s->GetIndex();
    EXPECT_EQ(pos, 100);
    // Starting again does not restart a running sound.
    s->SetPlayState(0);
    EXPECT_EQ(s->Item, item);
    EXPECT_EQ(s->GetIndex(), pos);
    // A fade-out frees the name at once and ends with the component.
    s->SetDelay(100);
    s->SetPlayState(3);
    EXPECT_EQ(s->GetName(), std::string("\x01SCRAP_bgm"));
    EXPECT_FALSE(s->Update()); // begins the fade
    // Halfway through the fade, the level is -2500. This is the ramp from 0 toward -10000, which
    // only reaches -5000, traced at t=50 of 100.
    GameClock = 50;
    EXPECT_FALSE(s->Update());
    EXPECT_EQ(item->GetVolume(), -2500);
    GameClock = 100;
    // At t=100 the fade is over, and Update reports that the component is finished.
    EXPECT_TRUE(s->Update());
    // A stopped sound is removed, and its item goes back to the manager.
    TVobeSound* t = Sound("se", "short.wav");
    t->SetPlayState(0);
    ASSERT_TRUE(t->Item);
    // Play state 2 stops the sound at once, with no fade.
    t->SetPlayState(2);
    EXPECT_FALSE(t->Item);
    EXPECT_TRUE(Scene->IsDeleted(t));
}

TEST_F(SoundComponent, AVolumeWrittenDuringAFadeInBecomesItsTarget) {
    TVobeSound* s = Sound("bgm", "long.wav");
    // A 1000 ms fade-in, started with play state 1, which creates the Mixer.
    s->SetDelay(1000);
    s->SetPlayState(1);
    ASSERT_TRUE(s->Mixer);
    EXPECT_FALSE(s->Update()); // begins: silent, playing
    EXPECT_EQ(s->Item->GetVolume(), -10000);
    // Volume 500 maps to -2500, so a volume written mid-fade replaces the ramp's end point instead
    // of the item's level.
    s->SetVolume(500);
    EXPECT_EQ(s->Mixer->To, -2500);
    // At t=1000 the fade is complete: the item holds the new target and the mixer is released.
    GameClock = 1000;
    s->Update();
    EXPECT_EQ(s->Item->GetVolume(), -2500);
    EXPECT_FALSE(s->Mixer);
}

TEST_F(SoundComponent, LengthWithoutAnItemAndShortSoundsSavedAsStopped) {
    TVobeSound* idle = Sound("idle", "long.wav");
    // The length comes from the file without an item being created, as the OggMan count of 0
    // shows.
    EXPECT_EQ(idle->GetCount(), 5000);
    EXPECT_FALSE(idle->Item);
    EXPECT_EQ(static_cast<TMediaManager*>(OggMan)->Count(), 0);
    for (const char* source : {"short.wav", "long.wav"}) {
        TVobeSound* s = Sound("s", source);
        s->SetPlayState(0);
        // The clock is moved 500 ms past the frames already rendered. In the first pass that is 0
        // → 500 ms. In the second it is 22050 frames = 500 ms → 1000 ms, so the long sound,
        // started at 500, sits at 500 ms.
        AudioOut->AdvanceTo(AudioOut->FramesRendered() * 1000 / 44100 + 500);
        TMemoryStream saved;
        s->SaveToStream(saved);
        saved.Seek(0, soBeginning);
        auto* loaded = NewVobeObject<TVobeSound>(Scene.get());
        loaded->LoadFromStream(saved, VobeSaveVersion);
        const bool isLong = std::string(source) == "long.wav";
        // Only the 5000 ms sound comes back with an item. The 2000 ms one, though still playing,
        // loads as stopped.
        EXPECT_EQ(loaded->Item != nullptr, isLong) << source;
        if (isLong) {
            EXPECT_EQ(loaded->GetIndex(), 500);
        }
    }
}

TEST_F(SoundComponent, AVideoSwitchingItsOverlayGoesOnAtTheSamePlaceAndAStopKeepsTheControl) {
    // The test makes its own video with ffmpeg, so it is skipped where that program is absent.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg program";
    // The clip is a one-second 32×16 MPEG-1 test pattern at 25 frames a second, written into the
    // temporary folder.
    ASSERT_EQ(std::system(
                  ("ffmpeg -v quiet -y -f lavfi -i testsrc=size=32x16:rate=25:duration=1 -c:v mpeg1video '" +
                   dir.Real("v.mpg") + "'")
                      .c_str()),
              0);
    auto* v = NewVobeObject<TVobeVideo>(Scene.get());
    v->SetSource("v.mpg");
    v->SetVolume(1000);
    v->SetPlayState(0);
    ASSERT_TRUE(v->Item);
    EXPECT_FALSE(v->Item->Windowed()); // the manager is told "not Overlay"
    EXPECT_EQ(v->Width, 32);
    EXPECT_EQ(v->Height, 16);
    AudioOut->AdvanceTo(200);
    EXPECT_EQ(v->GetIndex(), 200);
    // Switching the overlay off swaps in a windowed item. The switch must keep the 200 ms position
    // and the playing state.
    v->SetOverlay(false);
    ASSERT_TRUE(v->Item);
    EXPECT_TRUE(v->Item->Windowed());
    EXPECT_EQ(v->GetIndex(), 200);
    EXPECT_TRUE(v->Item->IsPlaying());
    // Unlike the stopped sound above, a stopped video loses its item but stays in the scene.
    v->SetPlayState(2);
    EXPECT_FALSE(v->Item);
    EXPECT_FALSE(Scene->IsDeleted(v));
}

} // namespace
} // namespace vobe

// A film's sound track over a real item on the headless output: started where the film expects it when
// the time enters the window, left alone while less than 3 s out of step, moved when 3 s or more,
// paused when time goes back or leaves the window.
#include <gtest/gtest.h>

#include "archive/file_manager.h"
#include "archive/stream.h"
#include "common/film_bytes.h"
#include "common/temp_dir.h"
#include "components/film_manager.h"
#include "components/vobe_sound.h"
#include "framework/vobe_base_list.h"
#include "media/media_managers.h"
#include "media/sound_items.h"
#include "platform/audio_output.h"
#include "platform/globals.h"
#include "platform/paths.h"

namespace vobe {
namespace {

// Mono 8-bit silence of `ms` milliseconds at 44100 Hz.
std::string Silence(int ms) {
    const uint32_t frames = static_cast<uint32_t>(ms) * 441 / 10;
    std::vector<uint8_t> h = WaveFileHeader(1, 44100, 8, frames);
    return std::string(h.begin(), h.end()) + std::string(frames, '\x80');
}

class FilmSound : public testing::Test {
protected:
    void SetUp() override {
        dir.WriteFile("long.wav", Silence(6000));
        CreateFileManager();
        FileManager->SetBaseFolder(IncludeTrailingBackslash(PlayerPath(dir.Real())));
        std::string error;
        ASSERT_TRUE(OpenAudioOutput(false, "", error));
        MediaInit();
        GameClock = 0;
    }
    void TearDown() override {
        Film.reset();
        Scene.reset();
        MediaFinal();
        CloseAudioOutput();
        FreeFileManager();
    }
    test::TTempDir dir{"film-sound"};
    std::unique_ptr<TVobeBaseList> Scene = std::make_unique<TVobeBaseList>();
    std::unique_ptr<TFilmManager> Film = std::make_unique<TFilmManager>();
};

TEST_F(FilmSound, ASoundTrackKeepsInStepWithTheFilm) {
    test::TFilmBytes f("VobeCinema", 108);
    f.header(0, 0, -1, false, 0, 0, 0, 1);
    // 10 seconds of track for 6 seconds of sound: the sound repeats.
    f.common(flSound, -1, 600, 0, 0, 0).str("long.wav").i32(1000).i32(1000).i32(0).i32(0).u8(0).u8(0);
    const std::string bytes = f.data();
    TReadOnlyMemoryStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    Film->SetScene(Scene.get());
    Film->LoadFromStream(s, "m.vcm");
    Film->ApplyHeader();
    auto* snd = dynamic_cast<TVobeSound*>(Film->TrackComponent(0));
    ASSERT_NE(snd, nullptr);
    EXPECT_TRUE(snd->Paused); // made paused, before it is due
    EXPECT_TRUE(snd->Repeat);

    Film->SetTime(0);
    ASSERT_NE(snd->Item, nullptr);
    EXPECT_FALSE(snd->Paused);
    AudioOut->AdvanceTo(100);
    EXPECT_EQ(snd->GetIndex(), 100);
    Film->SetTime(150); // expects 2500 ms: 2400 ms out of step is left alone
    EXPECT_EQ(snd->GetIndex(), 100);
    Film->SetTime(186); // expects 3100 ms: 3000 ms out of step, moved there
    EXPECT_EQ(snd->GetIndex(), 3100);
    Film->SetTime(120); // time going back pauses the sound
    EXPECT_TRUE(snd->Paused);
    Film->SetTime(130); // it goes on where it stood: 3100 is less than 3 s from 2166 (130 x 1000 / 60)
    EXPECT_FALSE(snd->Paused);
    EXPECT_EQ(snd->GetIndex(), 3100);
    Film->SetTime(600); // outside the window
    EXPECT_TRUE(snd->Paused);
}

} // namespace
} // namespace vobe

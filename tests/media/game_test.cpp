// Games that play sound, run by the real player with --headless --audio-out: the exact samples of
// volume, pan, mixing, loops and fades, and the frame at which a play-end handler runs.
//
// Frame timing at 16 ms a frame: after frame k the output holds N(k) = floor(16k × 44100 / 1000) frames;
// a sound started in frame k begins at output frame N(k-1). A sound of L frames started in frame 1 has
// played its last frame after the first frame j with N(j) >= L; its component notices the end in the
// update of frame j + 1 and posts the play-end event, whose handler runs in frame j + 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "archive/stream.h"
#include "common/temp_dir.h"
#include "graphics/dib_surface.h"
#include "graphics/image_loader.h"
#include "midi_bytes.h"
#include "platform/audio_output.h"
#include "platform/midi_out.h"
#include "platform/paths.h"

namespace vobe {
namespace {

using test::TTempDir;

int64_t N(int64_t frame) {
    return frame * 16 * 44100 / 1000;
}

std::string WaveBytes(const std::vector<int16_t>& samples, int channels, int rate = 44100) {
    std::vector<uint8_t> h = WaveFileHeader(channels, rate, 16, static_cast<uint32_t>(samples.size() * 2));
    std::string out(h.begin(), h.end());
    for (int16_t v : samples) {
        out += static_cast<char>(static_cast<uint16_t>(v) & 0xFF);
        out += static_cast<char>(static_cast<uint16_t>(v) >> 8);
    }
    return out;
}

std::vector<int16_t> Tone(size_t frames, int channels, double a, double b) {
    std::vector<int16_t> v(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[i * channels + c] = static_cast<int16_t>(std::lround((c ? b : a) * std::sin(0.05 * i + c)));
    return v;
}

int16_t Round16(double v) {
    return static_cast<int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
}

double Gain(int32_t centibels) {
    return centibels <= -10000 ? 0.0 : std::pow(10.0, centibels / 2000.0);
}

class MediaGame : public testing::Test {
protected:
    void SetUp() override {
        player = std::string(VOBE_BINARY_DIR) + "/bin/vobeplayer";
        tool = std::string(VOBE_BINARY_DIR) + "/bin/vobetool";
        if (!std::filesystem::exists(player) || !std::filesystem::exists(tool))
            GTEST_SKIP() << "the programs are not built here";
        dir.WriteFile("src/project.ini", "title = media\nwidth = 64\nheight = 48\nstart = main\n");
    }
    // Builds and plays the game for `frames` frames; false when a program failed.
    bool Play(int frames, const std::string& extra = "") {
        const std::string run =
            "XDG_RUNTIME_DIR='" + dir.Real() + "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";
        if (std::system(
                ("'" + tool + "' build '" + dir.Real("src") + "' '" + dir.Real("game") + "' >/dev/null")
                    .c_str()) != 0)
            return false;
        const std::string cmd = run + "'" + player + "' --headless --skip-logo --fixed-delta 16 --frames " +
                                std::to_string(frames) + " --audio-out '" + dir.Real("out.wav") +
                                "' --dump-vars '" + dir.Real("vars.txt") + "' --trace '" +
                                dir.Real("trace.txt") + "' " + extra + " '" + dir.Real("game") + "' 2>'" +
                                dir.Real("stderr.txt") + "'";
        if (std::system(cmd.c_str()) != 0) return false;
        const std::string wav = TTempDir::ReadFile(dir.Real("out.wav"));
        if (wav.size() < 44) return false;
        pcm.resize((wav.size() - 44) / 2);
        std::memcpy(pcm.data(), wav.data() + 44, pcm.size() * 2);
        std::istringstream vars(TTempDir::ReadFile(dir.Real("vars.txt")));
        std::string line;
        while (std::getline(vars, line)) {
            const size_t a = line.find('\t'), b = line.find('\t', a + 1);
            values[line.substr(0, a)] = line.substr(b + 1);
        }
        return true;
    }
    TTempDir dir{"media-game"};
    std::string player, tool;
    std::vector<int16_t> pcm;
    std::map<std::string, std::string> values;
};

TEST_F(MediaGame, VolumeAndPanGiveExactSamplesAndThePlayEndRunsAtItsFrame) {
    const size_t frames = 4410; // 100 ms
    const std::vector<int16_t> s = Tone(frames, 2, 20000, -15000);
    dir.WriteFile("src/a.wav", WaveBytes(s, 2));
    dir.WriteFile("src/main.vss",
                  "var int ended = 0\n"
                  "sound name=\"s\" source=\"a.wav\" volume=600 balance=2500 onplayend=\"fin.vsb\"\n"
                  "label l\ndoevent\njump :l\n");
    dir.WriteFile("src/fin.vss", "calc ended = @TickCount\n");
    ASSERT_TRUE(Play(20)) << TTempDir::ReadFile(dir.Real("stderr.txt"));
    ASSERT_EQ(pcm.size(), static_cast<size_t>(N(20)) * 2);
    // Volume 600 is -2000 hundredths of a decibel; pan 2500 lowers the left channel by 25 dB more.
    const double g = Gain(-2000), gl = g * Gain(-2500);
    int bad = 0;
    for (size_t i = 0; i < frames; ++i) {
        bad += pcm[2 * i] != Round16(s[2 * i] * gl);
        bad += pcm[2 * i + 1] != Round16(s[2 * i + 1] * g);
    }
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(std::all_of(pcm.begin() + 2 * frames, pcm.end(), [](int16_t v) { return v == 0; }));
    // N(7) = 4939 >= 4410 > N(6): the handler runs in frame 9.
    EXPECT_EQ(values["ended"], std::to_string(9 * 16));
}

TEST_F(MediaGame, ARepeatingMonoSoundAndALaterSoundAreSummed) {
    const std::vector<int16_t> loop = Tone(300, 1, 12000, 0), once = Tone(2000, 2, 9000, 7000);
    dir.WriteFile("src/loop.wav", WaveBytes(loop, 1));
    dir.WriteFile("src/once.wav", WaveBytes(once, 2));
    // The second sound starts in frame 3, at output frame N(2).
    dir.WriteFile("src/main.vss", "sound name=\"a\" source=\"loop.wav\" volume=900 repeat=1\n"
                                  "label l\ndoevent\njump :l if @TickCount < 48\n"
                                  "sound name=\"b\" source=\"once.wav\" volume=1000 balance=-700\n"
                                  "label m\ndoevent\njump :m\n");
    ASSERT_TRUE(Play(10)) << TTempDir::ReadFile(dir.Real("stderr.txt"));
    ASSERT_EQ(pcm.size(), static_cast<size_t>(N(10)) * 2);
    const double ga = Gain(-500), gbr = Gain(-700);
    int bad = 0;
    for (int64_t i = 0; i < N(10); ++i) {
        const double a = loop[static_cast<size_t>(i % 300)] * ga;
        const int64_t j = i - N(2);
        const bool b = j >= 0 && j < 2000;
        const double bl = b ? once[static_cast<size_t>(2 * j)] : 0.0,
                     br = b ? once[static_cast<size_t>(2 * j + 1)] * gbr : 0.0;
        bad += pcm[static_cast<size_t>(2 * i)] != Round16(a + bl);
        bad += pcm[static_cast<size_t>(2 * i + 1)] != Round16(a + br);
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(MediaGame, AFadeInFollowsItsEnvelopeFrameByFrame) {
    const size_t frames = 44100;
    const std::vector<int16_t> s = Tone(frames, 2, 25000, 25000);
    dir.WriteFile("src/f.wav", WaveBytes(s, 2));
    dir.WriteFile("src/main.vss", "sound name=\"f\" source=\"f.wav\" volume=1000 delay=320\n"
                                  "label l\ndoevent\njump :l\n");
    ASSERT_TRUE(Play(30)) << TTempDir::ReadFile(dir.Real("stderr.txt"));
    // Frame 1's update begins the fade (silent, but playing); from frame 2 on the volume of frame k is
    // -5000 + t × 5000 / 320 with t = 16 (k - 1), and 0 once t reaches 320.
    int bad = 0;
    for (int64_t k = 1; k <= 30; ++k) {
        const int64_t t = 16 * (k - 1);
        const int32_t volume = k == 1 ? -10000 : t >= 320 ? 0 : static_cast<int32_t>(-5000 + t * 5000 / 320);
        const double g = Gain(volume);
        for (int64_t i = N(k - 1); i < N(k); ++i)
            bad += pcm[static_cast<size_t>(2 * i)] != Round16(s[static_cast<size_t>(2 * i)] * g);
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(MediaGame, AWaitingMediaStopFadesOutAndGoesOnWhenTheSoundIsGone) {
    const std::vector<int16_t> s = Tone(44100, 2, 20000, 20000);
    dir.WriteFile("src/m.wav", WaveBytes(s, 2));
    dir.WriteFile("src/main.vss", "var int done = 0\n"
                                  "sound name=\"m\" source=\"m.wav\" volume=1000\n"
                                  "label l\ndoevent\njump :l if @TickCount < 48\n"
                                  "moviestop object=\"m\" time=160 wait=TRUE\n"
                                  "calc done = @TickCount\n"
                                  "label m\ndoevent\njump :m\n");
    ASSERT_TRUE(Play(20)) << TTempDir::ReadFile(dir.Real("stderr.txt"));
    // The fade begins in frame 3's update (from volume 0, at t = 48); frame k's update then sets
    // 16 (k - 3) × -5000 / 160 = -500 (k - 3); at frame 13 the 160 ms are over and the sound
    // is removed in that update, so the waiting command goes on in frame 14.
    int bad = 0;
    for (int64_t k = 1; k <= 20; ++k) {
        const double g = k <= 3 ? 1.0 : k <= 12 ? Gain(static_cast<int32_t>(-500 * (k - 3))) : 0.0;
        for (int64_t i = N(k - 1); i < N(k); ++i)
            bad += pcm[static_cast<size_t>(2 * i)] != Round16(s[static_cast<size_t>(2 * i)] * g);
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(values["done"], std::to_string(14 * 16));
}

TEST_F(MediaGame, TheSoundSwitchPausesAndResumesPlayingSounds) {
    const std::vector<int16_t> s = Tone(44100, 2, 20000, 20000);
    dir.WriteFile("src/w.wav", WaveBytes(s, 2));
    dir.WriteFile("src/main.vss", "sound name=\"w\" source=\"w.wav\" volume=1000\n"
                                  "label l\ndoevent\njump :l if @TickCount < 48\n"
                                  "calc @SoundON = FALSE\n"
                                  "label m\ndoevent\njump :m if @TickCount < 80\n"
                                  "calc @SoundON = TRUE\n"
                                  "label n\ndoevent\njump :n\n");
    ASSERT_TRUE(Play(8)) << TTempDir::ReadFile(dir.Real("stderr.txt"));
    // Off in frame 3 and on again in frame 5: spans 3 and 4 are silent and the sound goes on from
    // where it stood after span 2.
    int bad = 0;
    for (int64_t i = 0; i < N(8); ++i) {
        int64_t j = i < N(2) ? i : i < N(4) ? -1 : i - (N(4) - N(2));
        const int16_t want = j < 0 ? 0 : s[static_cast<size_t>(2 * j)];
        bad += pcm[static_cast<size_t>(2 * i)] != want;
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(MediaGame, OggPlaysAndADamagedOneEndsAtOnce) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg program";
    const std::string ogg = dir.Real("src/tone.ogg");
    ASSERT_EQ(std::system(("ffmpeg -v quiet -y -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=44100 "
                           "-ac 2 -c:a libvorbis '" +
                           ogg + "'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("ffmpeg -v quiet -y -f lavfi -i sine=frequency=440:duration=0.3:sample_rate=44100 "
                           "-c:a wmav2 '" +
                           dir.Real("src/tone.wma") + "'")
                              .c_str()),
              0);
    std::string bytes = TTempDir::ReadFile(ogg);
    dir.WriteFile("src/broken.ogg", bytes.substr(0, 200));
    dir.WriteFile("src/main.vss", "var int ended = 0\nvar int broken = 0\nvar int wma = 0\n"
                                  "sound name=\"w\" source=\"tone.wma\" volume=1000 onplayend=\"wma.vsb\"\n"
                                  "sound name=\"t\" source=\"tone.ogg\" volume=1000 onplayend=\"fin.vsb\"\n"
                                  "sound name=\"b\" source=\"broken.ogg\" onplayend=\"bad.vsb\"\n"
                                  "label l\ndoevent\njump :l\n");
    dir.WriteFile("src/fin.vss", "calc ended = @TickCount\n");
    dir.WriteFile("src/bad.vss", "calc broken = @TickCount\n");
    dir.WriteFile("src/wma.vss", "calc wma = @TickCount\n");
    ASSERT_TRUE(Play(40)) << TTempDir::ReadFile(dir.Real("stderr.txt"));
    // 22050 frames: N(32) is the first count past them, so the handler runs in frame 34.
    EXPECT_EQ(values["ended"], std::to_string(34 * 16));
    // The damaged file is a silent item that ends in its first span.
    EXPECT_EQ(values["broken"], std::to_string(3 * 16));
    double energy = 0;
    for (int64_t i = N(1); i < 20000; ++i) energy += std::abs(pcm[static_cast<size_t>(2 * i)]);
    EXPECT_GT(energy / (20000 - N(1)), 1000);
    EXPECT_NE(TTempDir::ReadFile(dir.Real("trace.txt")).find("broken.ogg"), std::string::npos);
    // Windows Media audio of 300 ms (the codec pads its last block): it ends after about 20 frames.
    const int wma = std::atoi(values["wma"].c_str());
    EXPECT_GE(wma, 20 * 16);
    EXPECT_LE(wma, 26 * 16);
}

TEST_F(MediaGame, AVideoFrameIsShownAndItsEndRunsTheHandler) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg program";
    ASSERT_EQ(std::system(("ffmpeg -v quiet -y -f lavfi -i color=c=0xE02010:size=48x32:rate=25:duration=0.6 "
                           "-c:v mpeg1video -q:v 2 '" +
                           dir.Real("src/v.mpg") + "'")
                              .c_str()),
              0);
    dir.WriteFile("src/project.ini", "title = video\nwidth = 128\nheight = 96\nstart = main\n");
    dir.WriteFile("src/main.vss",
                  "var int ended = 0\n"
                  "movie name=\"v\" source=\"v.mpg\" left=40 top=30 volume=1000 onplayend=\"fin.vsb\"\n"
                  "label l\ndoevent\njump :l\n");
    dir.WriteFile("src/fin.vss", "calc ended = @TickCount\n");
    ASSERT_TRUE(Play(50, "--screenshot '" + dir.Real("shot.png") + "'"))
        << TTempDir::ReadFile(dir.Real("stderr.txt"));
    // 600 ms of video without sound: the end comes with its clock, about frame 38 (give or take the
    // container's figure for the length).
    const int ended = std::atoi(values["ended"].c_str());
    EXPECT_GE(ended, 36 * 16);
    EXPECT_LE(ended, 44 * 16);
    TMemoryStream png;
    png.LoadFromFile(PlayerPath(dir.Real("shot.png")));
    TDIBSurface shot;
    int32_t transparent = -1;
    LoadPngFromStream(png, shot, transparent);
    ASSERT_EQ(shot.Width(), 128);
    // The last frame stays in the video's rectangle (colours in Windows order, lossy coding).
    const uint32_t c = shot.GetPixel(64, 46);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 0xE0, 12);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 0x20, 12);
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 0x10, 12);
    EXPECT_NE(shot.GetPixel(10, 10), c);
}

TEST_F(MediaGame, AudioOutNeedsHeadlessAndAWritableFile) {
    for (const std::string& args :
         {std::string("--audio-out x.wav"), "--headless --audio-out '" + dir.Real("no/such/x.wav") + "'"}) {
        const std::string cmd =
            "SDL_VIDEODRIVER=dummy '" + player + "' " + args + " '" + dir.Real() + "' 2>/dev/null";
        const int r = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(r) && WEXITSTATUS(r) == 1) << args;
    }
}

// ---- the player's own audio: the MIDI sequencer and the wave output without DirectSound -------------
//
// The sequencer's 10 ms timer and the mixer's pump follow the game clock; both run their due ticks at
// the start of a frame, before the script and the scene. A song started in frame p is at position
// 16 (k - p) after the ticks of frame k; an event at time T goes out in the first frame with
// 16 (k - p) > T and is heard from the start of that frame's span. The song has passed its last event
// in the first frame with 16 (k - p) > its length; the sound component sees that in the same frame's
// update, and the play-end handler runs in the next frame.

std::string MidiBytes(const test::Bytes& b) {
    return std::string(b.begin(), b.end());
}

TEST_F(MediaGame, MidiMusicIsHeardAndItsPlayEndRunsAtTheFrameItsLengthGives) {
    // A piano note from 0 to 500 ms (480 ticks at the default tempo), the track ending with it.
    test::TTrackWriter t;
    t.Ev(0, {0xC0, 0}).Ev(0, {0x90, 60, 110}).Ev(480, {0x80, 60, 0}).End(0);
    dir.WriteFile("src/song.mid", MidiBytes(test::MidiFile(0, 480, {t})));
    dir.WriteFile("src/main.vss", "var int ended = 0\n"
                                  "sound name=\"m\" source=\"song.mid\" volume=1000 onplayend=\"fin.vsb\"\n"
                                  "label l\ndoevent\njump :l\n");
    dir.WriteFile("src/fin.vss", "calc ended = @TickCount\n");
    ASSERT_TRUE(Play(40)) << TTempDir::ReadFile(dir.Real("stderr.txt"));
    // Started in frame 1: 16 (k - 1) > 500 first at k = 33; the handler runs in frame 34.
    EXPECT_EQ(values["ended"], std::to_string(34 * 16));
    if (FindGmSoundFont().empty()) GTEST_SKIP() << "no GM soundfont: the song plays silently";
    ASSERT_EQ(pcm.size(), static_cast<size_t>(N(40)) * 2);
    // The note goes out in frame 2 and is heard from N(1) on, not before.
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.begin() + 2 * N(1), [](int16_t v) { return v == 0; }));
    double energy = 0;
    for (int64_t i = N(1); i < N(1) + 4410; ++i) energy += std::abs(pcm[static_cast<size_t>(2 * i)]);
    EXPECT_GT(energy / 4410, 200);
    // The same run gives the same samples.
    const std::vector<int16_t> first = pcm;
    ASSERT_TRUE(Play(40));
    EXPECT_TRUE(pcm == first);
}

TEST_F(MediaGame, WithoutDirectSoundAWaveGoesThroughTheOwnMixerSampleForSample) {
    // The player reads game.ini beside itself: a copy of it with DirectSound off and 100 ms blocks.
    std::filesystem::create_directories(dir.Real("bin"));
    std::filesystem::copy_file(player, dir.Real("bin/vobeplayer"));
    dir.WriteFile("bin/game.ini", "[Sound]\nDirectSound=0\nDelayTime=100\n");
    player = dir.Real("bin/vobeplayer");
    const size_t frames = 8820; // two blocks
    const std::vector<int16_t> s = Tone(frames, 2, 21000, -9000);
    dir.WriteFile("src/w.wav", WaveBytes(s, 2));
    dir.WriteFile("src/main.vss", "var int ended = 0\n"
                                  "sound name=\"w\" source=\"w.wav\" volume=1000 onplayend=\"fin.vsb\"\n"
                                  "label l\ndoevent\njump :l\n");
    dir.WriteFile("src/fin.vss", "calc ended = @TickCount\n");
    ASSERT_TRUE(Play(24)) << TTempDir::ReadFile(dir.Real("stderr.txt"));
    // The output opens in frame 1 (clock 16); its pump runs every 25 ms from then: first at 41, in
    // frame 3, which queues both blocks; they are heard from N(2) on, unchanged at full volume.
    int bad = 0;
    for (int64_t i = 0; i < N(24); ++i) {
        const int64_t j = i - N(2);
        const bool on = j >= 0 && j < static_cast<int64_t>(frames);
        bad += pcm[static_cast<size_t>(2 * i)] != (on ? s[static_cast<size_t>(2 * j)] : 0);
        bad += pcm[static_cast<size_t>(2 * i + 1)] != (on ? s[static_cast<size_t>(2 * j + 1)] : 0);
    }
    EXPECT_EQ(bad, 0);
    // The voice ended at that pump (clock 48) and counts as finished once more than 2 x 100 + 10 ms
    // have passed: at clock 272, frame 17; the handler runs in frame 18.
    EXPECT_EQ(values["ended"], std::to_string(18 * 16));
}

} // namespace
} // namespace vobe

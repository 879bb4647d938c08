// The audio output's mix and rounding, the sound player's levels, loops and ends, the items' end
// latch, the managers' switches and the fade ramps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "archive/stream.h"
#include "components/vobe_mixer.h"
#include "media/media_managers.h"
#include "media/ogg_wave_item.h"
#include "media/sound_items.h"
#include "media/sound_source.h"
#include "media/wav_out.h"
#include "media/wave_device.h"
#include "media/wave_file.h"
#include "platform/audio_output.h"

namespace vobe {
namespace {

// A 16-bit PCM wave in memory, made by the project's own header writer.
std::unique_ptr<TMemoryStream> Wave(const std::vector<int16_t>& samples, int channels, int rate = 44100) {
    // The header's size argument is the data length in bytes, two per 16-bit sample.
    auto s = std::make_unique<TMemoryStream>();
    std::vector<uint8_t> h = WaveFileHeader(channels, rate, 16, static_cast<uint32_t>(samples.size() * 2));
    s->Write(h.data(), static_cast<int64_t>(h.size()));
    for (int16_t v : samples) {
        // Samples are written little-endian, low byte first. The cast to uint16_t before the shift
        // keeps negative values from sign-extending into the high byte.
        uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)};
        s->Write(b, 2);
    }
    // The stream is rewound so OpenSound reads from the header.
    s->Seek(0, soBeginning);
    return s;
}

std::vector<int16_t> Ramp(size_t n, int step = 37) {
    std::vector<int16_t> v(n);
    // The ramp stays within [-30000, 29999] and wraps like a sawtooth. For example, i=1000 with
    // step 37 gives 37000 % 60000 - 30000 = 7000.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>((static_cast<int>(i) * step) % 60000 - 30000);
    return v;
}

std::unique_ptr<TPcmSource> Sound(std::unique_ptr<TStream> s) {
    std::string error;
    auto pcm = OpenSound(std::move(s), AudioRate, error);
    EXPECT_TRUE(pcm) << error;
    return pcm;
}

// The output for one test: virtual, no file.
struct Output {
    Output() {
        std::string error;
        EXPECT_TRUE(OpenAudioOutput(false, "", error));
    }
    ~Output() { CloseAudioOutput(); }
    // The output is interleaved stereo, so each frame takes two int16 values.
    std::vector<int16_t> Render(int32_t frames) {
        std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
        AudioOut->RenderPcm(pcm.data(), frames);
        return pcm;
    }
};

// An item of the manager's list, playing `pcm`.
TLibSoundItem& Adopt(TMediaManager& manager, std::unique_ptr<TPcmSource> pcm) {
    // Append takes ownership of the item and returns the base pointer, which is cast back to the
    // item type that was just built.
    return *static_cast<TLibSoundItem*>(
        manager.Append(std::make_unique<TLibSoundItem>(manager, std::move(pcm))));
}

int16_t Expected(double v) {
    // This mirrors the output's conversion. nearbyint in the default rounding mode sends halves to
    // even (1.5 → 2, 2.5 → 2), and the result is then clamped to the int16 range.
    return static_cast<int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
}

TEST(AudioOutput, RoundsToNearestAndSaturates) {
    const double mix[] = {0.49, 0.51, -0.51, 1.5, 2.5, 40000.0, -40000.0, 32767.4, -32768.4};
    int16_t out[9];
    MixToPcm16(mix, out, 9);
    const int16_t want[] = {0, 1, -1, 2, 2, 32767, -32768, 32767, -32768};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], want[i]) << i;
}

TEST(AudioOutput, VirtualOutputFollowsTheClockIntoAWaveFile) {
    const std::string path = testing::TempDir() + "vobe_audio_out.wav";
    std::string error;
    ASSERT_TRUE(OpenAudioOutput(false, path, error)) << error;
    // floor(t × 44100 / 1000) frames after each time; an earlier time changes nothing.
    for (int64_t t : {16, 32, 33, 20, 1000}) AudioOut->AdvanceTo(t);
    EXPECT_EQ(AudioOut->FramesRendered(), 44100);
    AudioOut->AdvanceTo(1016);
    // 1016 × 44.1 = 44805.6, floored to 44805.
    EXPECT_EQ(AudioOut->FramesRendered(), 44805);
    ASSERT_TRUE(CloseAudioOutput());
    TMemoryStream f;
    f.LoadFromFile(path);
    // The file is a 44-byte header plus 4 bytes for each stereo 16-bit frame.
    ASSERT_EQ(f.GetSize(), 44 + 44805 * 4);
    std::vector<uint8_t> h = WaveFileHeader(2, 44100, 16, 44805 * 4);
    EXPECT_EQ(0, std::memcmp(f.Memory(), h.data(), 44));
    TWaveLayout layout;
    ASSERT_TRUE(ReadWaveLayout(f, layout));
    EXPECT_EQ(layout.DataSize, 44805 * 4);
}

TEST(SoundPlayer, VolumeAndPanScaleTheSamples) {
    Output out;
    const std::vector<int16_t> samples = Ramp(2000);
    struct Case {
        int32_t volume, pan;
    } cases[] = {{0, 0}, {-2500, 0}, {-600, 1500}, {-1, -3000}, {0, 10000}, {-10000, 0}, {-12000, 0}};
    for (const Case& c : cases) {
        // A fresh player per case makes each render start at the first of the source's 1000 stereo
        // frames.
        TSoundPlayer p(Sound(Wave(samples, 2)));
        p.SetVolume(c.volume);
        p.SetPan(c.pan);
        p.Play();
        std::vector<int16_t> pcm = out.Render(1000);
        const double g = c.volume <= -10000 ? 0.0 : std::pow(10.0, c.volume / 2000.0);
        const double gl = c.pan > 0 ? g * std::pow(10.0, -c.pan / 2000.0) : g;
        const double gr = c.pan < 0 ? g * std::pow(10.0, c.pan / 2000.0) : g;
        int bad = 0;
        for (size_t i = 0; i < 1000; ++i) {
            bad += pcm[2 * i] != Expected(samples[2 * i] * gl);
            bad += pcm[2 * i + 1] != Expected(samples[2 * i + 1] * gr);
        }
        EXPECT_EQ(bad, 0) << c.volume << " " << c.pan;
    }
}

TEST(SoundPlayer, MonoOnBothChannelsAndTwoSoundsSummed) {
    Output out;
    // a holds 600 mono frames and b holds 1200 samples, which is 600 stereo frames. Both end at
    // frame 600, so frames 600–699 must be silent, and the mono sample is added to both channels.
    const std::vector<int16_t> a = Ramp(600, 91), b = Ramp(1200, 53);
    TSoundPlayer mono(Sound(Wave(a, 1)));
    TSoundPlayer stereo(Sound(Wave(b, 2)));
    mono.SetVolume(-300);
    stereo.SetVolume(-700);
    mono.Play();
    stereo.Play();
    std::vector<int16_t> pcm = out.Render(700);
    const double ga = std::pow(10.0, -300 / 2000.0), gb = std::pow(10.0, -700 / 2000.0);
    for (size_t i = 0; i < 700; ++i) {
        const double m = i < 600 ? a[i] * ga : 0.0;
        const double l = i < 600 ? b[2 * i] * gb : 0.0, r = i < 600 ? b[2 * i + 1] * gb : 0.0;
        ASSERT_EQ(pcm[2 * i], Expected(m + l)) << i;
        ASSERT_EQ(pcm[2 * i + 1], Expected(m + r)) << i;
    }
    EXPECT_TRUE(mono.IsEnd());
    EXPECT_TRUE(stereo.IsEnd());
}

TEST(SoundPlayer, RepeatLoopsSampleExactAndEndStopsOnce) {
    Output out;
    const std::vector<int16_t> s = Ramp(2 * 300);
    TSoundPlayer p(Sound(Wave(s, 2)));
    p.SetAutoRepeat(true);
    p.Play();
    std::vector<int16_t> pcm = out.Render(1000);
    // The source is 300 frames long, so output frame i must equal source frame i % 300.
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(pcm[2 * i], s[2 * (i % 300)]) << i;
    EXPECT_FALSE(p.IsEnd());
    // After 1000 frames the loop is at frame 1000 % 300 = 100. The position is reported in whole
    // milliseconds: 100 × 1000 / 44100 = 2.
    EXPECT_EQ(p.GetPosition(), 100 * 1000 / 44100);
    p.SetAutoRepeat(false);
    // From frame 100, the 300 frames run past the 200 frames left, so with repeat off the sound
    // ends and stops.
    out.Render(300);
    EXPECT_TRUE(p.IsEnd());
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_EQ(p.GetLength(), 300 * 1000 / 44100);
}

TEST(SoundItems, EndIsReportedOnceAndAgainAfterSetPositionOrReplay) {
    Output out;
    TOggManager manager;
    // 400 samples are 200 stereo frames, so Render(200) reaches the end exactly.
    auto& item = Adopt(manager, Sound(Wave(Ramp(400), 2)));
    item.Play();
    out.Render(200);
    // PeekEnd leaves the latch set. The first IsEnd consumes it, and the second returns false.
    EXPECT_TRUE(item.PeekEnd());
    EXPECT_TRUE(item.IsEnd());
    EXPECT_FALSE(item.IsEnd());
    // A seek clears the latch (the sound can end again).
    item.SetPosition(0);
    item.Play();
    // 150 frames is short of the 200-frame end. The next 100 frames pass it.
    out.Render(150);
    EXPECT_FALSE(item.IsEnd());
    out.Render(100);
    EXPECT_TRUE(item.IsEnd());
    // Played again after its end: from the start, and its end is reported again.
    item.Play();
    EXPECT_TRUE(item.IsPlaying());
    out.Render(200);
    EXPECT_TRUE(item.IsEnd());
}

TEST(SoundItems, SuspendKeepsAJustEndedItemsEventAndResumesThePausedOnes) {
    Output out;
    TOggManager manager;
    auto& ending = Adopt(manager, Sound(Wave(Ramp(400), 2)));
    auto& longer = Adopt(manager, Sound(Wave(Ramp(20000), 2)));
    ending.Play();
    longer.Play();
    out.Render(200);
    // Suspend pauses only what is still playing and marks it for resumption. The item that has
    // already ended gets no mark and keeps its unread end.
    manager.Suspend();
    EXPECT_TRUE(longer.IsPaused());
    EXPECT_TRUE(longer.ResumeMark);
    EXPECT_FALSE(ending.ResumeMark);
    EXPECT_TRUE(ending.IsEnd()); // not used up by the suspension
    const int32_t pos = longer.GetPosition();
    out.Render(500);
    EXPECT_EQ(longer.GetPosition(), pos);
    manager.Resume();
    EXPECT_FALSE(longer.IsPaused());
    // 441 frames at 44100 Hz are exactly 10 ms.
    out.Render(441);
    EXPECT_EQ(longer.GetPosition(), pos + 10);
}

TEST(SoundItems, DisabledManagerDefersPlayUntilEnabled) {
    Output out;
    TOggManager manager;
    auto& a = Adopt(manager, Sound(Wave(Ramp(20000), 2)));
    auto& b = Adopt(manager, Sound(Wave(Ramp(20000), 2)));
    a.Play();
    // Disabling pauses the playing item. A Play issued while disabled is held back until the
    // manager is enabled again.
    manager.SetEnabled(false);
    EXPECT_TRUE(a.IsPaused());
    b.Play();
    EXPECT_FALSE(b.IsPlaying());
    manager.SetEnabled(true);
    EXPECT_TRUE(a.IsPlaying());
    EXPECT_TRUE(b.IsPlaying());
}

TEST(SoundItems, DamagedSoundIsSilentAndEnds) {
    Output out;
    TOggManager manager;
    std::string error;
    auto bad = std::make_unique<TMemoryStream>();
    // These bytes do not make a decodable sound, so OpenSound fails and the item is built with a
    // null source.
    bad->Write("OggS\0\0garbage that is not a sound", 34);
    bad->Seek(0, soBeginning);
    std::unique_ptr<TPcmSource> pcm = OpenSound(std::move(bad), AudioRate, error);
    EXPECT_FALSE(pcm);
    EXPECT_FALSE(error.empty());
    TLibSoundItem item(manager, std::move(pcm));
    // An item without a source still plays silence and reports its end.
    item.Play();
    std::vector<int16_t> rendered = out.Render(100);
    EXPECT_TRUE(std::all_of(rendered.begin(), rendered.end(), [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(item.IsEnd());
}

TEST(SoundItems, CdTrackWithoutDriveEndsOncePlayed) {
    TCddaManager manager;
    // The track number is read from the name: "CD_3" gives 3, and a name without a number gives
    // -1. With no drive, the valid track ends as soon as it is played, while the invalid one never
    // reports an end.
    TCddaItem item(manager, "CD_3"), bad(manager, "CD_x");
    EXPECT_EQ(item.Track, 3);
    EXPECT_EQ(bad.Track, -1);
    EXPECT_FALSE(item.IsEnd());
    item.Play();
    bad.Play();
    EXPECT_TRUE(item.IsEnd());
    EXPECT_FALSE(bad.IsEnd());
}

TEST(AudioOutput, TheOwnWaveMixersBlocksJoinTheMixAtFullLevel) {
    Output out;
    MediaInit();
    // The block of 300 stereo frames goes straight to the own wave queue, while the item plays
    // through the manager at -1000, a gain of 10^(-0.5).
    OwnWavOut(); // the own wave output joins the mix when it is first used
    ASSERT_TRUE(OwnWaveQueue().Open());
    std::vector<int16_t> samples = Ramp(2 * 300);
    TWaveHeader block;
    block.Data = samples.data();
    block.BufferLength = static_cast<uint32_t>(samples.size() * 2);
    ASSERT_TRUE(OwnWaveQueue().Write(block));
    TOggManager manager;
    auto& item = Adopt(manager, Sound(Wave(Ramp(2 * 300, 11), 2)));
    item.SetVolume(-1000);
    item.Play();
    std::vector<int16_t> pcm = out.Render(400);
    const std::vector<int16_t> other = Ramp(2 * 300, 11);
    // The first 300 frames are 600 samples: the block at full level plus the item at its gain.
    // Both sources end there, so the rest of the 400 frames must be zero.
    for (size_t i = 0; i < 600; ++i)
        ASSERT_EQ(pcm[i], Expected(samples[i] + other[i] * std::pow(10.0, -0.5))) << i;
    EXPECT_TRUE(std::all_of(pcm.begin() + 600, pcm.end(), [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(block.Flags & WHDR_DONE);
    OwnWaveQueue().Close();
    MediaFinal();
}

TEST(OggStream, DecodesPcmOfTheSourcesOwnRate) {
    const std::vector<int16_t> s = Ramp(2 * 1000);
    // No resampling happens here: 1000 frames at 22050 Hz are 4000 bytes, and the length is 1000 ×
    // 1000 / 22050 = 45 ms.
    TOggStream stream(Wave(s, 2, 22050));
    EXPECT_EQ(stream.SamplesPerSec(), 22050u);
    EXPECT_EQ(stream.Channels(), 2);
    EXPECT_EQ(stream.GetSize(), 4000);
    EXPECT_EQ(stream.GetLength(), 1000 * 1000 / 22050);
    std::vector<int16_t> got(2000);
    EXPECT_EQ(stream.Read(got.data(), 4000), 4000);
    EXPECT_EQ(got, s);
    // Byte offset 400 is frame 100, which is sample index 200. Origin 2 counts from the end,
    // giving 4000 - 4 = 3996, so a 100-byte read returns only the 4 bytes left.
    EXPECT_EQ(stream.Seek(400, 0), 400);
    EXPECT_EQ(stream.Read(got.data(), 8), 8);
    EXPECT_EQ(got[0], s[200]);
    EXPECT_EQ(stream.Seek(-4, 2), 3996);
    EXPECT_EQ(stream.Read(got.data(), 100), 4);
    EXPECT_EQ(stream.Read(got.data(), 0), 0);
    auto junk = std::make_unique<TMemoryStream>();
    junk->Write("RIFF", 4);
    // A stream holding only a RIFF tag cannot be opened and throws.
    EXPECT_THROW(TOggStream{std::move(junk)}, EVobeError);
}

TEST(WaveFile, ChunkListRules) {
    // A chunk of odd size is padded; "fact" and "LIST" are skipped; a data chunk longer than the
    // stream is cut.
    auto s = std::make_unique<TMemoryStream>();
    auto put = [&](const std::string& b) { s->Write(b.data(), static_cast<int64_t>(b.size())); };
    std::vector<uint8_t> h = WaveFileHeader(1, 8000, 8, 1000);
    // The RIFF size field is left as filler.
    put("RIFF....WAVE");
    // This LIST chunk declares 3 bytes and is padded to 4, so it takes 12 bytes in all.
    put(std::string("LIST\x03\0\0\0abc\0", 12));
    // Bytes 12 to 35 of a real header are the fmt chunk: its 8-byte chunk header plus 16 bytes of
    // format.
    put(std::string(reinterpret_cast<char*>(&h[12]), 24)); // the fmt chunk
    // The data chunk declares 1000 bytes, but only 10 follow, so DataSize is cut to 10. DataStart
    // is 12 (RIFF) + 12 (LIST) + 24 (fmt) + 8 (data header) = 56.
    put(std::string("data\xE8\x03\0\0", 8));
    put(std::string(10, '\x80'));
    TWaveLayout layout;
    ASSERT_TRUE(ReadWaveLayout(*s, layout));
    EXPECT_EQ(layout.Format.SamplesPerSec, 8000u);
    EXPECT_EQ(layout.Format.BitsPerSample, 8);
    EXPECT_EQ(layout.DataStart, 12 + 12 + 24 + 8);
    EXPECT_EQ(layout.DataSize, 10);
    // These inputs are rejected: an empty stream, a bare tag, a header with no chunks, and a wrong
    // container tag.
    for (const char* bad : {"", "RIFF", "RIFF\0\0\0\0WAVE", "RIFX\0\0\0\0WAVEfmt "}) {
        TMemoryStream b;
        b.Write(bad, static_cast<int64_t>(std::strlen(bad)));
        EXPECT_FALSE(ReadWaveLayout(b, layout));
    }
}

TEST(VobeMixer, RampsCoverTheUpperHalfExceptForMidi) {
    // Outside MIDI, a fade-in starts at the midpoint of from and to. From -10000 to 0 over 1000 ms
    // it reads -5000 at t=0 and -2500 at t=500. A fade-out goes linearly from `from` to that
    // midpoint, so 0 → -10000 gives -4995 at t=999. MIDI covers the full range: -7500 at 250 of
    // 1000. A zero duration jumps to the target.
    struct Case {
        bool fadeOut, midi;
        int32_t from, to, duration, t, want;
    } cases[] = {
        {false, false, -10000, 0, 1000, 0, -5000},  {false, false, -10000, 0, 1000, 500, -2500},
        {false, false, -10000, 0, 1000, 1000, 0},   {false, false, -10000, -2500, 1000, 400, -4750},
        {true, false, 0, -10000, 1000, 500, -2500}, {true, false, 0, -10000, 1000, 999, -4995},
        {false, true, -10000, 0, 1000, 250, -7500}, {true, true, -2000, -10000, 800, 400, -6000},
        {false, false, -10000, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The mixers get no target. From and To are set after construction, so only Interp's
        // arithmetic is tested.
        TVobeMixerFadein in(nullptr, c.to, c.duration, c.midi);
        TVobeMixerFadeout out(nullptr, c.duration, c.midi);
        TVobeMixer& m = c.fadeOut ? static_cast<TVobeMixer&>(out) : in;
        m.From = c.from;
        m.To = c.to;
        EXPECT_EQ(m.Interp(c.t), c.want) << c.from << ">" << c.to << " t=" << c.t;
    }
}

} // namespace
} // namespace vobe

// The player's own wave mixer: exact samples of the block it writes, its conversions, gains,
// saturation, loops, the two-block queue, Finished and Position on the virtual clock.
#include <gtest/gtest.h>

#include <random>

#include "media/mm_timer.h"
#include "media/wav_out.h"
#include "media_test_util.h"

namespace vobe {
namespace {

using test::Pcm16;
using test::PcmStream;
using test::TRecordingWaveDevice;

// 4410 frames are 100 ms at 44100 Hz, or 17640 bytes of stereo 16-bit sound.
constexpr int kFrames = 4410; // one block at DelayTime 100

TWaveFormat Format(uint16_t channels, uint32_t rate, uint16_t bits) {
    TWaveFormat f;
    f.Channels = channels;
    f.SamplesPerSec = rate;
    f.BitsPerSample = bits;
    // BlockAlign is bytes per frame: 2 channels × 16 bits gives 4, and AvgBytesPerSec = 44100 × 4
    // = 176400.
    f.BlockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.AvgBytesPerSec = rate * f.BlockAlign;
    return f;
}

// Stereo 16-bit source of n frames: left = f(i), right = g(i).
std::vector<int16_t> Stereo(int n, int16_t (*left)(int), int16_t (*right)(int)) {
    std::vector<int16_t> s;
    for (int i = 0; i < n; ++i) {
        s.push_back(left(i));
        s.push_back(right(i));
    }
    return s;
}

class WavOutTest : public test::VirtualClockTest {};

TEST_F(WavOutTest, BlockSizesAndThreadPeriodFollowDelayTime) {
    for (auto [delay, chunk] :
         {std::pair{100, 17640}, {300, 52920}, {500, 88200}, {450, 70560}, {50, 17640}}) {
        DelayTime = delay;
        TRecordingWaveDevice dev;
        TWavOut out(&dev);
        EXPECT_EQ(out.ChunkSize(), chunk) << delay;
    }
}

TEST_F(WavOutTest, TwoVoicesAtKnownGainsSumSampleForSample) {
    TRecordingWaveDevice dev;
    TWavOut out(&dev);
    ASSERT_TRUE(out.Open());
    auto a = PcmStream(Pcm16(Stereo(
        kFrames, [](int i) { return int16_t(i); }, [](int i) { return int16_t(-i); })));
    auto b = PcmStream(Pcm16(Stereo(
        kFrames, [](int) { return int16_t(1000); }, [](int) { return int16_t(-301); })));
    TWavBuffer* va = out.AddVoice(Format(2, 44100, 16), a.get());
    TWavBuffer* vb = out.AddVoice(Format(2, 44100, 16), b.get());
    // Gain 256 passes the samples through, and 64 is a quarter. For b's left channel, 1000 × 64 >>
    // 8 = 250.
    va->SetGain(256);
    vb->SetGain(64);
    va->Play();
    vb->Play();
    out.Pump();
    // Each source is exactly one block long, so the first block holds all of it and no second
    // block is written.
    ASSERT_EQ(dev.written.size(), 1u); // both voices ended within the first block
    const auto& blk = dev.written[0];
    ASSERT_EQ(blk.size(), size_t(kFrames * 2));
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(blk[2 * i], i + (1000 * 64 >> 8)) << i;
        ASSERT_EQ(blk[2 * i + 1], -i + (-301 * 64 >> 8)) << i; // arithmetic shift: -76
    }
    EXPECT_EQ(-301 * 64 >> 8, -76);
}

TEST_F(WavOutTest, SaturatesAtBothEndsAndGainRoundsDown) {
    TRecordingWaveDevice dev;
    TWavOut out(&dev);
    ASSERT_TRUE(out.Open());
    // Two 4-frame sources are summed: 32767 + 32767 and 20000 + 20000 clamp to 32767, and the
    // negative ends clamp to -32768.
    auto src = PcmStream(Pcm16({32767, -32768, 20000, -20000, -1, 1, 32767, -32768}));
    auto src2 = PcmStream(Pcm16({32767, -32768, 20000, -20000, 0, 0, 0, 0}));
    out.AddVoice(Format(2, 44100, 16), src.get())->Play();
    out.AddVoice(Format(2, 44100, 16), src2.get())->Play();
    // The block is prefilled with 7 to show that MixChunk writes every sample, zeros after the
    // sources' end included.
    std::vector<int16_t> blk(kFrames * 2, 7);
    ASSERT_TRUE(out.MixChunk(blk.data()));
    EXPECT_EQ(std::vector<int16_t>(blk.begin(), blk.begin() + 10),
              (std::vector<int16_t>{32767, -32768, 32767, -32768, -1, 1, 32767, -32768, 0, 0}));

    // Gain 128 halves with an arithmetic shift: -1 stays -1, 1 becomes 0, 32767 becomes 16383.
    TWavOut out2(&dev);
    ASSERT_TRUE(out2.Open());
    auto src3 = PcmStream(Pcm16({-1, 1, 32767, -32768}));
    TWavBuffer* v = out2.AddVoice(Format(2, 44100, 16), src3.get());
    v->SetGain(128);
    v->Play();
    ASSERT_TRUE(out2.MixChunk(blk.data()));
    EXPECT_EQ(std::vector<int16_t>(blk.begin(), blk.begin() + 4),
              (std::vector<int16_t>{-1, 0, 16383, -16384}));
    // Gains 255 and 256 leave the samples as they are.
    v->SetGain(255);
    // The previous chunk used up the 2-frame source, so it is rewound before being played again.
    v->SetReadPosition(0);
    v->Play();
    ASSERT_TRUE(out2.MixChunk(blk.data()));
    EXPECT_EQ(std::vector<int16_t>(blk.begin(), blk.begin() + 4),
              (std::vector<int16_t>{-1, 1, 32767, -32768}));
}

TEST_F(WavOutTest, ConvertsEveryTableFormatAndFillsTheBlock) {
    struct Case {
        uint16_t ch;
        uint32_t rate;
        uint16_t bits;
        // Bytes read per block are 17640 / divisor. Mono, 22050 Hz and 8-bit each halve it, so
        // 1/22050/8 reads 2205 bytes for 4410 output frames.
        int divisor; // bytes read = chunk / divisor
    };
    for (const Case& c : {Case{2, 44100, 16, 1},
                          {1, 44100, 16, 2},
                          {2, 22050, 16, 2},
                          {2, 44100, 8, 2},
                          {1, 44100, 8, 4},
                          {2, 22050, 8, 4},
                          {1, 22050, 16, 4},
                          {1, 22050, 8, 8}}) {
        SCOPED_TRACE(testing::Message() << c.ch << "/" << c.rate << "/" << c.bits);
        TRecordingWaveDevice dev;
        TWavOut out(&dev);
        ASSERT_TRUE(out.Open());
        // Twice as long as one block's read, so the block is full and the voice goes on.
        const int bytes = 2 * 17640 / c.divisor;
        std::vector<uint8_t> raw(static_cast<size_t>(bytes));
        // The bytes vary, so mistakes in channel or byte order change the result.
        for (int i = 0; i < bytes; ++i) raw[size_t(i)] = static_cast<uint8_t>(i * 7 + 3);
        auto src = PcmStream(raw);
        TWavBuffer* v = out.AddVoice(Format(c.ch, c.rate, c.bits), src.get());
        v->Play();
        std::vector<int16_t> blk(kFrames * 2);
        ASSERT_TRUE(out.MixChunk(blk.data()));
        EXPECT_EQ(v->GetReadPosition(), 17640 / c.divisor);
        EXPECT_FALSE(v->Ended());
        // Expected block, worked out from the table independently of the mixer's loop.
        const int frameBytes = c.ch * c.bits / 8;
        // A 22050 Hz source repeats each frame twice, with no interpolation.
        const int rep = c.rate == 22050 ? 2 : 1;
        for (int f = 0; f < kFrames; ++f) {
            const int sf = f / rep;
            auto sample = [&](int chn) -> int16_t {
                const int at = sf * frameBytes + chn * c.bits / 8;
                // 8-bit samples are unsigned around 128 and scaled by 256: byte 3 gives (3 - 128)
                // × 256 = -32000. 16-bit samples are read little-endian.
                if (c.bits == 8) return static_cast<int16_t>((raw[size_t(at)] - 128) * 256);
                return static_cast<int16_t>(raw[size_t(at)] | raw[size_t(at + 1)] << 8);
            };
            const int16_t l = sample(0), r = c.ch == 2 ? sample(1) : l;
            ASSERT_EQ(blk[size_t(2 * f)], l) << f;
            ASSERT_EQ(blk[size_t(2 * f + 1)], r) << f;
        }
    }
    // A format outside the table never mixes and never ends.
    TRecordingWaveDevice dev;
    TWavOut out(&dev);
    ASSERT_TRUE(out.Open());
    auto src = PcmStream(std::vector<uint8_t>(100, 1));
    // 48000 Hz is not among the table's rates.
    TWavBuffer* v = out.AddVoice(Format(2, 48000, 16), src.get());
    v->Play();
    std::vector<int16_t> blk(kFrames * 2);
    EXPECT_FALSE(out.MixChunk(blk.data()));
    EXPECT_FALSE(v->Ended());
}

TEST_F(WavOutTest, LoopingShortSourceWrapsWithoutASeam) {
    TRecordingWaveDevice dev;
    TWavOut out(&dev);
    ASSERT_TRUE(out.Open());
    // One period of a 441 Hz-like ramp, 1000 frames: much shorter than a block.
    std::vector<int16_t> period;
    for (int i = 0; i < 1000; ++i) {
        // This is a triangle from -15000 up to 15000 and back, in steps of 60. At the wrap, frame
        // 999 (-14940) is followed by frame 0 (-15000), again a step of 60, and the right channel
        // is the negation.
        const int16_t s = static_cast<int16_t>((i < 500 ? i : 1000 - i) * 60 - 15000);
        period.push_back(s);
        period.push_back(static_cast<int16_t>(-s));
    }
    auto src = PcmStream(Pcm16(period));
    TWavBuffer* v = out.AddVoice(Format(2, 44100, 16), src.get());
    v->SetLoop(true);
    v->Play();
    std::vector<int16_t> blk(kFrames * 2);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(out.MixChunk(blk.data()));
        for (int f = 0; f < kFrames; ++f) {
            // Each round continues where the last one stopped, so output frame f of round r is
            // source frame (r × 4410 + f) mod 1000.
            const int at = (round * kFrames + f) % 1000;
            ASSERT_EQ(blk[size_t(2 * f)], period[size_t(2 * at)]) << round << " " << f;
            ASSERT_EQ(blk[size_t(2 * f + 1)], period[size_t(2 * at + 1)]);
        }
        // No step at the seam larger than the waveform's own steepest step.
        for (int f = 1; f < kFrames; ++f)
            ASSERT_LE(std::abs(blk[size_t(2 * f)] - blk[size_t(2 * f - 2)]), 60);
    }
    EXPECT_FALSE(v->Ended());
}

TEST_F(WavOutTest, LoopingSourceOfExactlyOneBlockPlaysOnWithoutAGap) {
    TRecordingWaveDevice dev;
    TWavOut out(&dev);
    ASSERT_TRUE(out.Open());
    // The looping source is exactly one block, so Pump fills both queue slots, and the second
    // block is the source again with nothing in between.
    auto src = PcmStream(Pcm16(std::vector<int16_t>(kFrames * 2, 77)));
    TWavBuffer* v = out.AddVoice(Format(2, 44100, 16), src.get());
    v->SetLoop(true);
    v->Play();
    out.Pump();
    ASSERT_EQ(dev.written.size(), 2u);
    EXPECT_FALSE(v->Ended());
    EXPECT_EQ(dev.written[1], std::vector<int16_t>(kFrames * 2, 77));
}

TEST_F(WavOutTest, QueueHoldsTwoBlocksAndFinishedWaitsForThem) {
    TRecordingWaveDevice dev;
    TWavOut out(&dev);
    ASSERT_TRUE(out.Open());
    // Two and a half blocks of a constant.
    auto src = PcmStream(Pcm16(std::vector<int16_t>(kFrames * 5, 100)));
    TWavBuffer* v = out.AddVoice(Format(2, 44100, 16), src.get());
    out.Pump(); // nothing active: nothing written
    EXPECT_TRUE(dev.written.empty());
    v->Play();
    out.Pump();
    EXPECT_EQ(dev.written.size(), 2u);
    out.Pump();
    EXPECT_EQ(dev.written.size(), 2u);           // two queued: the device never holds more
    // The voice has read two blocks (35280 bytes), but only one block's time is assumed heard, so
    // Position is 17640. After 100 ms on the clock it reaches 35280.
    EXPECT_EQ(v->Position(), 2 * 17640 - 17640); // right after mixing: one block's worth behind
    dev.Done();
    Advance(100);
    EXPECT_EQ(v->Position(), 2 * 17640);
    out.Pump();
    ASSERT_EQ(dev.written.size(), 3u);
    // The last block: half a block of sound, then silence.
    EXPECT_EQ(dev.written[2][0], 100);
    EXPECT_EQ(dev.written[2][kFrames - 1], 100);
    EXPECT_EQ(dev.written[2][kFrames], 0);
    EXPECT_TRUE(v->Ended());
    EXPECT_FALSE(v->Finished());
    Advance(210);
    EXPECT_FALSE(v->Finished()); // DelayTime x 2 + 10 ms not yet exceeded
    Advance(1);
    EXPECT_TRUE(v->Finished());
    // Marking both queued blocks done empties the queue.
    dev.Done();
    dev.Done();
    out.Pump();
    EXPECT_EQ(out.QueuedBlocks(), 0u);
    EXPECT_EQ(dev.written.size(), 3u); // an ended voice writes nothing more
    // Play again: the read position is kept, so a non-looping voice at its end stays silent...
    v->Play();
    out.Pump();
    EXPECT_EQ(dev.written.size(), 4u);
    EXPECT_EQ(dev.written[3][0], 0);
    // ...and position 0 starts it over.
    v->SetReadPosition(0);
    v->Play();
    dev.Done();
    out.Pump();
    EXPECT_EQ(dev.written.back()[0], 100);
}

TEST_F(WavOutTest, PositionNeverBelowZeroAndUsesTheSourceFormat) {
    TRecordingWaveDevice dev;
    TWavOut out(&dev);
    ASSERT_TRUE(out.Open());
    // Mono 22050 Hz 8-bit: 22050 bytes a second; one block (100 ms) reads 2205 bytes.
    auto src = PcmStream(std::vector<uint8_t>(50000, 200));
    TWavBuffer* v = out.AddVoice(Format(1, 22050, 8), src.get());
    v->Play();
    out.Pump();
    EXPECT_EQ(v->GetReadPosition(), 2 * 2205);
    EXPECT_EQ(v->Position(), 2 * 2205 - 2205);
    Advance(50);
    // 50 ms at 22050 bytes a second is 1102.5.
    EXPECT_EQ(v->Position(), 2 * 2205 - 2205 + 1102); // round(1102.5) to even
    v->SetReadPosition(1000);
    Advance(0);
    EXPECT_EQ(v->Position(), 0); // 1000 - 2205 + 1102 < 0
}

TEST_F(WavOutTest, UnstartedPausedAndClosedVoicesAreSilent) {
    TRecordingWaveDevice dev;
    // The device accepts a single open, which is why the second TWavOut below is refused.
    dev.allowOpens = 1;
    TWavOut out(&dev);
    auto src = PcmStream(Pcm16(std::vector<int16_t>(kFrames * 4, 5)));
    TWavBuffer* idle = out.AddVoice(Format(2, 44100, 16), src.get());
    EXPECT_TRUE(idle->Finished()); // closed output
    idle->Play();
    EXPECT_FALSE(idle->Started()); // Play does nothing while closed
    ASSERT_TRUE(out.Open());
    EXPECT_FALSE(out.Open());
    auto src2 = PcmStream(Pcm16(std::vector<int16_t>(kFrames * 4, 9)));
    TWavBuffer* playing = out.AddVoice(Format(2, 44100, 16), src2.get());
    playing->Play();
    out.Pump();
    ASSERT_EQ(dev.written.size(), 2u);
    EXPECT_EQ(dev.written[0][0], 9); // the voice never started is not heard
    EXPECT_EQ(idle->GetReadPosition(), 0);
    // With the only audible voice paused, the free slot left by Done gets no new block.
    playing->Pause();
    dev.Done();
    out.Pump();
    EXPECT_EQ(dev.written.size(), 2u);
    out.Close();
    // Closing the output leaves nothing in the device's queue.
    EXPECT_TRUE(dev.queued.empty());
    TWavOut other(&dev);
    EXPECT_FALSE(other.Open()); // the device refuses
}

// A decoder that says it holds more than it ever gives.
class TShortStream : public TStream {
public:
    // The stream yields at most 100 bytes of 0x11 and then nothing, while GetSize claims 1000000.
    // A seek from the end uses that claimed size.
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t n = std::min<int64_t>(count, std::max<int64_t>(0, 100 - pos_));
        std::memset(buffer, 0x11, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        pos_ = origin == soBeginning ? offset : origin == soCurrent ? pos_ + offset : 1000000 + offset;
        return pos_;
    }
    int64_t GetSize() override { return 1000000; }

private:
    int64_t pos_ = 0;
};

TEST_F(WavOutTest, ASourceThatGivesNothingEndsTheVoice) {
    TRecordingWaveDevice dev;
    TWavOut out(&dev);
    ASSERT_TRUE(out.Open());
    TShortStream src;
    TWavBuffer* v = out.AddVoice(Format(2, 44100, 16), &src);
    // Even looping, a voice whose source returns no bytes ends, after writing a single block.
    v->SetLoop(true);
    v->Play();
    out.Pump();
    EXPECT_TRUE(v->Ended());
    EXPECT_EQ(dev.written.size(), 1u);
}

TEST_F(WavOutTest, ThreadFollowsTheClockInDeterministicRuns) {
    ASSERT_TRUE(TMMTimer::ClockDriven());
    TRecordingWaveDevice dev;
    TWavOut out(&dev);
    ASSERT_TRUE(out.Open());
    auto src = PcmStream(Pcm16(std::vector<int16_t>(kFrames * 20, 3)));
    out.AddVoice(Format(2, 44100, 16), src.get())->Play();
    // At 24 ms the first 25 ms timer period has not arrived. At 25 ms Pump fills both slots.
    Advance(24);
    TMMTimer::StepAll();
    EXPECT_TRUE(dev.written.empty()); // the period is DelayTime / 4 = 25 ms
    Advance(1);
    TMMTimer::StepAll();
    EXPECT_EQ(dev.written.size(), 2u);
    dev.Done();
    // After one block is marked done, the next period at 50 ms writes the third block.
    Advance(24);
    TMMTimer::StepAll();
    EXPECT_EQ(dev.written.size(), 2u);
    Advance(1);
    TMMTimer::StepAll();
    EXPECT_EQ(dev.written.size(), 3u);
}

TEST(WavOutSum, PackedSaturatingAddEqualsTheScalarRule) {
    // The fixed seed makes the random cases the same on every run.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> d(-32768, 32767);
    // The lengths include 0, values around 8, 31, and one full block of samples.
    for (size_t n : {0u, 1u, 7u, 8u, 9u, 31u, 4410u * 2}) {
        std::vector<int16_t> a(n), b(n);
        for (size_t i = 0; i < n; ++i) {
            // Many values near the ends, where saturation happens.
            a[i] = static_cast<int16_t>(i % 3 ? d(rng)
                                              : (d(rng) > 0 ? 32767 - d(rng) % 50 : -32768 + d(rng) % 50));
            b[i] = static_cast<int16_t>(d(rng));
        }
        std::vector<int16_t> ref = a, fast = a;
        AddSaturatedRef(ref.data(), b.data(), n);
        AddSaturated(fast.data(), b.data(), n);
        ASSERT_EQ(ref, fast) << n;
    }
}

TEST(WaveBlockQueue, PlaysBlocksInOrderThenSilenceAndMarksThemDone) {
    TWaveBlockQueue q;
    ASSERT_TRUE(q.Open());
    // a is 2 stereo frames and b is 1, so three frames are queued.
    std::vector<int16_t> a{1, 2, 3, 4}, b{5, 6};
    TWaveHeader ha, hb;
    ha.Data = a.data();
    ha.BufferLength = 8;
    hb.Data = b.data();
    hb.BufferLength = 4;
    ASSERT_TRUE(q.Write(ha));
    ASSERT_TRUE(q.Write(hb));
    EXPECT_EQ(q.QueuedFrames(), 3u);
    int16_t out[8];
    // A block is marked done only when all its frames have been rendered, so after one frame ha is
    // still pending.
    q.Render(out, 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_FALSE(ha.Flags & WHDR_DONE);
    q.Render(out, 4);
    // The next 4 frames take ha's last frame, hb's frame, and then two frames of silence.
    EXPECT_EQ(std::vector<int16_t>(out, out + 8), (std::vector<int16_t>{3, 4, 5, 6, 0, 0, 0, 0}));
    EXPECT_TRUE(ha.Flags & WHDR_DONE);
    EXPECT_TRUE(hb.Flags & WHDR_DONE);
    q.Close();
    // A closed queue refuses writes.
    EXPECT_FALSE(q.Write(ha));
}

} // namespace
} // namespace vobe

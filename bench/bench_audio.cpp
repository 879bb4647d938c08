// Own audio benchmarks: mixing one 500 ms block of 32 playing voices (as a share of the block's
// duration on one core), the packed saturating sum beside the scalar rule and memcpy of the same
// bytes, and the MIDI sequencer's timing against the ideal event times over a 60-second song on the
// wall clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>

#include "archive/stream.h"
#include "media/midi_play.h"
#include "media/wav_out.h"
#include "platform/globals.h"
#include "platform/timer.h"

using namespace vobe;

namespace {

// A device that takes every block and gives it straight back as heard.
class TSinkDevice : public TWaveDevice {
public:
    bool Open() override { return true; }
    void Close() override {}
    bool Write(TWaveHeader& h) override {
        h.Flags.fetch_or(WHDR_DONE);
        return true;
    }
    void Reset() override {}
};

std::vector<uint8_t> Noise(size_t bytes, uint32_t start) {
    std::mt19937 g(start);
    std::vector<uint8_t> v(bytes);
    for (auto& b : v) b = static_cast<uint8_t>(g());
    return v;
}

// 32 looping voices, three seconds each; a quarter of them mono and a quarter at 22050 Hz so that the
// conversions run too. core_percent = time per block / the block's 500 ms.
void BM_Mix32Voices(benchmark::State& state) {
    DelayTime = 500;
    // On the virtual clock the mixer's own thread does not run beside the measured mixing.
    SetVirtualClock(true);
    TSinkDevice dev;
    TWavOut out(&dev);
    out.Open();
    std::vector<std::unique_ptr<TMemoryStream>> sources;
    for (int i = 0; i < 32; ++i) {
        TWaveFormat f;
        f.Channels = i % 4 == 1 ? 1 : 2;
        f.SamplesPerSec = i % 4 == 2 ? 22050 : 44100;
        f.BlockAlign = static_cast<uint16_t>(f.Channels * 2);
        f.AvgBytesPerSec = f.SamplesPerSec * f.BlockAlign;
        auto s = std::make_unique<TMemoryStream>();
        const auto bytes = Noise(size_t(3) * f.AvgBytesPerSec, uint32_t(i));
        s->Write(bytes.data(), int64_t(bytes.size()));
        TWavBuffer* v = out.AddVoice(f, s.get());
        v->SetLoop(true);
        v->SetGain(200);
        v->Play();
        sources.push_back(std::move(s));
    }
    std::vector<int16_t> block(size_t(out.ChunkSize()) / 2);
    // Processor time, not wall time: on a busy machine the wall clock also counts other programs.
    const std::clock_t c0 = std::clock();
    for (auto _ : state) {
        if (!out.MixChunk(block.data())) state.SkipWithError("nothing mixed");
        benchmark::ClobberMemory();
    }
    const double seconds = double(std::clock() - c0) / CLOCKS_PER_SEC;
    state.counters["core_percent"] = 100.0 * seconds / (0.5 * double(state.iterations()));
    out.Close();
    SetVirtualClock(false);
}

void AddBlocks(benchmark::State& state, void (*add)(int16_t*, const int16_t*, size_t)) {
    const auto a = Noise(88200, 1), b = Noise(88200, 2);
    std::vector<int16_t> dst(44100), src(44100);
    std::memcpy(src.data(), b.data(), 88200);
    for (auto _ : state) {
        std::memcpy(dst.data(), a.data(), 88200);
        add(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 88200);
}

void BM_SaturatedSumPacked(benchmark::State& state) {
    AddBlocks(state, AddSaturated);
}
void BM_SaturatedSumScalar(benchmark::State& state) {
    AddBlocks(state, AddSaturatedRef);
}
void BM_SaturatedSum_memcpy(benchmark::State& state) {
    AddBlocks(state, [](int16_t* d, const int16_t* s, size_t n) { std::memcpy(d, s, n * 2); });
}

// A port that notes the wall time at which every note arrives.
class TTimingPort : public TMidiOutPort {
public:
    using clock = std::chrono::steady_clock;
    struct Hit {
        clock::time_point at;
        int32_t time;
    };
    explicit TTimingPort(std::vector<Hit>& hits, std::mutex& m) : hits_(hits), m_(m) {}
    void ShortMsg(uint32_t msg, const TMidiStamp& s) override {
        if ((msg & 0xF0) != 0x90) return;
        std::lock_guard g(m_);
        hits_.push_back({clock::now(), s.Time});
    }
    void LongMsg(const uint8_t*, size_t, const TMidiStamp&) override {}

private:
    std::vector<Hit>& hits_;
    std::mutex& m_;
};

// A 60-second song: a note every 37 ms (so the event times fall everywhere within the 10 ms period).
std::vector<uint8_t> SixtySecondSong() {
    std::vector<uint8_t> trk;
    auto var = [&](uint32_t v) {
        uint8_t g[5];
        int n = 0;
        do {
            g[n++] = v & 0x7F;
            v >>= 7;
        } while (v);
        while (n-- > 0) trk.push_back(uint8_t(g[n] | (n ? 0x80 : 0)));
    };
    // 1000 ticks a quarter at 1 s a quarter: ticks are milliseconds.
    var(0);
    trk.insert(trk.end(), {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
    for (int t = 0; t + 37 <= 60000; t += 37) {
        var(t == 0 ? 0 : 20);
        trk.insert(trk.end(), {0x90, 60, 100});
        var(17);
        trk.insert(trk.end(), {0x80, 60, 0});
    }
    var(0);
    trk.insert(trk.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> f{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xE8, 'M', 'T', 'r', 'k'};
    const uint32_t n = uint32_t(trk.size());
    f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    f.insert(f.end(), trk.begin(), trk.end());
    return f;
}

// Wall-clock playback. "late" is each note's send time against its ideal time (start + event time):
// the 10 ms period puts it between 0 and 10 ms late by design. "jitter" is the send time against
// the tick that should send it (the first 10 ms step past the event), i.e. the timer's own error.
void BM_SequencerTiming60s(benchmark::State& state) {
    const auto song = SixtySecondSong();
    for (auto _ : state) {
        std::vector<TTimingPort::Hit> hits;
        std::mutex m;
        TMidiPlayV seq([&](int32_t) { return std::make_unique<TTimingPort>(hits, m); });
        seq.Load(song.data(), song.size());
        seq.OpenPort(-1);
        const auto start = TTimingPort::clock::now();
        seq.PlayFrom(0, 0, -1);
        while (!seq.AtEnd()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seq.Stop();
        std::lock_guard g(m);
        double lateSum = 0, lateMax = 0, jitSum = 0, jitMax = 0;
        for (const auto& h : hits) {
            const double at = std::chrono::duration<double, std::milli>(h.at - start).count();
            const double late = at - h.time;
            const double jitter = std::fabs(at - (std::floor(h.time / 10.0) + 1) * 10.0);
            lateSum += late;
            lateMax = std::max(lateMax, late);
            jitSum += jitter;
            jitMax = std::max(jitMax, jitter);
        }
        const double n = std::max<double>(1, double(hits.size()));
        state.counters["notes"] = double(hits.size());
        state.counters["late_mean_ms"] = lateSum / n;
        state.counters["late_max_ms"] = lateMax;
        state.counters["jitter_mean_ms"] = jitSum / n;
        state.counters["jitter_max_ms"] = jitMax;
    }
}

} // namespace

BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaturatedSumPacked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaturatedSumScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaturatedSum_memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SequencerTiming60s)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();

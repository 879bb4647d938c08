// Media benchmarks: an Ogg stream decoded and resampled to 44100 Hz (goal: 50 × real time or more on
// one core), 16 playing items mixed into the output (goal: under 2 % of one core), and a 640 × 480
// video at 30 frames a second decoded and converted to 32-bit pixels (goal: under 25 % of one core).
// The counter "x_realtime" is seconds of media handled per second of work: the goals are 50 for the Ogg
// stream, 50 for the mix (2 % of a core) and 4 for the video (25 %). memcpy of the mixed bytes runs
// beside the mixer as the reference. The fixtures are made by the ffmpeg program.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "archive/stream.h"
#include "media/sound_player.h"
#include "media/sound_source.h"
#include "platform/audio_output.h"
#include "platform/media_decoder.h"
#include "platform/paths.h"

using namespace vobe;

namespace {

std::string TempPath(const std::string& stem, const std::string& ext) {
    return (std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ext))
        .string();
}

// A file made by the ffmpeg program once per run (empty when there is no ffmpeg).
std::string Made(const std::string& stem, const std::string& ext, const std::string& args) {
    const std::string path = TempPath(stem, ext);
    if (!std::filesystem::exists(path) &&
        std::system(("ffmpeg -v quiet -y " + args + " '" + path + "'").c_str()) != 0)
        return std::string();
    return path;
}

std::unique_ptr<TStream> FileStream(const std::string& path) {
    auto s = std::make_unique<TMemoryStream>();
    s->LoadFromFile(PlayerPath(path));
    return s;
}

void BM_OggDecodeAndResample(benchmark::State& state) {
    const std::string ogg =
        Made("bench_media", ".ogg",
             "-f lavfi -i sine=frequency=440:duration=10:sample_rate=48000 -ac 2 -c:a libvorbis");
    if (ogg.empty()) return state.SkipWithError("no ffmpeg program");
    std::vector<float> buffer(4096 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<TPcmSource> pcm = OpenSound(FileStream(ogg), AudioRate, error);
        while (int32_t n = pcm->Read(buffer.data(), 4096)) frames += n;
    }
    // Seconds of sound per second of work: the real-time factor.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / AudioRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggDecodeAndResample)->Unit(benchmark::kMillisecond)->UseRealTime();

std::unique_ptr<TStream> Wave(size_t frames) {
    auto s = std::make_unique<TMemoryStream>();
    std::vector<uint8_t> h = WaveFileHeader(2, AudioRate, 16, static_cast<uint32_t>(frames * 4));
    s->Write(h.data(), 44);
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(12000 * std::sin(i * 0.01)));
    s->Write(pcm.data(), static_cast<int64_t>(pcm.size() * 2));
    s->Seek(0, soBeginning);
    return s;
}

void BM_Mix16Items(benchmark::State& state) {
    std::string error;
    OpenAudioOutput(false, "", error);
    std::vector<std::unique_ptr<TSoundPlayer>> items;
    for (int i = 0; i < 16; ++i) {
        items.push_back(std::make_unique<TSoundPlayer>(OpenSound(Wave(AudioRate), AudioRate, error)));
        items.back()->SetAutoRepeat(true);
        items.back()->SetVolume(-100 * i);
        items.back()->SetPan(500 * i - 4000);
        items.back()->Play();
    }
    std::vector<int16_t> out(1024 * 2);
    for (auto _ : state) AudioOut->RenderPcm(out.data(), 1024);
    // One iteration is 1024 frames of sound.
    state.counters["x_realtime"] =
        benchmark::Counter(1024.0 / AudioRate, benchmark::Counter::kIsIterationInvariantRate);
    items.clear();
    CloseAudioOutput();
}
BENCHMARK(BM_Mix16Items);

void BM_Mix16Items_memcpy(benchmark::State& state) {
    std::vector<int16_t> in(1024 * 2, 3), out(1024 * 2);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), out.size() * 2);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Mix16Items_memcpy);

void BM_Video640x480(benchmark::State& state) {
    const std::string mpg = Made(
        "bench_media", ".mpg", "-f lavfi -i testsrc=size=640x480:rate=30:duration=4 -c:v mpeg1video -q:v 4");
    if (mpg.empty()) return state.SkipWithError("no ffmpeg program");
    std::vector<uint32_t> pixels;
    int64_t shown = 0;
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<TVideoDecoder> video =
            OpenFfmpegVideo([&] { return StreamReader(FileStream(mpg)); }, error);
        uint64_t serial = 0;
        for (int64_t ms = 0; ms < 4000; ms += 33) {
            video->FrameAt(ms, pixels, serial);
            ++shown;
        }
    }
    // Seconds of video (30 frames each) shown per second of work.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(shown) / 30.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Video640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

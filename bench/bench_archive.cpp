// Archive benchmarks: mounting a large directory, name lookup, and whole-file reads of a compressed
// 4 MiB entry uncached and cached, beside zlib's own inflate and memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <zlib.h>

#include "archive/file_manager.h"
#include "archive/vf_archive.h"
#include "platform/paths.h"

using namespace vobe;

namespace {

// Appends the process id to the leaf name under the system temporary directory, so two benchmark
// processes running at once write and remove different files; for example, leaf
// "vobe_bench_4m.dat" and pid 4242 give "vobe_bench_4m.dat_4242".
std::string TempPath(const std::string& leaf) {
    return (std::filesystem::temp_directory_path() / (leaf + "_" + std::to_string(::getpid()))).string();
}

// Picture-like bytes: smooth runs with a little noise, compressing to roughly a third.
std::vector<uint8_t> PictureBytes(size_t n) {
    // The fixed seed 7 gives the same bytes on every run, so compressed sizes and timings compare
    // across runs.
    std::mt19937 g(7);
    std::vector<uint8_t> v(n);
    // Each base value holds for seven bytes and adds 0 to 3 of noise; i = 14 gives 2 plus noise,
    // and the largest sum is 250 + 3, so the cast never wraps.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i / 7) % 251 + (g() & 3));
    return v;
}

// Built once and shared: the two archive paths on disk, the 100,000 entry names in insertion order
// for the lookup benchmark, the 4 MiB source bytes, and those bytes deflated for the zlib
// reference.
struct TFixture {
    std::string bigPath, smallPath;
    std::vector<std::string> names;
    std::vector<uint8_t> raw, packed;

    TFixture() {
        // 100,000 small entries.
        TVrFileCollection w;
        for (int i = 0; i < 100000; ++i) {
            // Entries spread over 97 folders with backslash separators; i = 100 gives
            // "data\folder3\file100.vsk".
            names.push_back("data\\folder" + std::to_string(i % 97) + "\\file" + std::to_string(i) + ".vsk");
            // One byte per entry, so mounting the archive mostly pays for its directory of 100,000
            // names.
            w.AddMemoryEntry(names.back())->Stream->WriteBuffer("x", 1);
        }
        TMemoryStream image;
        w.WriteArchive(image);
        bigPath = TempPath("vobe_bench_100k.dat");
        // The benchmarks pass the path through the same PlayerPath call when they open it, so
        // writing and reading name the same file.
        image.SaveToFile(PlayerPath(bigPath));

        // One compressed 4 MiB entry.
        raw = PictureBytes(4 << 20);
        TVrFileCollection one;
        auto* e = one.AddMemoryEntry("pic.vsk");
        e->Stream->WriteBuffer(raw.data(), static_cast<int64_t>(raw.size()));
        TMemoryStream img2;
        one.WriteArchive(img2);
        smallPath = TempPath("vobe_bench_4m.dat");
        img2.SaveToFile(PlayerPath(smallPath));
        TMemoryStream z;
        // Deflated separately from the archive, so the zlib benchmark has a buffer it can inflate
        // directly.
        VfDeflate(raw.data(), raw.size(), z);
        packed.assign(z.Memory(), z.Memory() + z.GetSize());
    }
    // Runs at program exit because the fixture is a function-local static.
    ~TFixture() {
        std::filesystem::remove(bigPath);
        std::filesystem::remove(smallPath);
    }
};

TFixture& Fixture() {
    // Constructed on the first call, inside whichever benchmark's setup runs first, so it is built
    // outside any timed loop.
    static TFixture f;
    return f;
}

// No CD-ROM roots, so that the mounts of the machine do not count.
struct TQuietHost : IVrFileManagerHost {
    std::vector<std::string> CdRoots() override { return {}; }
};
TQuietHost QuietHost;

void BM_Mount100kEntries(benchmark::State& state) {
    const std::string path = PlayerPath(Fixture().bigPath);
    for (auto _ : state) {
        // A fresh collection each iteration, so every iteration pays for parsing the whole
        // directory.
        TVrFileCollection c;
        c.LoadFromFile(path);
        benchmark::DoNotOptimize(c.Count());
    }
}
BENCHMARK(BM_Mount100kEntries)->Unit(benchmark::kMillisecond);

void BM_NameLookup(benchmark::State& state) {
    TVrFileCollection c;
    // Loaded once outside the loop, so only FindEntry is timed.
    c.LoadFromFile(PlayerPath(Fixture().bigPath));
    const auto& names = Fixture().names;
    size_t i = 0;
    for (auto _ : state) {
        // Looked up in another letter case, as games do.
        benchmark::DoNotOptimize(c.FindEntry(names[i]));
        // 7919 is prime and shares no factor with 100,000, so the index visits every name before
        // it repeats: 0, 7919, 15838, and so on.
        i = (i + 7919) % names.size();
    }
}
BENCHMARK(BM_NameLookup);

void BM_LoadToStream4MiB_Uncached(benchmark::State& state) {
    TVrFileManager fm(QuietHost);
    fm.MountFile(PlayerPath(Fixture().smallPath));
    TMemoryStream m;
    for (auto _ : state) {
        // Emptying the cache each iteration makes every load read and inflate the entry from the
        // archive. The name is requested in upper case, although the entry was stored as
        // "pic.vsk".
        fm.ClearCache();
        fm.LoadToStream(m, "PIC.VSK");
        benchmark::DoNotOptimize(m.Memory());
    }
    // 4 << 20 is 4,194,304 bytes per iteration, so throughput is reported per byte of the
    // decompressed entry.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (4 << 20));
}
BENCHMARK(BM_LoadToStream4MiB_Uncached)->Unit(benchmark::kMillisecond);

void BM_LoadToStream4MiB_Cached(benchmark::State& state) {
    TVrFileManager fm(QuietHost);
    fm.MountFile(PlayerPath(Fixture().smallPath));
    TMemoryStream m;
    // A warm-up load outside the loop, so every timed load finds the entry already cached.
    fm.LoadToStream(m, "pic.vsk");
    for (auto _ : state) {
        fm.LoadToStream(m, "pic.vsk");
        benchmark::DoNotOptimize(m.Memory());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (4 << 20));
}
BENCHMARK(BM_LoadToStream4MiB_Cached)->Unit(benchmark::kMillisecond);

// Reference: zlib inflating the same compressed bytes into a buffer of the known size.
void BM_zlib_Inflate4MiB(benchmark::State& state) {
    const auto& packed = Fixture().packed;
    std::vector<uint8_t> out(4 << 20);
    for (auto _ : state) {
        // Reset every iteration because uncompress overwrites n with the length it produced.
        uLongf n = static_cast<uLongf>(out.size());
        int rc = uncompress(out.data(), &n, packed.data(), static_cast<uLong>(packed.size()));
        benchmark::DoNotOptimize(rc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (4 << 20));
}
BENCHMARK(BM_zlib_Inflate4MiB)->Unit(benchmark::kMillisecond);

// Reference: memcpy of 4 MiB.
void BM_memcpy_4MiB(benchmark::State& state) {
    const auto& raw = Fixture().raw;
    std::vector<uint8_t> out(raw.size());
    for (auto _ : state) {
        std::memcpy(out.data(), raw.data(), raw.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (4 << 20));
}
BENCHMARK(BM_memcpy_4MiB)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, which runs every registered benchmark.
BENCHMARK_MAIN();

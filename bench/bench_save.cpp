// Saving and loading a game of 50 components, 2,000 variables and 200 backlog entries into a save.dat
// that holds ten other slots: the whole rewrite of the file (the other slots copied as stored bytes,
// the new one compressed, the atomic replacement with its flushes) and the load of the slot. Beside
// them: the disk's floor (the atomic replacement of a file of that size alone) and, as the reference
// library, zlib compressing the same game record.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>
#include <zlib.h>

#include "components/component_classes.h"
#include "components/vobe_box.h"
#include "data/db_table.h"
#include "framework/scene_services.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_initialize.h"
#include "graphics/dibx.h"
#include "platform/file.h"
#include "platform/globals.h"
#include "script/game_save.h"
#include "values/param_collection.h"

namespace vobe {
namespace {

class TBenchPanel : public TBasePanel {
public:
    TBenchPanel() { Display.SetSize(800, 600, 32); }
    TCustomDIBX* GetDisplaySurface() override { return &Display; }
    int32_t DisplayDepth() override { return 32; }
    TPoint GetCursorPos() override { return TPoint{0, 0}; }
    TDIBX Display;
};

// 200 backlog entries of about 120 bytes of text each, in a record of their own.
class TBenchBacklog : public ITextRecords {
public:
    void SaveHistory(TStream& s) override {
        WriteInt32(s, 200);
        for (int32_t i = 0; i < 200; ++i) WriteStr(s, Entry + std::to_string(i));
    }
    void LoadHistory(TStream& s, int32_t) override {
        const int32_t n = ReadInt32(s);
        Entries.clear();
        for (int32_t i = 0; i < n; ++i) Entries.push_back(ReadStr(s));
    }
    std::string Entry = std::string(60, '\x82') + std::string(60, 'a');
    std::vector<std::string> Entries;
};

class TBenchGame {
public:
    TBenchGame() {
        BasePanel = &Panel;
        Bases = &Scene;
        Scene.SetWidth(800);
        Scene.SetHeight(600);
        for (int32_t i = 0; i < 50; ++i) {
            TVobeBox* b = NewVobeObject<TVobeBox>(&Scene);
            b->SetName("box" + std::to_string(i));
            b->SetParent(Scene.Base0);
            b->SetBounds(i * 10, i * 8, 40, 30);
            b->SetColor(0x102030 * (i % 7 + 1));
        }
        CreateParamCollection();
        for (int32_t i = 0; i < 2000; ++i) {
            const std::string name = "v" + std::to_string(i);
            switch (i % 5) {
            case 0: ParamCollection->AddNamedParam(PT_INT, name)->SetAsInt(i); break;
            case 1: ParamCollection->AddNamedParam(PT_FLOAT, name)->SetAsFloat(i / 3.0L); break;
            case 2: ParamCollection->AddNamedParam(PT_BOOL, name)->SetAsBool(i % 2); break;
            case 3: ParamCollection->AddNamedParam(PT_STR, name)->SetAsStr("text " + name); break;
            default: ParamCollection->AddNamedParam(PT_INT, name)->SetDims({4, 4}); break;
            }
        }
        Parts = {&Scene, &Backlog, nullptr, ParamCollection, &Tables, nullptr};
        Dir = std::filesystem::temp_directory_path() / ("bench-save-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
        Saver = std::make_unique<TGameSaver>((Dir / "save.dat").string());
        TSlotCaptions captions;
        for (int32_t slot = 1; slot <= 10; ++slot) Saver->SaveGame(Parts, slot, "", "other", 0, captions);
    }
    ~TBenchGame() {
        Saver.reset();
        std::filesystem::remove_all(Dir);
        FreeParamCollection();
        Bases = nullptr;
        BasePanel = nullptr;
    }

    TBenchPanel Panel;
    TVobeBaseList Scene;
    TBenchBacklog Backlog;
    TDBManager Tables;
    TSaveParts Parts;
    std::filesystem::path Dir;
    std::unique_ptr<TGameSaver> Saver;
};

void BM_SaveGameTenOtherSlots(benchmark::State& state) {
    TBenchGame g;
    TSlotCaptions captions;
    for (auto _ : state) g.Saver->SaveGame(g.Parts, 11, "", "bench", 0, captions);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(g.Dir / "save.dat"));
}
BENCHMARK(BM_SaveGameTenOtherSlots)->Unit(benchmark::kMillisecond);

void BM_LoadGame(benchmark::State& state) {
    TBenchGame g;
    TSlotCaptions captions;
    g.Saver->SaveGame(g.Parts, 11, "", "bench", 0, captions);
    for (auto _ : state) g.Saver->LoadGame(g.Parts, 11);
    state.counters["objects"] = static_cast<double>(g.Scene.Objects.size());
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

// The floor the disk sets: replacing a file of the same size atomically (temporary file, flush,
// rename, folder flush), with nothing computed.
void BM_ReplaceFileFloor(benchmark::State& state) {
    TBenchGame g;
    const std::string path = (g.Dir / "save.dat").string();
    const std::vector<char> bytes(static_cast<size_t>(std::filesystem::file_size(path)), 'x');
    for (auto _ : state)
        ReplaceFileAtomically(path, bytes.data(), static_cast<int64_t>(bytes.size()), path + ".bak");
}
BENCHMARK(BM_ReplaceFileFloor)->Unit(benchmark::kMillisecond);

// The reference: zlib compressing the same game record at its fastest level.
void BM_zlib_CompressGameRecord(benchmark::State& state) {
    TBenchGame g;
    TMemoryStream record;
    WriteGameSave(record, g.Parts, "bench", "", 0);
    std::vector<Bytef> out(compressBound(static_cast<uLong>(record.GetSize())));
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(out.size());
        compress2(out.data(), &n, record.Memory(), static_cast<uLong>(record.GetSize()), 1);
        benchmark::DoNotOptimize(n);
    }
    state.counters["record_bytes"] = static_cast<double>(record.GetSize());
}
BENCHMARK(BM_zlib_CompressGameRecord)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vobe

static const bool ComponentClassesRegistered = [] {
    vobe::RegisterComponentClasses();
    return true;
}();

BENCHMARK_MAIN();

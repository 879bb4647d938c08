// One frame of motions and films (goal: each under 0.2 ms): the scene update of 200 pictures each
// playing a looping motion film, and a film of 50 tracks (image and box tracks, all in their windows)
// brought to the next tick. The pictures and films come from memory through the picture cache's reader.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "archive/stream.h"
#include "components/component_classes.h"
#include "components/film_manager.h"
#include "components/vask_man.h"
#include "components/vobe_images.h"
#include "framework/vobe_base_list.h"
#include "graphics/film.h"
#include "graphics/vask_image.h"
#include "platform/globals.h"

namespace vobe {
namespace {

std::string Bytes(TMemoryStream& s) {
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// A 32 x 32 picture of two frames.
std::string Picture() {
    TVaskFrameList list;
    for (int k = 0; k < 2; ++k) {
        TVaskFrame* f = list.AddFrame();
        f->Delay = 4;
        f->Picture.SetSize(32, 32, 24);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                f->Picture.SetPixel(x, y, static_cast<uint32_t>(x * 8 + y * 2048 + k));
    }
    TMemoryStream s;
    list.SaveToStream(s, 1, 0);
    return Bytes(s);
}

// A film with `images` image tracks and `boxes` box tracks, all over ticks 0-119.
std::string Film(uint8_t kind, int32_t images, int32_t boxes) {
    TCustomFilm f;
    f.Kind = kind;
    for (int32_t i = 0; i < images; ++i) {
        auto t = std::make_unique<TImageFrameList>();
        t->Duration = 120;
        t->StartPos = TPoint{i * 7 % 600, i * 13 % 400};
        t->EndPos = TPoint{(i * 7 + 100) % 600, (i * 13 + 50) % 400};
        t->ModeX = static_cast<uint8_t>(i % 3);
        t->StartAlpha = 255;
        t->EndAlpha = 64;
        t->EndZoomX = t->EndZoomY = 1.5;
        t->ImageFile = "p.vsk";
        f.Tracks.push_back(std::move(t));
    }
    for (int32_t i = 0; i < boxes; ++i) {
        auto t = std::make_unique<TBoxFrameList>();
        t->Duration = 120;
        t->StartPos = TPoint{i * 11 % 600, i * 5 % 400};
        t->EndPos = TPoint{i * 3 % 600, i * 17 % 400};
        t->StartWidth = t->StartHeight = 10;
        t->EndWidth = t->EndHeight = 40;
        t->StartAlpha = t->EndAlpha = 200;
        t->StartColor = 0x102030;
        t->EndColor = 0xF0E0D0;
        f.Tracks.push_back(std::move(t));
    }
    TMemoryStream s;
    f.SaveToStream(s);
    return Bytes(s);
}

class TBenchFilmScene {
public:
    TBenchFilmScene() {
        FrameDelta = 16;
        Saved = VaskMan;
        VaskMan = &Cache;
        Cache.LoadFile = [this](const std::string& name, TMemoryStream& dest) {
            auto it = Files.find(name);
            if (it == Files.end()) return false;
            dest.SetSize(0);
            dest.WriteBuffer(it->second.data(), static_cast<int64_t>(it->second.size()));
            return true;
        };
        Files["p.vsk"] = Picture();
        Scene.SetWidth(800);
        Scene.SetHeight(600);
    }
    ~TBenchFilmScene() {
        Scene.Reset();
        VaskMan = Saved;
    }
    std::map<std::string, std::string> Files;
    TVaskCollection Cache;
    TVaskCollection* Saved = nullptr;
    TVobeBaseList Scene;
};

void BM_Motions200Frame(benchmark::State& state) {
    TBenchFilmScene s;
    s.Files["m.vmt"] = Film(fkMotion, 1, 0);
    for (int32_t i = 0; i < 200; ++i) {
        auto* im = NewVobeObject<TVobeImages>(&s.Scene);
        im->SetParent(s.Scene.Base0);
        im->SetRepeat(true);
        im->SetSource("m.vmt");
    }
    for (auto _ : state) s.Scene.Update();
    state.counters["motions"] = 200;
}
BENCHMARK(BM_Motions200Frame)->Unit(benchmark::kMicrosecond);

void BM_Film50TracksFrame(benchmark::State& state) {
    TBenchFilmScene s;
    s.Files["f.vcm"] = Film(fkCinema, 30, 20);
    TFilmManager film;
    film.SetScene(&s.Scene);
    film.LoadFromFile("f.vcm");
    film.SetTime(0); // the components are made once
    int32_t t = 1;
    for (auto _ : state) {
        film.SetTime(t);
        t = t % 119 + 1;
    }
    state.counters["tracks"] = static_cast<double>(film.TrackCount());
}
BENCHMARK(BM_Film50TracksFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vobe

// Objects are made by type code, as in the player, whose context registers the classes at start-up.
static const bool ComponentClassesRegistered = [] {
    vobe::RegisterComponentClasses();
    return true;
}();

BENCHMARK_MAIN();

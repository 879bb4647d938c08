// Effect components on an 800 x 600 display of 32 bits: one frame of a fire whose field covers the
// display (a step of the 800 x 600 field and its palette draw), the same flame at a quarter of the
// cells zoomed four times, and a label of 10 lines re-rendered after its text changed. The memcpy of
// one display's pixels is the reference beside them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "components/vask_man.h"
#include "components/vobe_fire.h"
#include "components/vobe_label.h"
#include "components/vobe_particle.h"
#include "framework/vobe_base_list.h"
#include "graphics/color_tables.h"
#include "graphics/dibx.h"
#include "graphics/vask_image.h"
#include "platform/globals.h"
#include "values/build_vobe_parser.h"
#include "values/param_collection.h"

namespace vobe {
namespace {

struct TEffectScene {
    TEffectScene() {
        VobeInitColor(32);
        FrameDelta = 40;
        S.SetWidth(800);
        S.SetHeight(600);
    }
    ~TEffectScene() { S.Reset(); }
    TVobeBaseList S;
};

// One fire frame: the step (every 40 ms) and the draw of the whole control.
void FireFrames(benchmark::State& state, int32_t cells, int32_t zoom) {
    TEffectScene e;
    TVobeFire* f = NewVobeObject<TVobeFire>(&e.S);
    f->SetParent(e.S.Base0);
    f->SetPower(200);
    f->SetZoomX(zoom);
    f->SetZoomY(zoom);
    f->SetOrigWidth(800 * 256 / zoom);
    f->SetOrigHeight(600 * 256 / zoom);
    (void)cells;
    f->Update();
    for (int i = 0; i < 100; ++i) f->Update(); // a burning field
    TCustomDIBX& s = *e.S.Base0->Surface;
    for (auto _ : state) {
        f->Update();
        s.ClipRect = TRect{};
        f->Draw();
        benchmark::DoNotOptimize(s.GetPixel(400, 500));
    }
}

void BM_FireStepOnly800x600(benchmark::State& state) {
    TEffectScene e;
    TVobeFire* f = NewVobeObject<TVobeFire>(&e.S);
    f->SetParent(e.S.Base0);
    f->SetOrigWidth(800);
    f->SetOrigHeight(600);
    f->Update();
    for (auto _ : state) f->Step();
}
BENCHMARK(BM_FireStepOnly800x600)->Unit(benchmark::kMicrosecond);

void BM_Fire800x600(benchmark::State& state) {
    FireFrames(state, 800 * 600, 256);
}
BENCHMARK(BM_Fire800x600)->Unit(benchmark::kMicrosecond);

void BM_Fire200x150Zoomed4(benchmark::State& state) {
    FireFrames(state, 200 * 150, 1024);
}
BENCHMARK(BM_Fire200x150Zoomed4)->Unit(benchmark::kMicrosecond);

// A label of 10 lines of 40 characters at 16 pixels, re-rendered after a change of its text.
void BM_Label10LinesRelayout(benchmark::State& state) {
    TEffectScene e;
    TVobeLabel* l = NewVobeObject<TVobeLabel>(&e.S);
    l->SetParent(e.S.Base0);
    l->SetFontHeight(16);
    l->SetAntialias(true);
    std::string texts[2];
    for (int k = 0; k < 2; ++k)
        for (int line = 0; line < 10; ++line) {
            if (line) texts[k] += "\r\n";
            for (int c = 0; c < 40; ++c) texts[k] += static_cast<char>('A' + (line * 7 + c * 3 + k) % 58);
        }
    int k = 0;
    for (auto _ : state) {
        l->SetText(texts[k ^= 1]);
        benchmark::DoNotOptimize(l->InkRects.size());
    }
}
BENCHMARK(BM_Label10LinesRelayout)->Unit(benchmark::kMicrosecond);

// 1,000 falling particles of an 8 x 8 picture: one frame of the scene's updates (the emitter's
// simulation step and every particle's own update), and the same frame drawn.
struct TParticleScene : TEffectScene {
    TParticleScene() {
        CreateParamCollection();
        TVaskFrameList list;
        TVaskFrame* f = list.AddFrame();
        f->Picture.SetSize(8, 8, 24);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) f->Picture.SetPixel(x, y, 0x30A0F0);
        TMemoryStream m;
        list.SaveToStream(m, 1, 0);
        Sheet.assign(reinterpret_cast<const char*>(m.Memory()), static_cast<size_t>(m.GetSize()));
        Cache.LoadFile = [this](const std::string&, TMemoryStream& dest) {
            dest.SetSize(0);
            dest.WriteBuffer(Sheet.data(), static_cast<int64_t>(Sheet.size()));
            return true;
        };
        Saved = VaskMan;
        VaskMan = &Cache;
        Emitter = NewVobeObject<TVobeParticle>(&S);
        Emitter->SetParent(S.Base0);
        Emitter->SetBounds(0, 0, 800, 600);
        CompileExpression("Random(800)", *Emitter->SpawnX);
        CompileExpression("Random(100)", *Emitter->SpawnY);
        CompileExpression("2", *Emitter->SpawnInterval);
        Emitter->SetParam(0, 0.05L);
        Emitter->SetParam(1, 20);
        Emitter->SetParam(2, 40);
        Emitter->SetSource("spark.vsk");
        FrameDelta = 16;
        while (Emitter->Particles.size() < 1000) S.Update();
        CompileExpression("100000000", *Emitter->SpawnInterval);
        S.Update();
    }
    ~TParticleScene() {
        S.Reset();
        VaskMan = Saved;
        FreeParamCollection();
    }
    std::string Sheet;
    TVaskCollection Cache;
    TVaskCollection* Saved = nullptr;
    TVobeParticle* Emitter = nullptr;
};

void BM_Particles1000Update(benchmark::State& state) {
    TParticleScene e;
    for (auto _ : state) {
        e.S.Update();
        benchmark::DoNotOptimize(e.Emitter->Particles.size());
    }
    state.counters["particles"] = static_cast<double>(e.Emitter->Particles.size());
}
BENCHMARK(BM_Particles1000Update)->Unit(benchmark::kMicrosecond);

void BM_Particles1000UpdateAndDraw(benchmark::State& state) {
    TParticleScene e;
    for (auto _ : state) {
        e.S.Update();
        e.S.Draw();
        e.S.Base0->Dirty.Clear();
        e.S.Base1->Dirty.Clear();
    }
}
BENCHMARK(BM_Particles1000UpdateAndDraw)->Unit(benchmark::kMicrosecond);

void BM_DisplayMemcpyReference(benchmark::State& state) {
    std::vector<uint32_t> a(800 * 600, 1), b(800 * 600);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_DisplayMemcpyReference)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vobe

BENCHMARK_MAIN();

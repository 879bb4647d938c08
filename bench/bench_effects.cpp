// Effect components on an 800 x 600 display of 32 bits: one frame of a fire whose field covers the
// display (a step of the 800 x 600 field and its palette draw), the same flame at a quarter of the
// cells zoomed four times, and a label of 10 lines re-rendered after its text changed. The memcpy of
// one display's pixels is the reference beside them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/vobe_fire.h"
#include "components/vobe_label.h"
#include "framework/vobe_base_list.h"
#include "graphics/color_tables.h"
#include "graphics/dibx.h"
#include "platform/globals.h"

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

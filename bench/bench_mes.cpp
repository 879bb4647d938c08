// The message window on an 800 x 600 display of 32 bits: one frame (input, update, repaint of what
// changed) while the window types a full 800 x 200 page of Japanese text, beside an idle frame of the
// same scene and a memcpy of the window's pixels (the reference); and the second insert of a text the
// window's cache holds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/component_classes.h"
#include "components/vobe_box.h"
#include "components/vobe_mes.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_initialize.h"
#include "graphics/dibx.h"
#include "platform/cp932.h"
#include "platform/globals.h"
#include "text/tp_word.h"

namespace vobe {
namespace {

// Twelve rows of fifty characters: what an 800 x 200 window holds at 16 pixels.
std::string FullPage() {
    const std::string row =
        SJ("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い");
    std::string text;
    for (int i = 0; i < 12; ++i) text += row + "<BR>";
    return text;
}

class TOnePage : public IMesTextSource {
public:
    TOnePage() : Text(CompileTagText(FullPage(), 50)) {}
    bool PageExists(const std::string&) override { return true; }
    bool CommandText(const std::string&, int32_t, std::vector<uint8_t>& text) override {
        text = Text;
        return true;
    }
    std::vector<uint8_t> Text;
};

class TBenchPanel : public TBasePanel {
public:
    TBenchPanel() { Display.SetSize(800, 600, 32); }
    TCustomDIBX* GetDisplaySurface() override { return &Display; }
    int32_t DisplayDepth() override { return 32; }
    TPoint GetCursorPos() override { return TPoint{}; }
    TDIBX Display;
};

class TMesScene {
public:
    TMesScene() {
        BasePanel = &Panel;
        Bases = &Scene;
        SetMesTextSource(&Source);
        FrameDelta = 50; // one character a frame
        Scene.SetWidth(800);
        Scene.SetHeight(600);
        auto* back = NewVobeObject<TVobeBox>(&Scene);
        back->SetParent(Scene.Base0);
        back->SetBounds(0, 0, 800, 600);
        back->SetColor(0x402010);
        Mes = NewVobeObject<TVobeMes>(&Scene);
        Mes->SetName("msg");
        Mes->SetParent(Scene.Base0);
        Mes->SetBounds(0, 400, 800, 200);
        Mes->SetFontHeight(16);
        Mes->SetFontColor(0xFFFFFF);
        Mes->SetTextDelay(256);
        Mes->InsertText("a.vsb", 0, false, 0);
        Frame();
    }
    ~TMesScene() {
        Scene.Reset();
        SetMesTextSource(nullptr);
        Bases = nullptr;
        BasePanel = nullptr;
    }
    void Frame() {
        Scene.ProcessInput();
        Scene.Update();
        Scene.Draw();
        Scene.Base0->Dirty.Clear();
        Scene.Base1->Dirty.Clear();
    }
    void TypeToEnd() {
        while (Mes->GetPlaying()) Frame();
        Frame();
    }
    TBenchPanel Panel;
    TOnePage Source;
    TVobeBaseList Scene;
    TVobeMes* Mes = nullptr;
};

void BM_MesTypingFrame(benchmark::State& state) {
    TMesScene s;
    for (auto _ : state) {
        // A page typed to its end starts typing again.
        if (!s.Mes->GetPlaying()) s.Mes->Layout.ResetReveal(*s.Mes->CurrentPage());
        s.Frame();
    }
}
BENCHMARK(BM_MesTypingFrame)->Unit(benchmark::kMicrosecond);

void BM_MesIdleFrame(benchmark::State& state) {
    TMesScene s;
    s.TypeToEnd();
    for (auto _ : state) s.Frame();
}
BENCHMARK(BM_MesIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_MesCachedInsert(benchmark::State& state) {
    TMesScene s;
    for (auto _ : state) s.Mes->InsertText("a.vsb", 0, false, 0);
}
BENCHMARK(BM_MesCachedInsert)->Unit(benchmark::kMicrosecond);

void BM_MesWindowMemcpyReference(benchmark::State& state) {
    std::vector<uint8_t> a(800 * 200 * 4, 1), b(800 * 200 * 4);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_MesWindowMemcpyReference)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vobe

// Objects are made by type code, as in the player, whose context registers the classes at start-up.
static const bool Registered = [] {
    vobe::RegisterComponentClasses();
    return true;
}();

BENCHMARK_MAIN();

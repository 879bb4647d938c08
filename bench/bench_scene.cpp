// One frame of the scene on an 800 x 600 display of 32 bits holding 49 boxes (a background and 48 small
// boxes, some of them blended) and a 64 x 64 masked picture: an idle frame in which nothing changed, a
// frame in which the picture moves, and a full redraw. A frame is the window's scene steps: input,
// update, draw, presenting the front base's dirty rectangles (copied to the panel's pixels, as the
// window's upload does) and clearing the dirty lists.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "components/component_classes.h"
#include "components/vobe_box.h"
#include "components/vobe_image.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_initialize.h"
#include "graphics/dibx.h"
#include "platform/globals.h"

namespace vobe {
namespace {

class TBenchPanel : public TBasePanel {
public:
    TBenchPanel() { Display.SetSize(800, 600, 32); }
    TCustomDIBX* GetDisplaySurface() override { return &Display; }
    int32_t DisplayDepth() override { return 32; }
    TPoint GetCursorPos() override { return TPoint{400, 300}; }
    TDIBX Display;
    std::vector<uint8_t> Texture; // the panel's pixels
};

class TBenchScene {
public:
    TBenchScene() {
        BasePanel = &Panel;
        Bases = &Scene;
        FrameDelta = 16;
        Scene.SetWidth(800);
        Scene.SetHeight(600);
        Add({0, 0, 800, 600}, 0x402010, 255);
        for (int32_t i = 0; i < 48; ++i) {
            const int32_t x = 20 + (i % 8) * 96, y = 20 + (i / 8) * 96;
            TVobeBox* b = Add({x, y, x + 48, y + 48}, 0x102030 * (i % 7 + 1), i % 3 == 0 ? 160 : 255);
            b->SetOnMouseMove("move.vsb"); // hover checks on every box
        }
        // The moving sprite: a picture with a soft-edged round mask.
        TDIBX pic, mask;
        pic.SetSize(64, 64, 32);
        mask.SetSize(64, 64, 8);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                pic.SetPixel(x, y, static_cast<uint32_t>((x * 4) << 16 | (y * 4) << 8 | 0x80));
                const int32_t r2 = (x - 32) * (x - 32) + (y - 32) * (y - 32);
                mask.SetPixel(x, y, r2 < 28 * 28 ? 255 : r2 < 32 * 32 ? 128 : 0);
            }
        Moving = NewVobeObject<TVobeImage>(&Scene);
        Moving->SetParent(Scene.Base0);
        Moving->AssignPicture(&pic, &mask);
        Moving->SetBounds(300, 250, 64, 64);
        Panel.Texture.assign(static_cast<size_t>(800) * 600 * 4, 0);
        Scene.PanelMouseMove(400, 300);
        Frame();
    }
    ~TBenchScene() {
        Bases = nullptr;
        BasePanel = nullptr;
    }
    TVobeBox* Add(TRect r, int32_t colour, int32_t alpha) {
        TVobeBox* b = NewVobeObject<TVobeBox>(&Scene);
        b->SetParent(Scene.Base0);
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetColor(colour);
        b->SetAlpha(alpha);
        return b;
    }
    void Frame() {
        Scene.ProcessInput();
        Scene.Update();
        Scene.Draw();
        Present();
        Scene.Base0->Dirty.Clear();
        Scene.Base1->Dirty.Clear();
    }

    // The window's upload of the changed rectangles.
    void Present() {
        TDIBX& d = Panel.Display;
        const uint8_t* bits = d.DIB()->Bits();
        const int32_t pitch = d.Pitch();
        for (const TRect& r0 : Scene.FrontBase()->Dirty.Rects()) {
            const TRect r = IntersectRect(r0, TRect{0, 0, 800, 600});
            for (int32_t y = r.Top; y < r.Bottom; ++y)
                std::memcpy(&Panel.Texture[(static_cast<size_t>(y) * 800 + r.Left) * 4],
                            bits + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(r.Left) * 4,
                            static_cast<size_t>(r.Width()) * 4);
            Presented += static_cast<int64_t>(r.Width()) * r.Height();
        }
    }

    TBenchPanel Panel;
    TVobeBaseList Scene;
    TVobeImage* Moving = nullptr;
    int64_t Presented = 0;
};

void BM_SceneIdleFrame(benchmark::State& state) {
    TBenchScene s;
    for (auto _ : state) s.Frame();
    state.counters["objects"] = static_cast<double>(s.Scene.Objects.size());
}
BENCHMARK(BM_SceneIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_SceneOneMovingImage(benchmark::State& state) {
    TBenchScene s;
    int32_t step = 0;
    s.Presented = 0;
    for (auto _ : state) {
        s.Moving->SetLeft(300 + (step++ % 32) * 4);
        s.Frame();
    }
    state.counters["presented_px"] =
        static_cast<double>(s.Presented) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SceneOneMovingImage)->Unit(benchmark::kMicrosecond);

void BM_SceneFullRedraw(benchmark::State& state) {
    TBenchScene s;
    for (auto _ : state) {
        s.Scene.Base0->DirtyAll();
        s.Frame();
    }
    state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_SceneFullRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vobe

// Objects are made by type code, as in the player, whose context registers the classes at start-up.
static const bool ComponentClassesRegistered = [] {
    vobe::RegisterComponentClasses();
    return true;
}();

BENCHMARK_MAIN();

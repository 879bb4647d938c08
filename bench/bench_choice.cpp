// Hovering across a preview menu of 20 items on an 800 x 600 display of 32 bits: each frame the pointer
// moves onto the next item, so one item leaves (its leave picture and overlay) and one is hovered (its
// hover picture and overlay), and the frame redraws both. Every picture was preloaded with the menu;
// the counter "reads" shows that the frames read no file. The memcpy of the pixels of the two item
// pictures a frame changes is the reference beside it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "components/component_classes.h"
#include "components/vask_man.h"
#include "components/vobe_box.h"
#include "components/vobe_prev_menu.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_initialize.h"
#include "graphics/dibx.h"
#include "graphics/vask_image.h"
#include "platform/globals.h"

namespace vobe {
namespace {

constexpr int32_t ItemW = 160, ItemH = 40;

std::string Picture(int32_t w, int32_t h, uint32_t colour, bool mask) {
    TVaskFrameList list;
    TVaskFrame* f = list.AddFrame();
    f->Picture.SetSize(w, h, 24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) f->Picture.SetPixel(x, y, colour ^ static_cast<uint32_t>(x * 3 + y));
    if (mask) {
        f->Picture.CreateMask();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                f->Picture.Mask()->SetPixel(x, y, x < 4 || x >= w - 4 ? 128 : 255);
    }
    TMemoryStream s;
    list.SaveToStream(s, 0, 0);
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

void Str(std::string& b, const std::string& s) {
    const int32_t n = static_cast<int32_t>(s.size());
    b.append(reinterpret_cast<const char*>(&n), 4);
    b += s;
}
void Int(std::string& b, int32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
}

// A menu file of version 103: 20 items in two columns, each with hover, leave and overlay pictures.
std::string MenuFile() {
    std::string b = "VobePrevMenu103";
    Int(b, 2 * ItemW + 40);
    Int(b, 10 * (ItemH + 8));
    Int(b, 20);
    for (int32_t i = 0; i < 20; ++i) {
        Int(b, (i % 2) * (ItemW + 40));
        Int(b, (i / 2) * (ItemH + 8));
        Str(b, "n" + std::to_string(i) + ".vsk");
        b += '\0';
        Str(b, "item" + std::to_string(i));
        for (const char* f : {"h.vsk", "l.vsk", "", "d.vsk", "", "", "ho.vsk", "lo.vsk", "", "", ""})
            Str(b, f);
        Int(b, (i % 2) * (ItemW + 40) + ItemW - 24);
        Int(b, (i / 2) * (ItemH + 8) + 8);
        Str(b, "");
    }
    return b;
}

class TBenchPanel : public TBasePanel {
public:
    TBenchPanel() { Display.SetSize(800, 600, 32); }
    TCustomDIBX* GetDisplaySurface() override { return &Display; }
    int32_t DisplayDepth() override { return 32; }
    TPoint GetCursorPos() override { return TPoint{}; }
    TDIBX Display;
};

class TBenchScene {
public:
    TBenchScene() {
        BasePanel = &Panel;
        Bases = &Scene;
        VaskMan = &Cache;
        FrameDelta = 16;
        for (int32_t i = 0; i < 20; ++i)
            Files["n" + std::to_string(i) + ".vsk"] = Picture(ItemW, ItemH, 0x203040u * (i % 5 + 1), true);
        Files["h.vsk"] = Picture(ItemW, ItemH, 0xFFE080, true);
        Files["l.vsk"] = Picture(ItemW, ItemH, 0x806040, true);
        Files["d.vsk"] = Picture(ItemW, ItemH, 0x808080, true);
        Files["ho.vsk"] = Picture(16, 16, 0xFFFFFF, true);
        Files["lo.vsk"] = Picture(16, 16, 0x404040, true);
        Files["menu.dat"] = MenuFile();
        Cache.LoadFile = [this](const std::string& name, TMemoryStream& dest) {
            ++Reads;
            auto it = Files.find(name);
            if (it == Files.end()) return false;
            dest.WriteBuffer(it->second.data(), static_cast<int64_t>(it->second.size()));
            return true;
        };
        Scene.SetWidth(800);
        Scene.SetHeight(600);
        auto* bg = NewVobeObject<TVobeBox>(&Scene);
        bg->SetName("0bg");
        bg->SetParent(Scene.Base0);
        bg->SetBounds(0, 0, 800, 600);
        bg->SetColor(0x402010);
        Menu = NewVobeObject<TVobePrevMenu>(&Scene);
        Menu->SetName("menu");
        Menu->SetParent(Scene.Base0);
        Menu->SetBounds(200, 60, 0, 0);
        Menu->SetSource("menu.dat");
        Menu->SetOnMapIn("in.vsb");
        Frame();
        Reads = 0;
    }
    ~TBenchScene() {
        Scene.Reset();
        VaskMan = nullptr;
        Bases = nullptr;
        BasePanel = nullptr;
    }
    // The pointer moves onto the centre of item i.
    void HoverItem(int32_t i) {
        Scene.PanelMouseMove(200 + (i % 2) * (ItemW + 40) + ItemW / 2,
                             60 + (i / 2) * (ItemH + 8) + ItemH / 2);
    }
    void Frame() {
        Scene.ProcessInput();
        Scene.Update();
        Scene.Events.Clear(); // the handlers would run here
        Scene.Draw();
        Scene.Base0->Dirty.Clear();
        Scene.Base1->Dirty.Clear();
    }

    TBenchPanel Panel;
    std::map<std::string, std::string> Files;
    TVaskCollection Cache;
    TVobeBaseList Scene;
    TVobePrevMenu* Menu = nullptr;
    int64_t Reads = 0;
};

void BM_PrevMenuHoverFrame(benchmark::State& state) {
    TBenchScene s;
    int32_t i = 0;
    for (auto _ : state) {
        s.HoverItem(i);
        i = (i + 1) % 20;
        s.Frame();
    }
    state.counters["reads"] = static_cast<double>(s.Reads);
    state.counters["hovered"] = s.Menu->Hovered;
}
BENCHMARK(BM_PrevMenuHoverFrame)->Unit(benchmark::kMicrosecond);

// The reference: copying the pixels of the two item pictures a hover frame redraws.
void BM_MemcpyTwoItemPictures(benchmark::State& state) {
    std::vector<uint32_t> from(2 * ItemW * ItemH, 0x123456), to(2 * ItemW * ItemH);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyTwoItemPictures)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vobe

// Objects are made by type code, as in the player, whose context registers the classes at start-up.
static const bool ComponentClassesRegistered = [] {
    vobe::RegisterComponentClasses();
    return true;
}();

BENCHMARK_MAIN();

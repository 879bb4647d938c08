// One frame of every transition at 800 x 600, 16 and 32 bits (goal: under 2 ms), beside pixman composing
// the same two pictures with the same blend: a cross-fade (fade kinds) and a blend through an 8-bit mask
// (mask kinds), each a copy of the leaving picture followed by the arriving one over it.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <random>
#include <string>

#include "graphics/wipe.h"
#include "platform/globals.h"

namespace {

using namespace vobe;

constexpr int32_t W = 800, H = 600;

struct TPictures {
    std::unique_ptr<TDIBX> target, old, arriving, mask;
    explicit TPictures(int32_t bits) {
        target = std::make_unique<TDIBX>();
        old = std::make_unique<TDIBX>();
        arriving = std::make_unique<TDIBX>();
        mask = std::make_unique<TDIBX>();
        target->SetSize(W, H, bits);
        old->SetSize(W, H, bits);
        arriving->SetSize(W, H, bits);
        mask->SetSize(W, H, 8);
        std::mt19937 rng(11);
        const uint32_t m = bits == 32 ? 0xFFFFFF : 0xFFFF;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                old->SetPixel(x, y, rng() & m);
                arriving->SetPixel(x, y, rng() & m);
                mask->SetPixel(x, y, (x + y) & 0xFF);
            }
    }
};

// Each iteration is one frame at another time (30 % and 70 % of the way, in turn), so that mask kinds
// rebuild their masks every time. The tables and copies made at the first step are made before.
void BM_Wipe(benchmark::State& st, int32_t kind, int32_t bits) {
    TPictures p(bits);
    RandSeed = 1;
    auto w = CreateWipe(kind, p.target.get(), p.old.get(), p.arriving.get());
    w->Duration = 1000;
    w->Prepare();
    w->Elapsed = 0;
    w->Step();
    int32_t t = 300;
    for (auto _ : st) {
        w->Elapsed = t;
        w->Step();
        t = 1000 - t;
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * W * H);
}

struct TPixman {
    pixman_image_t *dst, *old, *arriving, *mask;
    explicit TPixman(TPictures& p, int32_t bits) {
        const pixman_format_code_t f = bits == 32 ? PIXMAN_x8r8g8b8 : PIXMAN_r5g6b5;
        auto img = [&](TDIBX* s, pixman_format_code_t fmt) {
            return pixman_image_create_bits(fmt, W, H, reinterpret_cast<uint32_t*>(s->DIB()->Bits()),
                                            s->Pitch());
        };
        dst = img(p.target.get(), f);
        old = img(p.old.get(), f);
        arriving = img(p.arriving.get(), f);
        mask = img(p.mask.get(), PIXMAN_a8);
    }
    ~TPixman() {
        for (pixman_image_t* i : {dst, old, arriving, mask}) pixman_image_unref(i);
    }
};

void BM_pixman_CrossFade(benchmark::State& st, int32_t bits) {
    TPictures p(bits);
    TPixman px(p, bits);
    pixman_color_t c = {0, 0, 0, static_cast<uint16_t>(128 * 257)};
    pixman_image_t* alpha = pixman_image_create_solid_fill(&c);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_SRC, px.old, nullptr, px.dst, 0, 0, 0, 0, 0, 0, W, H);
        pixman_image_composite32(PIXMAN_OP_OVER, px.arriving, alpha, px.dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(alpha);
    st.SetItemsProcessed(st.iterations() * W * H);
}

void BM_pixman_MaskBlend(benchmark::State& st, int32_t bits) {
    TPictures p(bits);
    TPixman px(p, bits);
    for (auto _ : st) {
        pixman_image_composite32(PIXMAN_OP_SRC, px.old, nullptr, px.dst, 0, 0, 0, 0, 0, 0, W, H);
        pixman_image_composite32(PIXMAN_OP_OVER, px.arriving, px.mask, px.dst, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * W * H);
}

const bool Registered = [] {
    for (int32_t bits : {16, 32}) {
        const std::string b = std::to_string(bits);
        benchmark::RegisterBenchmark(("BM_pixman_CrossFade/" + b).c_str(), BM_pixman_CrossFade, bits)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_pixman_MaskBlend/" + b).c_str(), BM_pixman_MaskBlend, bits)
            ->Unit(benchmark::kMillisecond);
        for (int32_t kind = 1; kind <= 38; ++kind)
            benchmark::RegisterBenchmark(("BM_Wipe/" + std::to_string(kind) + "/" + b).c_str(), BM_Wipe, kind,
                                         bits)
                ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();

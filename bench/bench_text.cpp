// Message text: layout of a long Japanese text, rendering a full page of cached glyphs with border and
// shadow, one frame of the reveal, glyph compositing beside pixman's OVER with an a8 mask, and a
// glyph-cache miss (a FreeType render).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "text/font_pixel.h"
#include "text/tp_word.h"

namespace {

using namespace vobe;

// 4,000 characters of Japanese text with ruby, colour, bold and line breaks.
std::string LongText() {
    const std::string sentence =
        "「吾輩は猫である。名前はまだ無い。」どこで生れたかとんと見当がつかぬ。"
        "<RUBY VALUE=\"うすぐら\">薄暗</RUBY>いじめじめした所で"
        "<FONT COLOR=\"#FF0000\"><B>ニャーニャー</B></FONT>泣いていた事だけは記憶している。<BR>";
    std::string text;
    int32_t chars = 0;
    while (chars < 4000) {
        text += sentence;
        TTpWord probe;
        probe.SetText(SJ(sentence));
        chars += probe.GlyphCount();
    }
    return SJ(text);
}

void BM_Layout4000(benchmark::State& st) {
    TTpWord w;
    w.Width = 640;
    w.Height = 480;
    w.SetText(LongText());
    TWdPages warm;
    w.Layout(warm, 0, -1);
    for (auto _ : st) {
        TWdPages pages;
        w.Layout(pages, 0, -1);
        benchmark::DoNotOptimize(pages.data());
    }
    st.counters["glyphs"] = w.GlyphCount();
    st.counters["pages"] = static_cast<double>(warm.size());
}
BENCHMARK(BM_Layout4000)->Unit(benchmark::kMicrosecond);

void BM_SetText4000(benchmark::State& st) {
    TTpWord w;
    const std::string text = LongText();
    for (auto _ : st) {
        w.SetText(text);
        benchmark::DoNotOptimize(w.GlyphCount());
    }
}
BENCHMARK(BM_SetText4000)->Unit(benchmark::kMicrosecond);

// A full 800 x 600 page of 24-pixel glyphs with border 1 and shadow 2, every glyph in the cache.
struct TFullPage {
    TTpWord w;
    TWdPages pages;
    TDIBX target;
    TFullPage() {
        w.Width = 800;
        w.Height = 600;
        w.FontSize = 24;
        w.BorderWidth = 1;
        w.ShadowOffset = 2;
        std::string text;
        const std::string pool =
            "吾輩は猫である名前はまだ無いどこで生れたかとんと見当がつかぬ何でも薄暗いじめじめした所";
        while (text.size() < 3 * 28 * 21 * 2) text += pool;
        w.SetText(SJ(text));
        w.Layout(pages, 0, -1);
        target.SetSize(800, 600, 32);
        w.SetTarget(&target);
        w.RenderPage(*pages[0]); // fills the cache
    }
};

void BM_RenderPage(benchmark::State& st) {
    TFullPage p;
    int64_t glyphs = 0;
    for (auto& r : p.pages[0]->Rows) glyphs += static_cast<int64_t>(r->Items.size());
    for (auto _ : st) p.w.RenderPage(*p.pages[0]);
    st.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_RenderPage)->Unit(benchmark::kMicrosecond);

// One 16 ms frame of the reveal at rate 256 with 300 ms fades: a glyph or so revealed, about twenty
// fading and redrawn.
void BM_RevealFrame(benchmark::State& st) {
    TFullPage p;
    p.w.TextRate = 256;
    p.w.FadeTime = 300;
    TWdPage& page = *p.pages[0];
    p.w.ResetReveal(page);
    std::string shown;
    for (int i = 0; i < 40; ++i) p.w.UpdateReveal(page, 16, shown); // into the steady state
    for (auto _ : st) {
        if (page.CurRow >= static_cast<int32_t>(page.Rows.size())) {
            st.PauseTiming();
            p.w.ResetReveal(page);
            for (int i = 0; i < 40; ++i) p.w.UpdateReveal(page, 16, shown);
            st.ResumeTiming();
        }
        p.w.UpdateReveal(page, 16, shown);
        p.w.DirtyRects.clear();
    }
}
BENCHMARK(BM_RevealFrame)->Unit(benchmark::kMicrosecond);

// The coverage masks of 24-pixel glyphs composited at 600 places of an 800 x 600 surface.
struct TGlyphField {
    std::vector<TFontPixel*> glyphs;
    TDIBX colour, alpha;
    TGlyphField() {
        const std::string pool = SJ("吾輩は猫である名前はまだ無い");
        TFontPixelManager& fm = FontPixelManager();
        fm.Level = 3;
        for (size_t i = 0; i + 1 < pool.size(); i += 2)
            glyphs.push_back(
                fm.GetGlyph((uint8_t(pool[i]) << 8) | uint8_t(pool[i + 1]), SJ("ＭＳ ゴシック"), 0, 24));
        colour.SetSize(800, 600, 32);
        alpha.SetSize(800, 600, 8);
        colour.Fill(0x203040);
        alpha.Fill(0);
    }
};

void BM_DrawOver_Ours(benchmark::State& st) {
    TGlyphField f;
    int64_t pixels = 0;
    for (auto _ : st) {
        int k = 0;
        for (int32_t y = 0; y + 24 <= 600; y += 24)
            for (int32_t x = 0; x + 24 <= 800; x += 24) {
                const TFontPixel& g = *f.glyphs[size_t(k++) % f.glyphs.size()];
                DrawOver(g, f.colour, f.alpha, x + g.OffsetX, y + g.OffsetY, 0xFFFFFF);
                pixels += int64_t(g.BitmapWidth) * g.BitmapHeight;
            }
    }
    st.SetItemsProcessed(pixels);
}
BENCHMARK(BM_DrawOver_Ours)->Unit(benchmark::kMicrosecond);

void BM_DrawOver_pixman(benchmark::State& st) {
    TGlyphField f;
    pixman_image_t* dst = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, 800, 600, reinterpret_cast<uint32_t*>(f.colour.DIB()->Bits()), f.colour.Pitch());
    pixman_color_t white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&white);
    std::vector<pixman_image_t*> masks;
    std::vector<std::vector<uint32_t>> bits;
    for (TFontPixel* g : f.glyphs) {
        const int32_t stride = (g->BitmapWidth + 3) / 4 * 4;
        bits.emplace_back(size_t(stride) * g->BitmapHeight / 4 + 1, 0);
        auto* b = reinterpret_cast<uint8_t*>(bits.back().data());
        for (int32_t y = 0; y < g->BitmapHeight; ++y)
            for (int32_t x = 0; x < g->BitmapWidth; ++x) b[y * stride + x] = g->At(x, y);
        masks.push_back(
            pixman_image_create_bits(PIXMAN_a8, g->BitmapWidth, g->BitmapHeight, bits.back().data(), stride));
    }
    int64_t pixels = 0;
    for (auto _ : st) {
        int k = 0;
        for (int32_t y = 0; y + 24 <= 600; y += 24)
            for (int32_t x = 0; x + 24 <= 800; x += 24) {
                const size_t i = size_t(k++) % f.glyphs.size();
                const TFontPixel& g = *f.glyphs[i];
                pixman_image_composite32(PIXMAN_OP_OVER, solid, masks[i], dst, 0, 0, 0, 0, x + g.OffsetX,
                                         y + g.OffsetY, g.BitmapWidth, g.BitmapHeight);
                pixels += int64_t(g.BitmapWidth) * g.BitmapHeight;
            }
    }
    st.SetItemsProcessed(pixels);
    for (auto* m : masks) pixman_image_unref(m);
    pixman_image_unref(solid);
    pixman_image_unref(dst);
}
BENCHMARK(BM_DrawOver_pixman)->Unit(benchmark::kMicrosecond);

// A cache miss: 300 distinct kanji in turn, more than the cache holds, so every call renders.
void BM_CacheMiss(benchmark::State& st) {
    TFontPixelManager m;
    int32_t i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(m.GetGlyph(0x889F + (i++ % 300), SJ("ＭＳ ゴシック"), 0, 24));
    }
}
BENCHMARK(BM_CacheMiss)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// Labels, picture-font labels, fire and wave on a base: text lines and their rendering through the
// glyph cache, glyph cells cut from a sheet, the flame field's arithmetic on small fields, and rows
// bent by the wave.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "archive/stream.h"
#include "components/vobe_box.h"
#include "components/vobe_fire.h"
#include "components/vobe_label.h"
#include "components/vobe_particle.h"
#include "components/vobe_wave.h"
#include "graphics/color_tables.h"
#include "image_test_util.h"
#include "platform/cp932.h"
#include "platform/globals.h"
#include "text/font_pixel.h"
#include "values/build_vobe_parser.h"
#include "values/param_collection.h"

namespace vobe {
namespace {

using test::Px;

class LabelEffects : public test::TImageScene {
protected:
    LabelEffects() {
        SavedDelta = FrameDelta;
        SavedRand = RandSeed;
        VobeInitColor(32);
    }
    ~LabelEffects() override {
        FrameDelta = SavedDelta;
        RandSeed = SavedRand;
    }
    int32_t SavedDelta = 0;
    uint32_t SavedRand = 0;
};

// The channel a mask fill at full alpha leaves: r = (255 x m) >> 8, then ((255 - r) x d + r x c) >> 8.
uint32_t Filled(uint32_t c, uint32_t d, uint32_t m = 255) {
    const uint32_t r = (255 * m) >> 8;
    return ((255 - r) * d + r * c) >> 8;
}

TEST_F(LabelEffects, LabelTextIsSplitIntoLinesAndJoinedWithCrLf) {
    auto* l = New<TVobeLabel>();
    struct Case {
        const char* in;
        size_t lines;
        const char* out;
    };
    for (const Case& c : {Case{"A\r\n", 1, "A"}, Case{"A\rB\nC", 3, "A\r\nB\r\nC"}, Case{"", 0, ""},
                          Case{"\r\n\r\nX", 3, "\r\n\r\nX"}}) {
        l->SetText(c.in);
        EXPECT_EQ(l->Lines.size(), c.lines) << c.in;
        EXPECT_EQ(l->GetText(), c.out) << c.in;
    }
    l->SetText("");
    EXPECT_EQ(l->Width, 0);
    EXPECT_EQ(l->TextHeight, 0);
}

// The glyphs of the cache, placed by their advances and offsets, filled in the font colour through
// their coverage; nothing else on the base changes.
TEST_F(LabelEffects, LabelDrawsTheInkedGlyphsInItsColour) {
    auto* l = New<TVobeLabel>();
    l->SetFontHeight(16);
    l->SetLineSpace(2);
    l->SetFontColor(0x00FFFF); // yellow
    l->SetLeft(3);
    l->SetTop(1);
    l->SetText("Ag\r\nW");
    TFontPixelManager& fm = FontPixelManager();
    fm.Level = 0;
    const std::string font = SJ("ＭＳ Ｐゴシック");
    const int32_t advA = fm.GetGlyph('A', font, 0, 16)->Advance, advG = fm.GetGlyph('g', font, 0, 16)->Advance;
    const int32_t advW = fm.GetGlyph('W', font, 0, 16)->Advance;
    EXPECT_EQ(l->TextWidth, std::max(advA + advG, advW));
    EXPECT_EQ(l->TextHeight, 36);
    EXPECT_EQ(l->Width, l->TextWidth);
    EXPECT_EQ(l->Height, 36);
    DrawAll(0x202020);
    // The expected picture from the glyph bitmaps alone.
    std::vector<uint32_t> want(40 * 30, 0x202020);
    auto put = [&](int32_t code, int32_t x, int32_t y) {
        const TFontPixel* g = fm.GetGlyph(code, font, 0, 16);
        for (int32_t gy = 0; gy < g->BitmapHeight; ++gy)
            for (int32_t gx = 0; gx < g->BitmapWidth; ++gx) {
                const int32_t px = x + g->OffsetX + gx, py = y + g->OffsetY + gy;
                if (!g->At(gx, gy) || px >= 40 || py >= 30) continue;
                const uint8_t m = g->At(gx, gy);
                want[size_t(py * 40 + px)] =
                    (Filled(255, 0x20, m) << 16) | (Filled(255, 0x20, m) << 8) | Filled(0, 0x20, m);
            }
    };
    put('A', 3, 1);
    put('g', 3 + advA, 1);
    put('W', 3, 1 + 18);
    int32_t inked = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            ASSERT_EQ(At(x, y), want[size_t(y * 40 + x)]) << x << "," << y;
            inked += want[size_t(y * 40 + x)] != 0x202020;
        }
    EXPECT_GT(inked, 20);

    // Right alignment moves the shorter line to the right edge.
    l->SetHAlign(2);
    std::fill(want.begin(), want.end(), 0x202020);
    put('A', 3 + l->TextWidth - advA - advG, 1);
    put('g', 3 + l->TextWidth - advG, 1);
    put('W', 3 + l->TextWidth - advW, 19);
    DrawAll(0x202020);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(At(x, y), want[size_t(y * 40 + x)]) << x << "," << y;
}

// Unzoomed and unrotated the flips do not apply; zoomed they mirror the picture.
// Unzoomed and unrotated the flips do not apply to the picture (the placement still mirrors the
// anchor, as for every control); zoomed they mirror the picture.
TEST_F(LabelEffects, LabelFlipsOnlyWhenZoomedOrRotated) {
    auto* l = New<TVobeLabel>();
    l->SetFontHeight(12);
    l->SetFontColor(0xFFFFFF);
    l->SetText("L");
    l->SetLeft(12);
    DrawAll(0);
    const int32_t w = l->TextWidth, h = l->TextHeight;
    std::vector<uint32_t> plain;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) plain.push_back(At(12 + x, y));
    l->SetFlipH(true);
    DrawAll(0);
    const int32_t left = l->GetScreenLeft();
    EXPECT_EQ(left, 12 - (w - 1));
    for (int32_t y = 0, i = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x, ++i) ASSERT_EQ(At(left + x, y), plain[size_t(i)]);

    // At zoom 512 each text pixel covers 2 x 2 screen pixels, mirrored left to right.
    l->SetZoomX(512);
    l->SetZoomY(512);
    EXPECT_EQ(l->Width, 2 * w);
    DrawAll(0);
    const int32_t zl = l->GetScreenLeft();
    int32_t lit = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool on = plain[size_t(y * w + x)] != 0;
            const bool shown = At(zl + 2 * (w - 1 - x), 2 * y) != 0;
            ASSERT_EQ(shown, on) << x << "," << y;
            lit += on;
        }
    EXPECT_GT(lit, 3);
}

TEST_F(LabelEffects, RotatedLabelCoversAndHitsItsTurnedPicture) {
    auto* l = New<TVobeLabel>();
    l->SetFontHeight(12);
    l->SetText("WWW");
    l->SetLeft(20);
    l->SetTop(10);
    const int32_t w = l->TextWidth;
    ASSERT_GT(w, 12);
    EXPECT_NE(l->HitTest({20 + w - 2, 12}, AcceptSet({0})), nullptr);
    l->SetAngle(64); // a quarter turn clockwise about the top left: the text now runs downwards
    const TRect r = l->GetScreenRect();
    EXPECT_LE(r.Top, 10);
    EXPECT_GE(r.Bottom, 10 + w - 1);
    EXPECT_LE(r.Right, 21);
    EXPECT_EQ(l->HitTest({20 + w - 2, 12}, AcceptSet({0})), nullptr);
    EXPECT_EQ(l->HitTest({15, 10 + w - 2}, AcceptSet({0})), l);
}

// A sheet of 4 x 2 cells of 3 x 2 pixels, each cell one colour.
constexpr int32_t CellColour(int32_t cell) {
    return 0x101010 * (cell + 1) + 0x000080;
}

class CGLabel : public LabelEffects {
protected:
    CGLabel() {
        test::TFrameContent f;
        f.Width = 12;
        f.Height = 4;
        f.Colour = [](int32_t x, int32_t y) { return CellColour(y / 2 * 4 + x / 3); };
        Files["font.vsk"] = test::VskBytes({f});
    }
    TVobeCGLabel* Make(const std::string& text) {
        auto* c = New<TVobeCGLabel>();
        c->SetSource("font.vsk");
        c->SetMapText("ABCDEFGH");
        c->SetGlyphWidth(3);
        c->SetGlyphHeight(2);
        c->SetLineSpace(1);
        c->SetAlpha(255);
        c->SetText(text);
        c->SetLeft(5);
        c->SetTop(4);
        return c;
    }
    // The expected base: cells at their places, the background elsewhere.
    void Expect(const std::vector<std::tuple<int32_t, int32_t, int32_t>>& cells) {
        std::vector<uint32_t> want(40 * 30, 0x202020);
        for (auto [cell, x0, y0] : cells)
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 3; ++x) want[size_t((y0 + y) * 40 + x0 + x)] = Px(CellColour(cell));
        DrawAll();
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(At(x, y), want[size_t(y * 40 + x)]) << x << "," << y;
    }
};

TEST_F(CGLabel, CellsAreCutFromTheSheetByTheMap) {
    TVobeCGLabel* c = Make("AC\r\nHxB");
    EXPECT_EQ(c->GetOrigWidth(), 12);
    EXPECT_EQ(c->Width, 9);
    EXPECT_EQ(c->Height, 5);
    ASSERT_EQ(c->Codes.size(), 2u);
    EXPECT_EQ(c->Codes[1], (std::vector<int32_t>{7, -1, 1}));
    // The missing 'x' leaves a gap of one cell.
    Expect({{0, 5, 4}, {2, 8, 4}, {7, 5, 7}, {1, 11, 7}});
    c->SetHAlign(2);
    Expect({{0, 8, 4}, {2, 11, 4}, {7, 5, 7}, {1, 11, 7}});
    c->SetHAlign(1);
    Expect({{0, 6, 4}, {2, 9, 4}, {7, 5, 7}, {1, 11, 7}});
}

TEST_F(CGLabel, MapPositionsCountBytesAndNothingDrawsWithoutAlphaOrCells) {
    TVobeCGLabel* c = Make("B");
    c->SetMapText(SJ("あB")); // 'B' at byte 3: cell 2
    EXPECT_EQ(c->Codes[0], (std::vector<int32_t>{2}));
    Expect({{2, 5, 4}});
    c->SetGlyphWidth(20); // wider than the sheet: no column
    Expect({});
    c->SetGlyphWidth(3);
    c->SetAlpha(0);
    Expect({});
}

// ---- fire --------------------------------------------------------------------------------------------

// The flame step written out on a plain array, from the formulas alone.
struct TFireModel {
    int32_t w, h;
    std::vector<int> heat, noise;
    int rowPhase = 0, colPhase = 0;
    double x;
    TFireModel(int32_t w_, int32_t h_, double x_) : w(w_), h(h_), heat(size_t(w_ * h_), 16), x(x_) {
        for (int i = 0; i < w * h; ++i) {
            RandSeed = RandSeed * 134775813u + 1u;
            noise.push_back(int((uint64_t(RandSeed) * 9) >> 32));
        }
    }
    int cool(int s) const {
        const double v = std::nearbyint(s / (x - std::pow((1023.0 - s) / 1023.0, 3) * 0.05));
        return v >= 255 ? 254 : int(v);
    }
    void step() {
        rowPhase = (rowPhase + 1) % h;
        colPhase = (colPhase + (rowPhase % 8 == 0 ? 1 : 0)) % w;
        for (int y = h - 4; y < h; ++y)
            for (int i = 0; i < w; ++i) heat[size_t(y * w + i)] = 254;
        for (int y = 0; y <= h - 3; ++y)
            for (int i = 1; i <= w - 2; ++i) {
                auto H = [&](int xx, int yy) { return heat[size_t(yy * w + xx)]; };
                int v = cool(H(i - 1, y + 1) + H(i + 1, y + 1) + H(i, y) + H(i, y + 2)) -
                        noise[size_t(((rowPhase + y + 1) % h) * w + (colPhase + i) % w)];
                heat[size_t(y * w + i)] = v < 16 ? 16 : v;
            }
    }
};

TEST_F(LabelEffects, FireStepsItsFieldByTheFormulas) {
    for (auto [w, h, power] : {std::tuple{7, 9, 100}, std::tuple{5, 12, 0}, std::tuple{9, 20, 255}}) {
        RandSeed = 12345;
        auto* f = New<TVobeFire>();
        f->SetPower(power);
        f->SetOrigWidth(w);
        f->SetOrigHeight(h);
        FrameDelta = 16;
        f->Update(); // builds the field
        RandSeed = 12345;
        TFireModel m(w, h, (128.0 - power) / 128.0 * 1.2825 + 4.2175);
        // 16 ms frames: a step every 40 ms, i.e. at frames 3, 5, 8, 10, ...
        int32_t accum = 0, steps = 0;
        for (int frame = 0; frame < 40; ++frame) {
            f->Update();
            accum += 16;
            if (accum > 39) {
                accum %= 40;
                m.step();
                ++steps;
            }
        }
        EXPECT_EQ(steps, 16);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(f->Heat->GetPixel(x, y), uint32_t(m.heat[size_t(y * w + x)]))
                    << w << "x" << h << " at " << x << "," << y;
    }
}

TEST_F(LabelEffects, FirePowerAgreesWithItsCoolingAndMorePowerBurnsHigher) {
    auto* f = New<TVobeFire>();
    EXPECT_EQ(f->GetPower(), TVobeFire::InitialPower);
    EXPECT_DOUBLE_EQ(f->FireParam, (128.0 - 100) / 128.0 * 1.2825 + 4.2175);
    // What a save restores is what the fire had.
    TMemoryStream s;
    f->SaveToStream(s);
    s.SetPosition(0);
    auto* g = New<TVobeFire>();
    g->SetPower(7);
    g->LoadFromStream(s, VobeSaveVersion);
    EXPECT_EQ(g->GetPower(), 100);
    EXPECT_EQ(g->Cool, f->Cool);
    f->SetPower(300);
    EXPECT_EQ(f->GetPower(), 255);
    f->SetPower(-4);
    EXPECT_NEAR(f->FireParam, 5.5, 1e-12);

    // The height of the flame: the highest row with any visible heat after two seconds.
    auto flameTop = [&](int32_t power) {
        RandSeed = 0;
        auto* x = New<TVobeFire>();
        x->SetPower(power);
        x->SetOrigWidth(24);
        x->SetOrigHeight(60);
        FrameDelta = 40;
        for (int i = 0; i < 60; ++i) x->Update();
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t c = 0; c < 24; ++c)
                if (x->Heat->GetPixel(c, y) > 16) return y;
        return 60;
    };
    EXPECT_GT(flameTop(0), flameTop(255) + 5);
}

// What the ramp adds at level 255 onto black: (255 x channel) >> 8.
uint32_t Added(uint32_t c) {
    return (((c >> 16) * 255 >> 8) << 16) | ((((c >> 8) & 0xFF) * 255 >> 8) << 8) | ((c & 0xFF) * 255 >> 8);
}

// Drawn additively through the ramp; cold cells leave the base alone; zoomed, each cell is a block.
TEST_F(LabelEffects, FireDrawsHeatThroughTheRamp) {
    auto* f = New<TVobeFire>();
    f->SetOrigWidth(6);
    f->SetOrigHeight(8);
    f->SetLeft(2);
    f->SetTop(3);
    f->Update();
    f->Heat->SetPixel(2, 1, 200);
    f->Heat->SetPixel(3, 1, 16);
    f->Heat->SetPixel(4, 1, 17);
    DrawAll(0);
    EXPECT_EQ(At(4, 4), Added(Fire32[200]));
    EXPECT_EQ(At(5, 4), 0u);
    EXPECT_EQ(At(6, 4), Added(Fire32[17]));
    EXPECT_EQ(At(2, 3), 0u);
    f->SetZoomX(512);
    f->SetZoomY(768);
    EXPECT_EQ(f->Width, 12);
    EXPECT_EQ(f->Height, 24);
    f->SetWidth(99);
    EXPECT_EQ(f->Width, 12);
    DrawAll(0);
    // 16.16 sampling: 8 rows onto 24 step by 0x5555, so row 1 lands on screen rows 7 to 9.
    for (auto [x, y] : {std::pair{6, 7}, {7, 9}, {6, 8}})
        EXPECT_EQ(At(x, y), Added(Fire32[200])) << x << "," << y;
    EXPECT_EQ(At(8, 6), 0u);
}

// ---- wave --------------------------------------------------------------------------------------------

TEST_F(LabelEffects, WaveMovesEachRowOfItsChildrenByItsOffset) {
    auto* w = New<TVobeWave>();
    w->SetBounds(10, 2, 20, 24);
    w->SetAmp(4);
    w->SetWaveLen(12);
    w->SetDelay(1000);
    auto* b = New<TVobeBox>(w);
    b->SetBounds(6, 0, 4, 24);
    b->SetColor(0x0000FF);
    FrameDelta = 100; // 100 x 256 / 1000: 25 steps back, phase 255 - 25 = 230
    w->Update();
    EXPECT_EQ(w->Phase, 230);
    EXPECT_EQ(w->PhaseAccum, 600);
    DrawAll(0);
    int32_t moved = 0;
    for (int32_t row = 0; row < 24; ++row) {
        const int32_t off =
            int32_t(std::nearbyint(std::sin(2 * std::numbers::pi * 230 / 256 + row * 2 * std::numbers::pi / 12) * 4));
        moved += off != 0;
        for (int32_t x = 10; x < 30; ++x) {
            const bool inBox = x >= 16 + off && x < 20 + off;
            ASSERT_EQ(At(x, 2 + row), inBox ? 0xFF0000u : 0u) << x << "," << row;
        }
    }
    EXPECT_GT(moved, 10);
    // Amp 0 draws the children straight onto the base.
    w->SetAmp(0);
    w->Update();
    DrawAll(0);
    for (int32_t row = 0; row < 24; ++row) EXPECT_EQ(At(16, 2 + row), 0xFF0000u);
}

// ---- particles -----------------------------------------------------------------------------------

class Particles : public LabelEffects {
protected:
    Particles() {
        CreateParamCollection(); // the spawn expressions evaluate in the store
        test::TFrameContent f = test::Solid(4, 2, 0x00FF00);
        Files["dot.vsk"] = test::VskBytes({f});
        RandSeed = 0;
    }
    ~Particles() override {
        S.Reset();
        FreeParamCollection();
    }
    TVobeParticle* Emitter(const std::string& x, const std::string& y, const std::string& interval, int32_t motion) {
        auto* e = New<TVobeParticle>();
        e->SetBounds(0, 0, 40, 30);
        CompileExpression(x, *e->SpawnX);
        CompileExpression(y, *e->SpawnY);
        CompileExpression(interval, *e->SpawnInterval);
        e->SetSource("dot.vsk");
        e->SetPartMotion(motion);
        return e;
    }
    // One frame of the scene's updates (emitter first, then its particles, as created).
    void Frame(int32_t delta) {
        FrameDelta = delta;
        S.Update();
    }
};

// Thrown particles: P2 = (P3 - P2) x random + P2 is 2 whatever the random value; each step moves 2
// to the right and rises by trunc(P1 x steps^2).
TEST_F(Particles, ThrownParticlesFollowTheirArithmetic) {
    TVobeParticle* e = Emitter("10", "25", "1000", 3);
    e->SetParam(0, 0.5L);
    e->SetParam(1, 2);
    e->SetParam(2, 2);
    Frame(16); // starts: the first particle is due at once
    ASSERT_EQ(e->Particles.size(), 1u);
    TVobeParticleImages* p = e->Particles[0];
    EXPECT_EQ(p->Width, 4);
    EXPECT_EQ(p->OffsetX, 2);
    EXPECT_EQ(p->OffsetY, 1);
    EXPECT_TRUE(IsReservedName(p->Name));
    for (int32_t m = 1; m <= 7; ++m) {
        Frame(16);
        ASSERT_EQ(e->Particles.size(), 1u) << m;
        EXPECT_EQ(p->Left, 10 + 2 * m) << m;
        EXPECT_EQ(p->Top, 25 - static_cast<int32_t>(0.5 * m * m)) << m;
        EXPECT_EQ(p->TotalMs, 16 * m);
    }
    DrawAll();
    // Drawn by its centre: Left 24 - 2, Top 1 - 1.
    EXPECT_EQ(At(22, 0), Px(0x00FF00));
    EXPECT_EQ(At(25, 1), Px(0x00FF00));
    EXPECT_EQ(At(26, 0), 0x202020u);
    // Step 8: Top 25 - 32 = -7, so its local top + Height is below 0: it has left and is deleted.
    Frame(16);
    EXPECT_TRUE(e->Particles.empty());
    DrawAll();
}

// A 50 ms frame makes every particle due in it, each advanced by the time since its own spawn.
TEST_F(Particles, LongFrameSpawnsEveryDueParticle) {
    TVobeParticle* e = Emitter("5", "5", "16", 3);
    e->SetParam(0, 0);
    e->SetParam(1, 1);
    e->SetParam(2, 1);
    Frame(16);
    ASSERT_EQ(e->Particles.size(), 1u);
    Frame(50);
    ASSERT_EQ(e->Particles.size(), 4u);
    EXPECT_EQ(e->Particles[0]->TotalMs, 48);
    EXPECT_EQ(e->Particles[1]->TotalMs, 32);
    EXPECT_EQ(e->Particles[2]->TotalMs, 16);
    EXPECT_EQ(e->Particles[3]->TotalMs, 0);
    EXPECT_EQ(e->Particles[1]->Left, 5 + 2);
    EXPECT_EQ(e->Accum, 2);
}

// With a duration the emitter stops spawning, drains, and deletes itself after its last particle.
TEST_F(Particles, DurationStopsTheEmitterWhichEndsWithItsLastParticle) {
    TVobeParticle* e = Emitter("20", "0", "100", 1);
    e->SetParam(0, 1); // falls a pixel a step
    e->SetDuration(3000);
    const TObjectLink<TVobeParticle> link(e);
    int32_t spawned = 0;
    for (int frame = 0; frame < 400 && S.Get(link); ++frame) {
        Frame(16);
        if (TVobeParticle* x = S.Get(link)) {
            // A particle born in this frame has not moved yet (the interval is longer than a step).
            for (TVobeParticleImages* p : x->Particles) spawned += p->TotalMs == 0;
            if (frame == 190) {
                EXPECT_EQ(x->State, 2);
            }
        }
    }
    EXPECT_EQ(S.Get(link), nullptr);
    EXPECT_EQ(spawned, 31); // at 0, 100, ..., 3000 ms

    // Motion types outside 1..4 end their particles at once; Duration 0 emits until deleted.
    TVobeParticle* f = Emitter("1", "1", "16", 9);
    for (int frame = 0; frame < 300; ++frame) Frame(16);
    EXPECT_EQ(f->State, 1);
    EXPECT_TRUE(f->Particles.empty());
}

TEST_F(Particles, RandomMotionsRepeatFromTheSameGeneratorState) {
    auto run = [&](int32_t motion) {
        S.Reset();
        RandSeed = 99;
        TVobeParticle* e = Emitter("20", "15", "40", motion);
        e->SetParam(0, motion == 4 ? 0.5L : 1.5L);
        e->SetParam(1, motion == 2 ? 1.05L : 8);
        e->SetParam(2, motion == 4 ? 0.2L : 16);
        std::vector<int32_t> places;
        for (int frame = 0; frame < 30; ++frame) {
            Frame(16);
            for (TVobeParticleImages* p : e->Particles) {
                places.push_back(p->Left);
                places.push_back(p->Top);
            }
        }
        return places;
    };
    for (int32_t motion = 1; motion <= 4; ++motion) {
        const std::vector<int32_t> a = run(motion);
        EXPECT_EQ(run(motion), a) << motion;
        EXPECT_GT(a.size(), 20u) << motion;
    }
}

} // namespace
} // namespace vobe

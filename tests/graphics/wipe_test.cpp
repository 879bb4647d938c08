// Transitions: the factory's kinds and defaults, the composed pixels of each family worked out from the
// formulas on small pictures, mask phases, rule images (and missing or damaged ones), the documented
// random orders and blur, and the packed rows against the reference rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "archive/stream.h"
#include "archive/tp_random.h"
#include "graphics/pixel_kernels.h"
#include "graphics/pixel_ref.h"
#include "graphics/png_writer.h"
#include "graphics/wipe.h"
#include "graphics_test_util.h"
#include "platform/globals.h"

namespace vobe {
namespace {

using test::MakeSurface;

struct TPictures {
    std::unique_ptr<TDIBX> Target, Old, New;
    TPictures(int32_t w, int32_t h, int32_t bits, uint32_t oldValue, uint32_t newValue)
        : Target(MakeSurface(w, h, bits)), Old(MakeSurface(w, h, bits)), New(MakeSurface(w, h, bits)) {
        Old->Fill(oldValue);
        New->Fill(newValue);
        Target->Fill(0x123);
    }
    std::unique_ptr<TCustomWipe> Make(int32_t kind) {
        return CreateWipe(kind, Target.get(), Old.get(), New.get());
    }
};

// Sets the times, prepares once and steps.
bool StepAt(TCustomWipe& w, int32_t t, int32_t T) {
    w.Duration = T;
    w.Elapsed = t;
    return w.Step();
}

TEST(Wipe, FactoryKindsAndDefaults) {
    TPictures p(64, 48, 32, 0, 0xFFFFFF);
    for (int32_t kind : {0, 39, 255, -1}) EXPECT_EQ(p.Make(kind), nullptr) << kind;
    struct {
        int32_t kind, p0, p1;
    } const defaults[] = {{1, 0, 0},    {2, 20, 1},   {3, 20, 1}, {4, 30, 1}, {5, 30, 1},  {8, 80, 30},
                          {9, 80, 30},  {10, 80, 30}, {11, 2, 1}, {19, 2, 1}, {24, 5, 0},  {29, 64, 3},
                          {30, 32, 24}, {31, 0, 0},   {34, 0, 0}, {36, 2, 1}, {37, 60, 0}, {38, 60, 0}};
    for (const auto& d : defaults) {
        auto w = p.Make(d.kind);
        ASSERT_NE(w, nullptr) << d.kind;
        EXPECT_EQ(w->GetParam(0), d.p0) << d.kind;
        EXPECT_EQ(w->GetParam(1), d.p1) << d.kind;
    }
    // Mask kinds clamp, curtains keep at least 1, the crack's tiles are at least 16.
    auto blind = p.Make(2);
    blind->SetParam(0, -4);
    blind->SetParam(1, 0);
    EXPECT_EQ(blind->GetParam(0), 2);
    EXPECT_EQ(blind->GetParam(1), 1);
    auto curtain = p.Make(4);
    curtain->SetParam(0, 0);
    EXPECT_EQ(curtain->GetParam(0), 1);
    auto crack = p.Make(29);
    crack->SetParam(0, 8);
    crack->SetParam(1, -3);
    EXPECT_EQ(crack->GetParam(0), 16);
    EXPECT_EQ(crack->GetParam(1), 0);
}

// Every kind at every depth: steps through the whole time without fault, changes the whole target,
// and reports the end (drawing nothing) once the time is up.
TEST(Wipe, EveryKindRunsToItsEndAtEveryDepth) {
    for (int32_t bits : {15, 16, 32}) {
        for (int32_t kind = 1; kind <= 38; ++kind) {
            TPictures p(37, 23, bits, 0x1234, 0x7BCD);
            auto w = p.Make(kind);
            ASSERT_NE(w, nullptr) << kind;
            w->SetReverse(kind % 2 == 0);
            w->Duration = 100;
            w->Prepare();
            for (int32_t t : {0, 1, 33, 50, 67, 99}) {
                EXPECT_FALSE(StepAt(*w, t, 100)) << kind;
                EXPECT_EQ(w->ChangedRect(), (TRect{0, 0, 37, 23})) << kind;
            }
            const std::vector<uint8_t> before = test::Pixels(*p.Target);
            EXPECT_TRUE(StepAt(*w, 100, 100)) << kind;
            EXPECT_EQ(test::Pixels(*p.Target), before) << kind;
        }
    }
}

TEST(Wipe, FadeBlendsTheArrivingPictureAtItsOffset) {
    TPictures p(4, 1, 32, 0x000000, 0xFF8040);
    auto w = p.Make(1);
    w->SetParam(0, 10);
    w->Prepare();
    // alpha 50 x 256 / 100 = 128; offset round(0.49 x 10) = 5: outside a 4-pixel target.
    StepAt(*w, 50, 100);
    EXPECT_EQ(p.Target->GetPixel(0, 0), 0u);
    w->SetParam(0, 2); // round(0.49 x 2) = 1
    StepAt(*w, 50, 100);
    EXPECT_EQ(p.Target->GetPixel(0, 0), 0u);
    EXPECT_EQ(p.Target->GetPixel(1, 0), 0x7F4020u); // (128 x c + 127 x 0) >> 8
}

TEST(Wipe, ScrollPushesTheLeavingPictureOut) {
    TPictures p(4, 2, 16, 0, 0);
    for (int32_t x = 0; x < 4; ++x) {
        p.Old->SetPixel(x, 0, 10 + x);
        p.New->SetPixel(x, 0, 20 + x);
    }
    auto w = p.Make(6);
    w->Prepare();
    StepAt(*w, 50, 100); // a = 2
    EXPECT_EQ(p.Target->GetPixel(0, 0), 12u);
    EXPECT_EQ(p.Target->GetPixel(1, 0), 13u);
    EXPECT_EQ(p.Target->GetPixel(2, 0), 20u);
    EXPECT_EQ(p.Target->GetPixel(3, 0), 21u);
    w->SetReverse(true);
    StepAt(*w, 25, 100); // a = 1: new at -3, old at +1
    EXPECT_EQ(p.Target->GetPixel(0, 0), 23u);
    EXPECT_EQ(p.Target->GetPixel(1, 0), 10u);
}

TEST(Wipe, WhiteBlackAndFlashRamps) {
    struct {
        int32_t kind, bits, t, T;
        uint32_t old, arriving, expect;
    } const cases[] = {
        {12, 32, 100, 511, 0x102030, 0, 0x748494}, // a = 100: old + grey(100)
        {12, 32, 300, 511, 0, 0x102030, 0xE3F3FF}, // a = 300: new + grey(211), blue saturates
        {13, 32, 100, 511, 0x808080, 0, 0x1C1C1C}, // old - grey(100)
        {12, 16, 100, 511, 0, 0, (12u << 11) | (25u << 5) | 12u},
        {12, 15, 100, 511, 0, 0, (12u << 10) | (12u << 5) | 12u},
        {14, 32, 0, 100, 0, 0x000000, 0xFFFFFF},  // flash: new + grey(255)
        {14, 32, 50, 100, 0, 0x000000, 0x808080}, // b = 127: grey(128)
    };
    for (const auto& c : cases) {
        TPictures p(3, 2, c.bits, c.old, c.arriving);
        auto w = p.Make(c.kind);
        w->Prepare();
        StepAt(*w, c.t, c.T);
        EXPECT_EQ(p.Target->GetPixel(2, 1), c.expect) << c.kind << " " << c.bits << " t " << c.t;
    }
}

// The mask kinds: 0 keeps the leaving pixel, 255 takes the arriving one, between them the mix.
TEST(Wipe, BlindsOpenSlatByColumn) {
    TPictures p(8, 3, 32, 0x000000, 0xFFFFFF);
    auto w = p.Make(2);
    w->SetParam(0, 4);
    w->SetParam(1, 1);
    w->Prepare();
    StepAt(*w, 50, 100); // b = (1 + 8 - 2) x 50 / 100 = 3; edges 0, 2, 4, 6
    const uint32_t hard[4] = {0xFFFFFF, 0xFFFFFF, 0, 0};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(p.Target->GetPixel(x, y), hard[x % 4]) << x;
    // Soft: P1 = 40, b = 23; column 0: 23 x 255 / 40 = 146, mixed (146 x 255) >> 8 = 145.
    w->SetParam(1, 40);
    w->Prepare();
    StepAt(*w, 50, 100);
    EXPECT_EQ(p.Target->GetPixel(0, 0), 0x919191u);
    EXPECT_EQ(p.Target->GetPixel(1, 2), 0x848484u); // (21 x 255 / 40 = 133) -> 132
    // Reverse: edges 6, 4, 2, 0.
    auto r = p.Make(2);
    r->SetParam(0, 4);
    r->SetReverse(true);
    r->Prepare();
    StepAt(*r, 50, 100);
    EXPECT_EQ(p.Target->GetPixel(0, 0), 0u);
    EXPECT_EQ(p.Target->GetPixel(3, 0), 0xFFFFFFu);
    // Vertical slats follow the rows.
    auto v = p.Make(3);
    v->SetParam(0, 2);
    v->Prepare();
    StepAt(*v, 0, 100); // b = 0: row 0 (edge 0) is at level 0
    EXPECT_EQ(p.Target->GetPixel(0, 0), 0u);
    StepAt(*v, 99, 100); // b = (1 + 4 - 2) x 99 / 100 = 2: row 0 open, row 1 (edge 2) at level 0
    EXPECT_EQ(p.Target->GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(p.Target->GetPixel(0, 1), 0u);
    EXPECT_EQ(p.Target->GetPixel(0, 2), 0xFFFFFFu); // the two-row mask repeats downwards
}

TEST(Wipe, AMaskKindDrawsOnlyWhenItsPhaseChanges) {
    TPictures p(8, 2, 32, 0x000000, 0xFFFFFF);
    auto w = p.Make(2);
    w->SetParam(0, 4);
    w->Prepare();
    StepAt(*w, 0, 100); // the first step always draws
    EXPECT_EQ(p.Target->GetPixel(0, 0), 0u);
    p.Target->SetPixel(5, 1, 0xABCDEF);
    StepAt(*w, 10, 100); // b = 7 x 10 / 100 = 0: the same phase, the target keeps its pixels
    EXPECT_EQ(p.Target->GetPixel(5, 1), 0xABCDEFu);
    StepAt(*w, 15, 100); // b = 1: a new phase
    EXPECT_EQ(p.Target->GetPixel(5, 1), 0u);
}

TEST(Wipe, CurtainsGridsAndBlocks) {
    // Curtain H, strip 2 over 6 columns: b = ((3 + 2 - 2) x 16 + 1) x t / T; edges (i div 2 + i mod 2) x 16.
    {
        TPictures p(6, 1, 32, 0, 0xFFFFFF);
        auto w = p.Make(4);
        w->SetParam(0, 2);
        w->Prepare();
        StepAt(*w, 50, 98); // b = 49 x 50 / 98 = 25: edges 0 16 16 32 32 48
        const uint32_t expect[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(p.Target->GetPixel(x, 0), expect[x]) << x;
    }
    // Grid H, cells of 4 over 8 x 4, P1 = 8: D = 2 x 4 = 8, e = (8 + 8 - 4) x t / T; column 1 starts at 4.
    {
        TPictures p(8, 4, 32, 0, 0xFFFFFF);
        auto w = p.Make(9);
        w->SetParam(0, 4);
        w->SetParam(1, 8);
        w->Prepare();
        StepAt(*w, 50,
               100); // e = 6: cell 0 h 0 -> s = min(4, 4 x 6 / 8) = 3, level 191; cell 1 h 4 -> s 1, level 63
        EXPECT_EQ(p.Target->GetPixel(0, 0), 0xBEBEBEu); // (191 x 255) >> 8, square at offset 0
        EXPECT_EQ(p.Target->GetPixel(2, 2), 0xBEBEBEu);
        EXPECT_EQ(p.Target->GetPixel(3, 0), 0u);
        EXPECT_EQ(p.Target->GetPixel(5, 1), 0x3E3E3Eu); // offset (4 - 1) div 2 = 1
        EXPECT_EQ(p.Target->GetPixel(6, 1), 0u);
    }
    // Block coil: 3 x 3 blocks of 10, the spiral ends in the middle.
    {
        TPictures p(30, 30, 32, 0, 0xFFFFFF);
        auto w = p.Make(37);
        w->SetParam(0, 10);
        w->Prepare();
        StepAt(*w, 7 * 100 / 8,
               100); // k = 8 x 87 / 100 = 6: blocks (0,0) (1,0) (2,0) (2,1) (2,2) (1,2) (0,2)
        EXPECT_EQ(p.Target->GetPixel(5, 25), 0xFFFFFFu); // (0, 2)
        EXPECT_EQ(p.Target->GetPixel(5, 15), 0u);        // (0, 1): the eighth
        EXPECT_EQ(p.Target->GetPixel(15, 15), 0u);       // the middle: the last
        w->SetReverse(true);
        w->Prepare();
        StepAt(*w, 7 * 100 / 8, 100); // k = 8 x 13 / 100 = 1: blocks 1..8, from the end of the list
        EXPECT_EQ(p.Target->GetPixel(5, 5), 0u);
        EXPECT_EQ(p.Target->GetPixel(15, 5), 0xFFFFFFu);
    }
}

// Kind 38's order (and kind 29's) is the documented shuffle over the system generator.
TEST(Wipe, RandomBlocksFollowTheDocumentedShuffle) {
    auto next = [](uint32_t& s, int32_t range) {
        s = s * 134775813u + 1u;
        return static_cast<int32_t>((static_cast<uint64_t>(s) * static_cast<uint32_t>(range)) >> 32);
    };
    uint32_t state = 777;
    std::vector<int32_t> order(8);
    for (int32_t i = 0; i < 8; ++i) order[static_cast<size_t>(i)] = i;
    for (int32_t i = 7; i >= 1; --i)
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(next(state, i + 1))]);

    RandSeed = 777;
    TPictures p(40, 20, 32, 0, 0xFFFFFF);
    auto w = p.Make(38);
    w->SetParam(0, 10);
    w->Prepare();
    for (int32_t k = 0; k < 7; ++k) {               // k = 7 would need t = T
        StepAt(*w, k * 100 / 7 + (k ? 1 : 0), 100); // k = 7 x t / 100
        for (int32_t b = 0; b < 8; ++b) {
            const auto pos = std::find(order.begin(), order.end(), b) - order.begin();
            const uint32_t expect = pos <= k ? 0xFFFFFFu : 0u;
            EXPECT_EQ(p.Target->GetPixel((b % 4) * 10 + 5, (b / 4) * 10 + 5), expect)
                << "k " << k << " block " << b;
        }
    }
}

TEST(Wipe, DitherTakesTheScrambledOrderOfItsTile) {
    TTpRandom r(12341);
    r.InitPermutation(4096);
    const int32_t first = r.DrawIndex(), second = r.DrawIndex();
    TPictures p(70, 66, 32, 0, 0xFFFFFF);
    auto w = p.Make(11);
    w->Prepare();
    StepAt(*w, 1, 4096); // n = 1
    int32_t lit = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) lit += p.Target->GetPixel(x, y) != 0;
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(p.Target->GetPixel(first % 64, first / 64), 0xFFFFFFu);
    EXPECT_EQ(p.Target->GetPixel(first % 64 + 64 < 70 ? first % 64 + 64 : first % 64, first / 64), 0xFFFFFFu);
    StepAt(*w, 2, 4096);
    EXPECT_EQ(p.Target->GetPixel(second % 64, second / 64), 0xFFFFFFu);
    StepAt(*w, 2048, 4096); // half of the tile
    lit = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) lit += p.Target->GetPixel(x, y) != 0;
    EXPECT_EQ(lit, 2048);
}

TEST(Wipe, CircleClockhandAndFans) {
    // Circle on 8 x 8: R = hypot(4, 4), c = round(R / 2) = 3 at half time; pixel centres from (4, 4).
    {
        TPictures p(8, 8, 32, 0, 0xFFFFFF);
        auto w = p.Make(36);
        w->Prepare();
        StepAt(*w, 50, 100);
        EXPECT_EQ(p.Target->GetPixel(4, 4), 0xFFFFFFu);
        EXPECT_EQ(p.Target->GetPixel(1, 4), 0xFFFFFFu); // 2.5^2 + 0.5^2 = 6.5 <= 9
        EXPECT_EQ(p.Target->GetPixel(0, 4), 0u);        // 12.5 > 9
        EXPECT_EQ(p.Target->GetPixel(0, 0), 0u);
        auto r = p.Make(36);
        r->SetReverse(true);
        r->Prepare();
        StepAt(*r, 50, 100); // the leaving picture inside the disc
        EXPECT_EQ(p.Target->GetPixel(4, 4), 0u);
        EXPECT_EQ(p.Target->GetPixel(0, 0), 0xFFFFFFu);
    }
    // Clock hand from 12 o'clock, a quarter turn: the top-right quarter has changed.
    {
        TPictures p(4, 4, 32, 0, 0xFFFFFF);
        auto w = p.Make(31);
        w->Prepare();
        StepAt(*w, 25, 100);
        EXPECT_EQ(p.Target->GetPixel(3, 0), 0xFFFFFFu);
        EXPECT_EQ(p.Target->GetPixel(0, 0), 0u);
        EXPECT_EQ(p.Target->GetPixel(3, 3), 0u);
        auto r = p.Make(31);
        r->SetReverse(true); // counter-clockwise: the top-left quarter
        r->Prepare();
        StepAt(*r, 25, 100);
        EXPECT_EQ(p.Target->GetPixel(0, 0), 0xFFFFFFu);
        EXPECT_EQ(p.Target->GetPixel(3, 0), 0u);
    }
    // Fan around 90 degrees (3 o'clock): at half time the half-width is pi / 2.
    {
        TPictures p(4, 4, 32, 0, 0xFFFFFF);
        auto w = p.Make(34);
        w->SetParam(0, 90);
        w->Prepare();
        StepAt(*w, 50, 100);
        EXPECT_EQ(p.Target->GetPixel(3, 1), 0xFFFFFFu);
        EXPECT_EQ(p.Target->GetPixel(0, 1), 0u);
        StepAt(*w, 99, 100);
        EXPECT_EQ(p.Target->GetPixel(0, 1), 0xFFFFFFu);
    }
}

TEST(Wipe, SpotRingFromTheCentre) {
    // 4 x 4: d(2, 2) = 0, d(0, 0) = round(hypot(2, 2)) = 3; span = 3 + 512.
    TPictures p(4, 4, 32, 0x101010, 0x202020);
    auto w = p.Make(18);
    w->SetReverse(false);
    w->Prepare();
    StepAt(*w, 100, 515);                           // b = 100
    EXPECT_EQ(p.Target->GetPixel(2, 2), 0x747474u); // old + grey(100)
    EXPECT_EQ(p.Target->GetPixel(0, 0), 0x717171u); // old + grey(97)
    StepAt(*w, 300, 515);                           // b = 300: new + grey(511 - 300)
    EXPECT_EQ(p.Target->GetPixel(2, 2), 0xF3F3F3u);
    StepAt(*w, 514, 515); // b = 514: level 511 at the centre: new as it is
    EXPECT_EQ(p.Target->GetPixel(2, 2), 0x202020u);
    w->SetReverse(true); // d' = 3 - d
    StepAt(*w, 1, 515);  // b = 1
    EXPECT_EQ(p.Target->GetPixel(0, 0), 0x111111u);
    EXPECT_EQ(p.Target->GetPixel(2, 2), 0x101010u);
}

// Rule images come through the rule source: a PNG here; a missing or damaged one is all white.
class TRules : public TWipeRuleSource {
public:
    std::vector<uint8_t> Bytes;
    bool ReadRule(const std::string& name, TMemoryStream& data, int32_t& key) override {
        key = 0;
        if (name != "rule.png" && name != "bad.png") return false;
        data.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        if (name == "bad.png") data.SetSize(20);
        return true;
    }
};

TEST(Wipe, RuleImagesMissingAndDamaged) {
    TRules rules;
    // A 2 x 1 rule: white then black (grey 253 and 0).
    const uint32_t px[2] = {0xFFFFFF, 0x000000};
    rules.Bytes = EncodePng24(px, 8, 32, 2, 1);
    SetWipeRuleSource(&rules);
    const std::vector<int16_t> v = ReadWipeRule("rule.png", false, 3, 2);
    EXPECT_EQ(v, (std::vector<int16_t>{-2, -255, -2, -2, -255, -2}));
    EXPECT_EQ(ReadWipeRule("rule.png", true, 2, 1), (std::vector<int16_t>{-255, -2}));
    EXPECT_EQ(ReadWipeRule("none.png", false, 2, 1), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(ReadWipeRule("bad.png", false, 2, 1), (std::vector<int16_t>{0, 0}));

    for (const char* name : {"rule.png", "none.png", "bad.png"}) {
        TPictures p(4, 1, 32, 0, 0xFFFFFF);
        auto w = p.Make(19);
        w->SetMaskName(name);
        w->Prepare();
        // p = t x 512 / T + 255; mask = clamp(p + v - 256, 0, 255)
        StepAt(*w, 100, 512); // p = 355
        const bool rule = std::string(name) == "rule.png";
        EXPECT_EQ(p.Target->GetPixel(0, 0), rule ? 0x606060u : 0x626262u) << name; // mask 97 or 99, mixed
        EXPECT_EQ(p.Target->GetPixel(1, 0), rule ? 0u : 0x626262u) << name;
        StepAt(*w, 256, 512); // without a rule every pixel has changed by half time
        EXPECT_EQ(p.Target->GetPixel(1, 0), rule ? 0u : 0xFFFFFFu) << name;
    }
    // Shadow white: level = clamp(p + v - 256, 0, 511), p = t x 768 / T + 255.
    TPictures p(2, 1, 32, 0x000000, 0x404040);
    auto w = p.Make(20);
    w->SetMaskName("rule.png");
    w->Prepare();
    StepAt(*w, 200, 768); // p = 455: levels 197 and -56 -> 0
    EXPECT_EQ(p.Target->GetPixel(0, 0), 0xC5C5C5u);
    EXPECT_EQ(p.Target->GetPixel(1, 0), 0u);
    StepAt(*w, 700, 768); // p = 955: levels 511 and 444: new + 0, new + grey(67)
    EXPECT_EQ(p.Target->GetPixel(0, 0), 0x404040u);
    EXPECT_EQ(p.Target->GetPixel(1, 0), 0x838383u);
    SetWipeRuleSource(nullptr);
}

// The blur of kinds 25 and 26: a box of radius min(w, h) / 20, rows then columns, truncated means.
TEST(Wipe, BlurIsTheDocumentedBox) {
    TPictures p(40, 20, 32, 0, 0);
    p.Old->SetPixel(10, 10, 0xFFFFFF);
    auto w = p.Make(25);
    w->Prepare();
    StepAt(*w, 256, 639); // p = 256: the blurred old picture plus grey(0)
    for (int32_t y = 8; y <= 12; ++y)
        for (int32_t x = 8; x <= 12; ++x) {
            const bool in = std::abs(x - 10) <= 1 && std::abs(y - 10) <= 1;
            EXPECT_EQ(p.Target->GetPixel(x, y), in ? 0x1C1C1Cu : 0u) << x << "," << y; // 255 / 3 / 3 = 28
        }
}

// Twist: phi = t x (3 pi / 2) / T; row y turns at e = phi - (y / height) x pi / 2; a card row of
// width round(cos(e) x width), centred, reads source column (i - x0) x width / w.
TEST(Wipe, TwistSqueezesEachRowAsACard) {
    TPictures p(8, 2, 16, 0, 0);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            p.Old->SetPixel(x, y, 100 + 10 * y + x);
            p.New->SetPixel(x, y, 200 + 10 * y + x);
        }
    auto w = p.Make(27);
    w->Prepare();
    StepAt(*w, 200, 900); // row 0: e = pi / 3, width 4 at 2; row 1: e = pi / 12, width 8
    const uint32_t row0[8] = {0, 0, 100, 102, 104, 106, 0, 0};
    for (int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(p.Target->GetPixel(x, 0), row0[x]) << x;
        EXPECT_EQ(p.Target->GetPixel(x, 1), 110u + x) << x;
    }
    auto v = p.Make(28); // columns: the same on the transposed picture
    v->Prepare();
    StepAt(*v, 600, 900); // phi = pi: column 0 done (the new picture), column 4: e = 3 pi / 4, width -6
    EXPECT_EQ(p.Target->GetPixel(0, 0), 200u);
    EXPECT_EQ(p.Target->GetPixel(0, 1), 210u);
    // round(cos(3 pi / 4) x 2) = -1: the arriving column squeezed to one pixel at (2 - 1) div 2 = 0.
    EXPECT_EQ(p.Target->GetPixel(4, 0), 204u);
    EXPECT_EQ(p.Target->GetPixel(4, 1), 0u);
}

// Ripple on 48 x 48: L = 16, profile (i mod 4) x 5 / 4, reach round(hypot(24, 24)) = 34, f = t x 50 / T.
// Distances and directions are those of the pixel centres of one quarter, mirrored.
TEST(Wipe, RippleSamplesTheArrivingPictureBehindItsFront) {
    TPictures p(48, 48, 16, 0, 0);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            p.Old->SetPixel(x, y, 9000 + x + 100 * y);
            p.New->SetPixel(x, y, x + 100 * y);
        }
    auto w = p.Make(24);
    w->Prepare();
    StepAt(*w, 20, 50);                                  // f = 20
    EXPECT_EQ(p.Target->GetPixel(24, 24), 2424u);        // d 1: j = -4, passed
    EXPECT_EQ(p.Target->GetPixel(47, 24), 9000u + 2447); // d 24: j = 19, not reached
    // d 7: j = 2, profile 2: 2 x round(6.5 / hypot(6.5, 0.5) x 65536) >> 16 = 1 across, 0 down.
    EXPECT_EQ(p.Target->GetPixel(30, 24), 2431u);
    EXPECT_EQ(p.Target->GetPixel(17, 24), 2416u); // the mirrored quarter
}

TEST(Wipe, CrackKeepsTheLeavingTilesUntilTheirTurn) {
    RandSeed = 5;
    TPictures p(32, 32, 32, 0x111111, 0x222222);
    auto w = p.Make(29);
    w->SetParam(0, 8); // tiles of 16
    w->Prepare();
    StepAt(*w, 0, 1000); // b = 0: the first tile starts, unmoved; every tile still shows the old picture
    for (int32_t y = 0; y < 32; y += 5)
        for (int32_t x = 0; x < 32; x += 5) EXPECT_EQ(p.Target->GetPixel(x, y), 0x111111u);
    StepAt(*w, 999, 1000); // near the end every tile has fallen away
    EXPECT_EQ(p.Target->GetPixel(16, 16), 0x222222u);
}

// ---- packed rows against the reference rows ----------------------------------------------------------

TEST(WipeSimd, PackedTransitionRowsGiveTheReferenceBits) {
    const TSimdLevel best = BestSimdLevel();
    if (best == slReference) GTEST_SKIP();
    std::mt19937 rng(2024);
    for (int32_t bits : {15, 16, 32}) {
        for (int iter = 0; iter < 400; ++iter) {
            const int n = 1 + static_cast<int>(rng() % 150);
            const int bpp = bits == 32 ? 4 : 2;
            std::vector<uint8_t> o(static_cast<size_t>(n * bpp)), nw(o.size()), m(static_cast<size_t>(n));
            std::vector<uint16_t> t(static_cast<size_t>(n));
            for (auto& b : o) b = static_cast<uint8_t>(rng());
            for (auto& b : nw) b = static_cast<uint8_t>(rng());
            for (auto& b : m) {
                const uint32_t r = rng() % 5;
                b = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(rng());
            }
            // Runs of zero mask bytes reach the skipping path.
            if (rng() & 1) std::fill(m.begin(), m.begin() + std::min<size_t>(m.size(), 40), 0);
            for (auto& v : t) v = static_cast<uint16_t>(rng() % 1100);
            const int32_t cs[] = {-5,  0,    255,   256,   511,
                                  700, 1022, 65535, 70000, static_cast<int32_t>(rng() % 1400)};
            const int32_t c = cs[rng() % 10];
            const bool sub = rng() & 1;
            const TRowKernels* ref = RowKernelsAt(slReference, bits);
            std::vector<uint8_t> e1(o.size()), e2(o.size()), e3(o.size());
            ref->WipeMix(e1.data(), o.data(), nw.data(), m.data(), n);
            ref->WipeSelect(e2.data(), o.data(), nw.data(), m.data(), n);
            ref->WipeShade(e3.data(), o.data(), nw.data(), t.data(), c, n, sub);
            for (int l = slSSE2; l <= best; ++l) {
                const TRowKernels* k = RowKernelsAt(static_cast<TSimdLevel>(l), bits);
                std::vector<uint8_t> d(o.size());
                k->WipeMix(d.data(), o.data(), nw.data(), m.data(), n);
                ASSERT_EQ(d, e1) << "mix, level " << l << ", bits " << bits << ", n " << n;
                k->WipeSelect(d.data(), o.data(), nw.data(), m.data(), n);
                ASSERT_EQ(d, e2) << "select, level " << l << ", bits " << bits;
                k->WipeShade(d.data(), o.data(), nw.data(), t.data(), c, n, sub);
                ASSERT_EQ(d, e3) << "shade, level " << l << ", bits " << bits << ", c " << c << ", sub "
                                 << sub;
            }
        }
    }
}

// The reference grey of the rows is the shared grey table's value.
TEST(WipeSimd, RowGreyIsTheNativeGrey) {
    for (uint32_t v = 0; v < 256; ++v) {
        EXPECT_EQ(pxref::GreyOf<pxref::F15>(v), RGBToNative(15, v, v, v));
        EXPECT_EQ(pxref::GreyOf<pxref::F16>(v), RGBToNative(16, v, v, v));
        EXPECT_EQ(pxref::GreyOf<pxref::F32>(v), RGBToNative(32, v, v, v));
    }
}

} // namespace
} // namespace vobe

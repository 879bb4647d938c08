// The surface kinds: clips, formats, colour conversion, assignment, the wave proxy and the colour tables.
#include <gtest/gtest.h>

#include "graphics/color_tables.h"
#include "graphics_test_util.h"

namespace vobe {
namespace {

using test::MakeSurface;

// A new TDIBX starts as a 1 x 1 surface at 15 bits with TransparentColor -1. Pitch is the row
// length in bytes, so 10 pixels at 4 bytes each give 40.
TEST(Surface, NewSurfaceAndClear) {
    TDIBX s;
    EXPECT_EQ(s.Width(), 1);
    EXPECT_EQ(s.Height(), 1);
    EXPECT_EQ(s.BitCount(), 15);
    EXPECT_EQ(s.TransparentColor, -1);
    s.SetSize(10, 4, 32);
    EXPECT_EQ(s.Pitch(), 40);
    EXPECT_EQ(s.BytesPerPixel(), 4);
    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
    // After Clear the surface reports IsEmpty, yet the bitmap behind it still answers with a width
    // of 8. The FillRect below must leave that bitmap's first pixel at 0.
    EXPECT_EQ(s.DIB()->Width(), 8);
    s.FillRect(TRect{0, 0, 8, 8}, 5); // nothing to draw into, nothing touched
    EXPECT_EQ(s.DIB()->GetPixel(0, 0), 0u);
}

TEST(Surface, FillKeepsToTheClip) {
    auto s = MakeSurface(4, 4, 32);
    // The clip runs from (1,1) up to but not including (3,3), so (0,0) lies outside it and (2,2)
    // inside.
    s->AddClip(TRect{1, 1, 3, 3});
    s->Fill(0x123456);
    EXPECT_EQ(s->GetPixel(0, 0), 0u);
    EXPECT_EQ(s->GetPixel(2, 2), 0x123456u);
    // After ResetClip the whole surface is writable again, so the second Fill reaches (0,0).
    s->ResetClip();
    s->Fill(7);
    EXPECT_EQ(s->GetPixel(0, 0), 7u);
}

TEST(Surface, ClipsCollapseIntoTheirBoundingBox) {
    auto s = MakeSurface(100, 50, 16);
    // With no clip set, GetClipRect reports the whole surface.
    EXPECT_EQ(s->GetClipRect(), (TRect{0, 0, 100, 50}));
    // A rectangle wholly outside the surface adds nothing. The raw ClipRect keeps Right 0, the
    // state in which GetClipRect reports the whole surface.
    s->AddClip(TRect{-10, -10, -1, 5}); // outside: unchanged
    EXPECT_EQ(s->ClipRect.Right, 0);
    // The rectangle is cut to the surface first: 120 becomes 100 and 70 becomes 50.
    s->AddClip(TRect{90, 40, 120, 70});
    EXPECT_EQ(s->GetClipRect(), (TRect{90, 40, 100, 50}));
    // A second clip is not intersected with the first. The result is the bounding box of both,
    // (10,10) to (100,50).
    s->AddClip(TRect{10, 10, 20, 20});
    EXPECT_EQ(s->GetClipRect(), (TRect{10, 10, 100, 50}));
    s->ResetClip();
    EXPECT_EQ(s->GetClipRect(), (TRect{0, 0, 100, 50}));
}

TEST(Surface, FormatsMasksAndShifts) {
    auto s = MakeSurface(4, 4, 16);
    // At 16 bits the layout is 5-6-5, so green takes six bits at shift 5, giving 0x07E0.
    EXPECT_EQ(s->GreenMask(), 0x07E0u);
    // Depth 15 is still stored in 16 bits. It uses 5-5-5, so green narrows to 0x03E0 and red moves
    // down to shift 10.
    s->SetBitCount(15);
    EXPECT_EQ(s->BitCount(), 15);
    EXPECT_EQ(s->StorageBitCount(), 16);
    EXPECT_EQ(s->GreenMask(), 0x03E0u);
    EXPECT_EQ(s->RedShift(), 10);
    EXPECT_EQ(s->GreenShift(), 5);
    // At 32 bits each channel is a whole byte: red is 0xFF0000 at shift 16 and blue sits at shift
    // 0.
    s->SetBitCount(32);
    EXPECT_EQ(s->RedMask(), 0xFF0000u);
    EXPECT_EQ(s->RedShift(), 16);
    EXPECT_EQ(s->BlueShift(), 0);
}

TEST(Surface, ColorToPixelOnEveryKind) {
    // The input is a Windows colour with blue in the high byte. At 32 bits ColorToPixel swaps it
    // to 0x4080FF.
    const int32_t colour = 0x00FF8040; // blue FF, green 80, red 40
    // Worked 16-bit case: red 0x40 >> 3 = 8 shifted by 11 gives 0x4000, green 0x80 >> 2 = 32
    // shifted by 5 gives 0x400, and blue 0xFF >> 3 = 31. That totals 0x441F. At 15 bits green
    // loses three bits and red shifts by 10, giving 0x221F. At 8 bits the value passes through
    // unchanged.
    struct {
        int32_t bits;
        int32_t expect;
    } cases[] = {{32, 0x4080FF},
                 {16, (0x40 >> 3) << 11 | (0x80 >> 2) << 5 | 0xFF >> 3},
                 {15, (0x40 >> 3) << 10 | (0x80 >> 3) << 5 | 0xFF >> 3},
                 {8, colour}};
    for (auto c : cases) {
        auto s = MakeSurface(1, 1, c.bits);
        EXPECT_EQ(s->ColorToPixel(colour), c.expect) << c.bits;
        // -1 means no colour and comes back as -1 on every depth, on the base class, and on the
        // wave.
        EXPECT_EQ(s->ColorToPixel(-1), -1);
    }
    TCustomDIBX base;
    EXPECT_EQ(base.ColorToPixel(-1), -1);
    auto target = MakeSurface(4, 4, 16);
    TDIBXWave wave(target.get());
    EXPECT_EQ(wave.ColorToPixel(-1), -1);
    // A wave converts colours exactly as its target does and reports the target's bit count.
    EXPECT_EQ(wave.ColorToPixel(colour), target->ColorToPixel(colour));
    EXPECT_EQ(wave.BitCount(), 16);
}

TEST(Surface, AssignMovesMemoryOrDraws) {
    auto a = MakeSurface(3, 2, 32), b = MakeSurface(3, 2, 32);
    a->SetPixel(2, 1, 0xFF123456);
    // The surfaces have equal size and depth, so the pixel arrives with its top byte intact.
    b->Assign(a.get());
    EXPECT_EQ(b->GetPixel(2, 1), 0xFF123456u);
    auto big = MakeSurface(5, 5, 32);
    // The sizes differ, so the source is drawn at the origin and its pixel keeps its coordinates.
    big->Assign(a.get()); // different size: drawn at (0, 0)
    EXPECT_EQ(big->GetPixel(2, 1), 0xFF123456u);
    TDIBXWave wave(a.get());
    // The wave is sized 3 x 2 to match c.
    wave.SetSize(3, 2, 0);
    auto c = MakeSurface(3, 2, 32);
    c->Assign(&wave); // a wave holds no pixels: drawing it leaves the destination alone
    EXPECT_EQ(c->GetPixel(2, 1), 0u);
}

TEST(Surface, OperationsIgnoreMissingSources) {
    auto d = MakeSurface(4, 4, 32);
    d->Draw(0, 0, false, false, false, TRect{0, 0, 4, 4}, nullptr);
    d->DrawMask(0, 0, nullptr, false, false, TRect{0, 0, 4, 4}, nullptr);
    d->TileDraw(TRect{0, 0, 4, 4}, 0, 0, 0, false, TRect{0, 0, 0, 0}, nullptr, 0);
    d->DrawPalette8Add(0, 0, nullptr, 100, false, false, 0, TRect{0, 0, 4, 4}, nullptr);
    EXPECT_EQ(d->GetPixel(0, 0), 0u);
}

// A target that counts the calls it receives.
class TCounting : public TDIBX {
public:
    // draws counts only plain draw operations reaching the target, and xs keeps each one's x so
    // the row shifts can be inspected.
    int draws = 0;
    std::vector<int32_t> xs;
    void DrawAt(const TDrawArgs& a) override {
        if (a.Op == dkDraw) {
            ++draws;
            xs.push_back(a.X);
        }
        // The call still forwards to the base, so pixels land on the target as well as being
        // counted.
        TDIBX::DrawAt(a);
    }
};

TEST(Wave, EqualOffsetsForwardOnceAndRowsAreDisplaced) {
    TCounting target;
    target.SetSize(12, 6, 32);
    auto src = MakeSurface(4, 4, 32);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) src->SetPixel(x, y, 1 + y);
    TDIBXWave wave(&target);
    // The wave covers target rows OriginY to OriginY + 3. Draw coordinates are target coordinates:
    // source row r drawn at y 1 lands on target row 1 + r.
    wave.OriginX = 2;
    wave.OriginY = 1;
    wave.SetSize(6, 4, 0);
    wave.Draw(3, 1, false, false, false, TRect{0, 0, 4, 4}, src.get());
    // With no offsets all four rows move together, so the target receives a single draw.
    EXPECT_EQ(target.draws, 1);

    target.draws = 0;
    target.Fill(0);
    // Offsets[k] shifts target row OriginY + k. Rows 1 and 2 share offset 2 and go out as one
    // draw, which makes three draws: offset 0, offset 2 and offset -1.
    wave.Offsets = {0, 2, 2, -1};
    wave.Draw(3, 1, false, false, false, TRect{0, 0, 4, 4}, src.get());
    EXPECT_EQ(target.draws, 3);
    EXPECT_EQ(target.GetPixel(3, 1), 1u);
    // Source row 1 lands on target row 2, whose offset is Offsets[1] = 2, so it starts at 3 + 2 =
    // 5.
    EXPECT_EQ(target.GetPixel(5, 2), 2u); // row 1 moved right by 2
    EXPECT_EQ(target.GetPixel(3, 2), 0u);
    // Source row 3 lands on target row 4, with offset Offsets[3] = -1, so it starts at x 2.
    EXPECT_EQ(target.GetPixel(2, 4), 4u); // row 3 moved left by 1

    // Rows outside the wave surface are not drawn.
    target.Fill(0);
    wave.Offsets = {0, 0, 0, 0};
    // Drawn at y 0, source row 0 falls on target row 0. That row is above the wave's first row,
    // OriginY 1, so only rows 1 to 3 appear.
    wave.Draw(3, 0, false, false, false, TRect{0, 0, 4, 4}, src.get());
    EXPECT_EQ(target.GetPixel(3, 0), 0u);
    EXPECT_EQ(target.GetPixel(3, 1), 2u);
}

TEST(Wave, StretchedOutputIsClippedPerRowAndTheClipRestored) {
    auto target = MakeSurface(10, 3, 32);
    auto src = MakeSurface(1, 1, 32);
    src->Fill(0x202020);
    TDIBXWave wave(target.get());
    wave.SetSize(10, 3, 0);
    // Only row 1 is displaced, by 3 pixels to the right.
    wave.Offsets = {0, 3, 0};
    // The stretch covers x 2 to 5. Adding 0x20 at alpha 255 yields 0x1F per channel in the checks
    // below.
    wave.StretchDrawAdd(TRect{2, 0, 6, 3}, src.get(), 255, false, false, false, TRect{0, 0, 1, 1});
    EXPECT_EQ(target->GetPixel(2, 1), 0u);        // moved right by 3 ...
    // The shifted run would cover 5 to 8. It is cut at the unshifted right edge 6, so only x 5 is
    // written.
    EXPECT_EQ(target->GetPixel(5, 1), 0x1F1F1Fu); // ... and cut at the unshifted right edge
    EXPECT_EQ(target->GetPixel(6, 1), 0u);
    EXPECT_EQ(target->GetPixel(2, 0), 0x1F1F1Fu);
    // The clip set on the target for each row is removed afterwards, leaving Right at 0.
    EXPECT_EQ(target->ClipRect.Right, 0);
}

TEST(Wave, ClipsGoToTheTarget) {
    auto target = MakeSurface(50, 50, 16);
    TDIBXWave wave(target.get());
    wave.OriginX = 10;
    wave.OriginY = 10;
    wave.SetSize(20, 20, 0);
    // The wave spans (10,10) to (30,30) on the target. (0,0)-(15,15) intersected with that span
    // gives (10,10)-(15,15).
    wave.AddClip(TRect{0, 0, 15, 15});
    EXPECT_EQ(wave.ClipRect, (TRect{10, 10, 15, 15}));
    EXPECT_EQ(target->GetClipRect(), (TRect{10, 10, 15, 15}));
    wave.ResetClip();
    // Resetting the wave's clip also clears the target's.
    EXPECT_EQ(target->ClipRect.Right, 0);
}

TEST(ColorTables, GreyAndFire) {
    // Each call rebuilds the 16-bit tables for the depth it is given, as the second call at 15
    // bits shows.
    VobeInitColor(16);
    EXPECT_EQ(Grey16[255], 0xFFFFu);
    // 128 >> 3 = 16 gives red and blue, and 128 >> 2 = 32 gives green.
    EXPECT_EQ(Grey16[128], (16u << 11) | (32u << 5) | 16u);
    EXPECT_EQ(Grey16[7], 0u | (1u << 5)); // 7 >> 2 = 1 in green only
    EXPECT_EQ(Grey32[0x80], 0x808080u);
    const struct {
        int at;
        uint32_t rgb;
    } keys[] = {{0, 0x000000},   {32, 0x662703},  {112, 0xD56107},
                {160, 0xF39D0D}, {192, 0xFFC037}, {255, 0xFFE6AF}};
    // The fire table passes exactly through these key points and interpolates linearly between
    // them.
    for (auto k : keys) EXPECT_EQ(Fire32[k.at], k.rgb) << k.at;
    // Halfway between 0 and 32: 102 x 16 / 32 = 51, 39 x 16 / 32 = 19, 3 x 16 / 32 = 1.
    EXPECT_EQ(Fire32[16], 0x331301u);
    // 0xFFE6AF reduced to 5-6-5: 255 >> 3 = 31 for red, 230 >> 2 = 57 for green, 175 >> 3 = 21 for
    // blue. At 15 bits green also uses >> 3.
    EXPECT_EQ(Fire16[255], (31u << 11) | ((230u >> 2) << 5) | (175u >> 3));
    EXPECT_EQ(DisplayBitCount, 16);
    VobeInitColor(15);
    EXPECT_EQ(Grey16[255], 0x7FFFu);
    EXPECT_EQ(Fire16[255], (31u << 10) | ((230u >> 3) << 5) | (175u >> 3));
    VobeInitColor(24); // a 24-bit display draws in 32 bits
    EXPECT_EQ(DisplayBitCount, 32);
}

} // namespace
} // namespace vobe

namespace vobe {
namespace {

TEST(Surface, StretchToDCConvertsAndScales) {
    // The first pixel is pure red in 5-6-5 and the second pure blue.
    auto s = test::MakeSurface(2, 1, 16);
    s->SetPixel(0, 0, 0xF800); // red
    s->SetPixel(1, 0, 0x001F); // blue
    std::vector<uint8_t> buf(4 * 4 * 2, 0);
    // The buffer holds 2 rows of 4 pixels at 4 bytes each, so each row is 16 bytes.
    TPixelView dc{buf.data(), 16, 4, 2, 32};
    // A 2 x 1 source stretched to 4 x 2 covers each source pixel with a 2 x 2 block. 5-bit
    // channels widen to bytes by a left shift of 3, so 31 becomes 0xF8.
    s->StretchToDC(dc, TRect{0, 0, 4, 2}, TRect{0, 0, 2, 1});
    EXPECT_EQ(ReadPixel(dc, 0, 0), 0xF80000u);
    EXPECT_EQ(ReadPixel(dc, 1, 1), 0xF80000u);
    EXPECT_EQ(ReadPixel(dc, 2, 0), 0x0000F8u);
    EXPECT_EQ(ReadPixel(dc, 3, 1), 0x0000F8u);
    // Same format and scale: the rows are copied as they are.
    std::vector<uint8_t> same(2 * 2, 0);
    // Two 16-bit pixels per row make a 4-byte row, matching the source format.
    TPixelView dc16{same.data(), 4, 2, 1, 16};
    s->StretchToDC(dc16, TRect{0, 0, 2, 1}, TRect{0, 0, 2, 1});
    EXPECT_EQ(ReadPixel(dc16, 0, 0), 0xF800u);
    EXPECT_EQ(ReadPixel(dc16, 1, 0), 0x001Fu);
}

} // namespace
} // namespace vobe

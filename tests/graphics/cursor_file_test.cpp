// Cursor files built byte by byte from the format's rules: the directory, the bitmap with its
// palette, the bottom-up rows and the AND mask; animated cursors (RIFF chunks of cursor files with
// their steps and rates); damaged files.
#include <gtest/gtest.h>

#include <string>

#include "common/bytes.h"
#include "core/error.h"
#include "graphics/cursor_file.h"

namespace vobe {
namespace {

using test::TBytes;

// A cursor file with one picture of w x h, `bits` per pixel, the palette, the colour rows and the
// mask rows (both given top-down, already padded), hot spot (hx, hy).
std::vector<uint8_t> Cursor(int32_t w, int32_t h, uint32_t bits, std::vector<uint32_t> palette,
                            std::vector<std::vector<uint8_t>> rows, std::vector<std::vector<uint8_t>> mask,
                            uint32_t hx, uint32_t hy) {
    TBytes bmp;
    bmp.u32(40).u32(static_cast<uint32_t>(w)).u32(static_cast<uint32_t>(2 * h)).u16(1).u16(bits).u32(0);
    bmp.u32(0).u32(0).u32(0).u32(static_cast<uint32_t>(palette.size())).u32(0);
    for (uint32_t c : palette) bmp.u32(c);
    for (size_t i = rows.size(); i-- > 0;)
        for (uint8_t v : rows[i]) bmp.u8(v);
    for (size_t i = mask.size(); i-- > 0;)
        for (uint8_t v : mask[i]) bmp.u8(v);
    TBytes f;
    f.u16(0).u16(2).u16(1);
    f.u8(static_cast<uint8_t>(w)).u8(static_cast<uint8_t>(h)).u8(0).u8(0);
    f.u16(static_cast<uint16_t>(hx)).u16(static_cast<uint16_t>(hy));
    f.u32(static_cast<uint32_t>(bmp.b.size())).u32(22);
    f.b.insert(f.b.end(), bmp.b.begin(), bmp.b.end());
    return f.b;
}

const std::vector<uint8_t> Pad4 = {0, 0, 0, 0};

TEST(CursorFile, OneBitPictureWithItsMask) {
    // 2 x 2: top row white/black, bottom row black/white; the mask hides the top-right pixel.
    auto f = Cursor(2, 2, 1, {0x000000, 0xFFFFFF}, {{0x80, 0, 0, 0}, {0x40, 0, 0, 0}},
                    {{0x40, 0, 0, 0}, {0x00, 0, 0, 0}}, 1, 0);
    TCursorImage c = DecodeCursor(f.data(), f.size());
    EXPECT_EQ(c.Width, 2);
    EXPECT_EQ(c.Height, 2);
    EXPECT_EQ(c.HotX, 1);
    EXPECT_EQ(c.HotY, 0);
    EXPECT_EQ(c.Pixels, (std::vector<uint32_t>{0xFFFFFFFF, 0x00000000, 0xFF000000, 0xFFFFFFFF}));
}

TEST(CursorFile, ThirtyTwoBitPictures) {
    // With alpha values they are used; without, the mask gives the shape.
    auto withAlpha = Cursor(1, 1, 32, {}, {{0x11, 0x22, 0x33, 0x80}}, {Pad4}, 0, 0);
    EXPECT_EQ(DecodeCursor(withAlpha.data(), withAlpha.size()).Pixels, std::vector<uint32_t>{0x80332211});
    auto noAlpha = Cursor(2, 1, 32, {}, {{1, 2, 3, 0, 4, 5, 6, 0}}, {{0x40, 0, 0, 0}}, 5, 5);
    TCursorImage c = DecodeCursor(noAlpha.data(), noAlpha.size());
    EXPECT_EQ(c.Pixels, (std::vector<uint32_t>{0xFF030201, 0x00060504}));
    EXPECT_EQ(c.HotX, 1); // kept inside the picture
    auto rgb = Cursor(1, 1, 24, {}, {{0x10, 0x20, 0x30, 0}}, {Pad4}, 0, 0);
    EXPECT_EQ(DecodeCursor(rgb.data(), rgb.size()).Pixels, std::vector<uint32_t>{0xFF302010});
    auto pal4 = Cursor(2, 1, 4, std::vector<uint32_t>(16, 0x0000FF), {{0x01, 0, 0, 0}}, {Pad4}, 0, 0);
    EXPECT_EQ(DecodeCursor(pal4.data(), pal4.size()).Pixels, (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF}));
}

TEST(CursorFile, DamagedFilesAreRefused) {
    const auto good =
        Cursor(2, 2, 8, std::vector<uint32_t>(256, 0), {{0, 1, 0, 0}, {1, 0, 0, 0}}, {Pad4, Pad4}, 0, 0);
    ASSERT_NO_THROW(DecodeCursor(good.data(), good.size()));
    struct Case {
        const char* What;
        size_t At;
        uint8_t Value;
    } cases[] = {
        {"reserved word", 0, 1}, {"kind", 2, 3},           {"no picture", 4, 0},
        {"offset", 18, 0xFF},    {"length", 14, 0xFF},     {"header size", 22, 12},
        {"width", 26, 0},        {"odd height", 30, 3},    {"bit count", 36, 7},
        {"compressed", 38, 1},   {"huge width", 27, 0x10}, {"palette beyond", 22, 0xFF},
    };
    for (const Case& c : cases) {
        auto f = good;
        f[c.At] = c.Value;
        EXPECT_THROW(DecodeCursor(f.data(), f.size()), EVobeError) << c.What;
    }
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(DecodeCursor(good.data(), n), EVobeError) << "cut at " << n;
}

// A RIFF chunk: tag, length, data, padded to an even length.
void Chunk(TBytes& out, const char* tag, const std::vector<uint8_t>& data) {
    for (int i = 0; i < 4; ++i) out.u8(static_cast<uint8_t>(tag[i]));
    out.u32(static_cast<uint32_t>(data.size()));
    out.b.insert(out.b.end(), data.begin(), data.end());
    if (data.size() & 1) out.u8(0);
}

std::vector<uint8_t> Words(std::vector<uint32_t> words) {
    TBytes b;
    for (uint32_t w : words) b.u32(w);
    return b.b;
}

// An animated cursor of the given pictures; `rates` and `sequence` become chunks when not empty.
std::vector<uint8_t> Animated(const std::vector<std::vector<uint8_t>>& pictures, uint32_t steps,
                              uint32_t rate, uint32_t flags, const std::vector<uint32_t>& rates,
                              const std::vector<uint32_t>& sequence) {
    TBytes body;
    for (char c : std::string("ACON")) body.u8(static_cast<uint8_t>(c));
    Chunk(body, "anih", Words({36, static_cast<uint32_t>(pictures.size()), steps, 0, 0, 0, 0, rate, flags}));
    if (!rates.empty()) Chunk(body, "rate", Words(rates));
    if (!sequence.empty()) Chunk(body, "seq ", Words(sequence));
    TBytes list;
    for (char c : std::string("fram")) list.u8(static_cast<uint8_t>(c));
    for (const auto& p : pictures) Chunk(list, "icon", p);
    Chunk(body, "LIST", list.b);
    TBytes riff;
    Chunk(riff, "RIFF", body.b);
    return riff.b;
}

TEST(CursorFile, AnimatedCursors) {
    const auto red = Cursor(1, 1, 24, {}, {{0, 0, 0xFF, 0}}, {Pad4}, 0, 0);
    const auto blue = Cursor(1, 1, 24, {}, {{0xFF, 0, 0, 0}}, {Pad4}, 0, 0);
    // With a sequence and rates: the steps name pictures, each with its own rate.
    auto both = Animated({red, blue}, 3, 10, 3, {5, 0, 7}, {1, 0, 1});
    TCursorAnimation a = DecodeCursorFile(both.data(), both.size());
    ASSERT_EQ(a.Frames.size(), 2u);
    EXPECT_EQ(a.Frames[0].Pixels, std::vector<uint32_t>{0xFFFF0000});
    EXPECT_EQ(a.Frames[1].Pixels, std::vector<uint32_t>{0xFF0000FF});
    EXPECT_EQ(a.Sequence, (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(a.Rates, (std::vector<int32_t>{5, 1, 7})); // a zero rate still shows its step
    // Without them: the pictures in order at the header's rate.
    auto plain = Animated({red, blue}, 2, 6, 1, {}, {});
    a = DecodeCursorFile(plain.data(), plain.size());
    EXPECT_EQ(a.Sequence, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(a.Rates, (std::vector<int32_t>{6, 6}));
    // A still cursor is one step; an icon points with its middle.
    a = DecodeCursorFile(red.data(), red.size());
    EXPECT_EQ(a.Sequence, std::vector<int32_t>{0});
    auto icon =
        Cursor(4, 2, 24, {}, {std::vector<uint8_t>(12), std::vector<uint8_t>(12)}, {Pad4, Pad4}, 1, 32);
    icon[2] = 1;
    TCursorImage i = DecodeCursor(icon.data(), icon.size());
    EXPECT_EQ(i.HotX, 2);
    EXPECT_EQ(i.HotY, 1);
}

TEST(CursorFile, DamagedAnimatedCursorsAreRefused) {
    const auto pic = Cursor(1, 1, 24, {}, {{0, 0, 0xFF, 0}}, {Pad4}, 0, 0);
    const auto good = Animated({pic, pic}, 2, 1, 3, {1, 1}, {0, 1});
    ASSERT_NO_THROW(DecodeCursorFile(good.data(), good.size()));
    struct Case {
        const char* What;
        std::vector<uint8_t> File;
    } cases[] = {
        {"no frames", Animated({}, 1, 1, 1, {}, {})},
        {"more frames than stored",
         [&] {
             auto f = good;
             f[24] = 3;
             return f;
         }()},
        {"a step beyond the frames", Animated({pic, pic}, 2, 1, 3, {1, 1}, {0, 2})},
        {"a negative step", Animated({pic}, 1, 1, 3, {1}, {0xFFFFFFFF})},
        {"rates shorter than the steps", Animated({pic}, 3, 1, 3, {1}, {})},
        {"raw pictures", Animated({pic}, 1, 1, 0, {}, {})},
        {"huge step count", Animated({pic}, 0x7FFFFFFF, 1, 1, {}, {})},
        {"not an animation",
         [&] {
             auto f = good;
             f[8] = 'X';
             return f;
         }()},
        {"damaged picture",
         [&] {
             auto f = good;
             f[f.size() - pic.size() + 2] = 9;
             return f;
         }()},
    };
    for (const Case& c : cases)
        EXPECT_THROW(DecodeCursorFile(c.File.data(), c.File.size()), EVobeError) << c.What;
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(DecodeCursorFile(good.data(), n), EVobeError) << "cut at " << n;
}

} // namespace
} // namespace vobe

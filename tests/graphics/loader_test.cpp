// Bitmap and PNG loading, from files built here byte by byte (bitmaps) or with libpng (PNG).
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/image_loader.h"
#include "graphics_test_util.h"
#include "core/error.h"

namespace vobe {
namespace {

// Appends v as two bytes, low byte first, the little-endian order the bitmap headers use; bits
// above 16 are dropped.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Appends the four bytes of v, low byte first.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Describes one bitmap for MakeBmp; every field is written into the headers unchanged, so a test
// can build nonsense values as easily as valid ones.
struct TBmpSpec {
    int32_t width, height; // negative height: top-down rows
    uint16_t bits;
    // Written as the compression field: the tests use 0 for plain rows, 1 for run-length encoded
    // 8-bit data and 3 for bit fields.
    uint32_t compression = 0;
    std::vector<uint32_t> palette = {}; // 0x00RRGGBB
    // Each mask goes in as a 32-bit word between the 40-byte header and the palette, in the given
    // order; the tests give red, green, blue.
    std::vector<uint32_t> masks = {};   // bit fields after the header
    // Must already hold each row padded to a multiple of 4 bytes, in the bottom-up or top-down
    // order that the sign of height implies.
    std::vector<uint8_t> pixels = {};   // the stored pixel data as is
};

std::vector<uint8_t> MakeBmp(const TBmpSpec& s) {
    std::vector<uint8_t> b = {'B', 'M'};
    // Offset of the pixel data: a 14-byte file header, a 40-byte info header, then 4 bytes per
    // mask and per palette entry. For a two-colour palette and no masks that is 14 + 40 + 8 = 62.
    const uint32_t headers = 14 + 40 + static_cast<uint32_t>(s.masks.size() * 4 + s.palette.size() * 4);
    // Total file size, so a truncated copy of the result disagrees with this field.
    Put32(b, headers + static_cast<uint32_t>(s.pixels.size()));
    // Two reserved 16-bit words, bytes 6 to 9 of the file.
    Put32(b, 0);
    Put32(b, headers);
    // Info header size, stored at byte 14; one test overwrites that byte to make the header size
    // unknown.
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(s.width));
    // Written as is, so a negative height reaches the loader as a top-down bitmap.
    Put32(b, static_cast<uint32_t>(s.height));
    Put16(b, 1);
    Put16(b, s.bits);
    Put32(b, s.compression);
    // Image size field: the length of the stored data, even when that data is deliberately too
    // short for the dimensions.
    Put32(b, static_cast<uint32_t>(s.pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    // Colours-used count is the palette length, which lets a 4-bit file carry only 3 entries.
    Put32(b, static_cast<uint32_t>(s.palette.size()));
    Put32(b, 0);
    for (uint32_t m : s.masks) Put32(b, m);
    for (uint32_t p : s.palette) Put32(b, p);
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

// Reads the bytes through a read-only memory stream; errors from LoadBitmapFromStream propagate to
// the caller, which is what EXPECT_THROW checks.
TDIBSurface LoadBmp(const std::vector<uint8_t>& bytes) {
    TReadOnlyMemoryStream st(bytes.data(), static_cast<int64_t>(bytes.size()));
    TDIBSurface pic;
    LoadBitmapFromStream(st, pic);
    return pic;
}

TEST(BitmapLoader, EveryBitCount) {
    // 1 bit, 3 x 2, bottom-up: stored bottom row first.
    {
        // Rows of 3 one-bit pixels take one byte, padded to 4. Stored first is the bottom row 0x40
        // (bits 010), then the top row 0xA0 (bits 101). So (0,0) is 1, (1,0) is 0 and (1,1) is 1.
        TBmpSpec s{3, 2, 1, 0, {0x000000, 0xFFFFFF}, {}, {0x40, 0, 0, 0, 0xA0, 0, 0, 0}};
        TDIBSurface p = LoadBmp(MakeBmp(s));
        EXPECT_EQ(p.LogicalBitCount(), 1);
        EXPECT_EQ(p.GetPixel(0, 0), 1u); // top row = stored second row 101
        EXPECT_EQ(p.GetPixel(1, 0), 0u);
        EXPECT_EQ(p.GetPixel(1, 1), 1u);
        EXPECT_EQ(p.PixelToColor(1), 0xFFFFFFu);
    }
    // 4 bits with a short palette.
    {
        // 0x12 holds pixels 1 and 2 in its high and low nibble, 0x00 gives pixel 0, and the row is
        // padded from 2 to 4 bytes.
        TBmpSpec s{3, 1, 4, 0, {0x112233, 0x445566, 0x778899}, {}, {0x12, 0x00, 0, 0}};
        TDIBSurface p = LoadBmp(MakeBmp(s));
        EXPECT_EQ(p.GetPixel(0, 0), 1u);
        EXPECT_EQ(p.GetPixel(1, 0), 2u);
        // Entry 0x778899 lies in the file as bytes 99 88 77, blue first. PixelToColor gives blue
        // in the high byte and red in the low one, as the 24-bit case shows, hence 0x998877.
        EXPECT_EQ(p.PixelToColor(2), 0x998877u); // Windows colour order
    }
    // 8 bits, top-down.
    {
        // Height -2 stores the top row first, so the first padded row 5 6 becomes y 0 and the
        // second row 7 8 becomes y 1.
        TBmpSpec s{2, -2, 8, 0, std::vector<uint32_t>(256, 0), {}, {5, 6, 0, 0, 7, 8, 0, 0}};
        TDIBSurface p = LoadBmp(MakeBmp(s));
        EXPECT_EQ(p.GetPixel(0, 0), 5u);
        EXPECT_EQ(p.GetPixel(1, 1), 8u);
    }
    // 24 bits: blue, green, red per pixel, rows padded to 4 bytes.
    {
        // Bytes 0x11 blue, 0x22 green and 0x33 red, then one pad byte; the colour comes back as
        // 0x112233 with blue highest.
        TBmpSpec s{1, 1, 24, 0, {}, {}, {0x11, 0x22, 0x33, 0}};
        TDIBSurface p = LoadBmp(MakeBmp(s));
        EXPECT_EQ(p.LogicalBitCount(), 24);
        EXPECT_EQ(p.PixelToColor(p.GetPixel(0, 0)), 0x112233u);
    }
    // 32 bits, and 16 bits in 5-5-5 and (bit fields) 5-6-5.
    {
        TBmpSpec s{1, 1, 32, 0, {}, {}, {0x11, 0x22, 0x33, 0x80}};
        TDIBSurface p = LoadBmp(MakeBmp(s));
        EXPECT_EQ(p.LogicalBitCount(), 32);
        // The four stored bytes read as one little-endian word, with the fourth byte 0x80 kept in
        // the top byte.
        EXPECT_EQ(p.GetPixel(0, 0), 0x80332211u);
        // Compression 0 at 16 bits means 5-5-5, reported as a logical count of 15; the pixel word
        // is 0x7C1F.
        TBmpSpec s15{1, 1, 16, 0, {}, {}, {0x1F, 0x7C, 0, 0}};
        EXPECT_EQ(LoadBmp(MakeBmp(s15)).LogicalBitCount(), 15);
        // Compression 3 with 5-6-5 masks keeps 16 bits and the raw word: bytes 0x1F and 0xF8 give
        // 0xF81F.
        TBmpSpec s16{1, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, {0x1F, 0xF8, 0, 0}};
        TDIBSurface p16 = LoadBmp(MakeBmp(s16));
        EXPECT_EQ(p16.LogicalBitCount(), 16);
        EXPECT_EQ(p16.GetPixel(0, 0), 0xF81Fu);
        // Other bit fields become 24-bit colours.
        TBmpSpec s444{1, 1, 16, 3, {}, {0x0F00, 0x00F0, 0x000F}, {0x0F, 0x0F, 0, 0}};
        // Pixel 0x0F0F under 4-4-4 masks has red 15, green 0 and blue 15; each 4-bit 15 becomes
        // 255, giving 0xFF00FF.
        TDIBSurface p444 = LoadBmp(MakeBmp(s444));
        EXPECT_EQ(p444.LogicalBitCount(), 24);
        EXPECT_EQ(p444.PixelToColor(p444.GetPixel(0, 0)), 0xFF00FFu);
    }
}

TEST(BitmapLoader, RunLengthEncoded) {
    // 4 x 2, 8 bits: bottom row a run of 3 x 9 and a run of one 4; end of line; top row three absolute
    // pixels padded to a word; end of bitmap.
    std::vector<uint8_t> rle = {3, 9, 1, 4, 0, 0, 0, 3, 5, 6, 7, 0, 0, 1};
    TBmpSpec s{4, 2, 8, 1, std::vector<uint32_t>(256, 0), {}, rle};
    TDIBSurface p = LoadBmp(MakeBmp(s));
    EXPECT_EQ(p.GetPixel(0, 1), 9u);
    EXPECT_EQ(p.GetPixel(3, 1), 4u);
    EXPECT_EQ(p.GetPixel(0, 0), 5u);
    EXPECT_EQ(p.GetPixel(1, 0), 6u);
    // The trailing 0 opens an escape whose second byte is missing.
    std::vector<uint8_t> cut = {3, 9, 0}; // ends inside a code
    TBmpSpec bad{4, 2, 8, 1, std::vector<uint32_t>(256, 0), {}, cut};
    EXPECT_THROW(LoadBmp(MakeBmp(bad)), EVobeError);
}

TEST(BitmapLoader, DamagedFilesGiveClearErrors) {
    // 4 pixels at 3 bytes make 12-byte rows that need no padding; 4 rows give 48 bytes.
    TBmpSpec ok{4, 4, 24, 0, {}, {}, std::vector<uint8_t>(48, 0)};
    const std::vector<uint8_t> good = MakeBmp(ok);
    EXPECT_NO_THROW(LoadBmp(good));
    // Truncated anywhere.
    for (size_t n : {size_t{0}, size_t{1}, size_t{10}, size_t{30}, good.size() - 1}) {
        std::vector<uint8_t> t(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_THROW(LoadBmp(t), EVobeError) << n;
    }
    // Lying about its size: a huge picture with a few bytes of data must fail before allocating it.
    TBmpSpec huge{30000, 30000, 32, 0, {}, {}, std::vector<uint8_t>(16, 0)};
    EXPECT_THROW(LoadBmp(MakeBmp(huge)), EVobeError);
    // 8000 rows of 24000 bytes need 192 million bytes, against 16 supplied.
    TBmpSpec lie{8000, 8000, 24, 0, {}, {}, std::vector<uint8_t>(16, 0)};
    EXPECT_THROW(LoadBmp(MakeBmp(lie)), EVobeError);
    // The run-length data is only 0, 1, an immediate end-of-bitmap escape, yet the 8000 x 8000
    // picture must still be refused.
    TBmpSpec rleLie{8000, 8000, 8, 1, std::vector<uint32_t>(256, 0), {}, {0, 1}};
    EXPECT_THROW(LoadBmp(MakeBmp(rleLie)), EVobeError);
    // Nonsense fields.
    TBmpSpec zero{0, 4, 24, 0, {}, {}, {}};
    EXPECT_THROW(LoadBmp(MakeBmp(zero)), EVobeError);
    // 7 bits per pixel.
    TBmpSpec bits{1, 1, 7, 0, {}, {}, {0, 0, 0, 0}};
    EXPECT_THROW(LoadBmp(MakeBmp(bits)), EVobeError);
    std::vector<uint8_t> header = good;
    // Byte 14 is the low byte of the info header size written as 40.
    header[14] = 99; // unknown header size
    EXPECT_THROW(LoadBmp(header), EVobeError);
    try {
        // 60 bytes are the 54 header bytes plus 6 of the 48 pixel bytes; the error must also carry
        // a message.
        LoadBmp(std::vector<uint8_t>(good.begin(), good.begin() + 60));
        FAIL();
    } catch (const EVobeError& e) {
        EXPECT_FALSE(e.Message().empty());
    }
}

TEST(BitmapLoader, SavedBitmapsLoadBack) {
    TDIBSurface pic(3, 2, 16);
    pic.SetPixel(2, 1, 0xF800);
    TMemoryStream m;
    SaveBitmapToStream(pic, m);
    // 54 header bytes plus two rows of 3 pixels x 3 bytes = 9, padded to 12: the 16-bit picture is
    // saved at 24 bits.
    EXPECT_EQ(m.GetSize(), 54 + 2 * 12);
    m.SetPosition(0);
    TDIBSurface back;
    LoadBitmapFromStream(m, back);
    EXPECT_EQ(back.LogicalBitCount(), 24);
    // Red 0xF800 in 5-6-5 is the 5-bit value 31. It comes back as 0xF8 in the red (low) byte, so
    // the 5 bits are shifted up rather than scaled to 0xFF.
    EXPECT_EQ(back.PixelToColor(back.GetPixel(2, 1)), 0x0000F8u);
}

// ---- PNG --------------------------------------------------------------------------------------------------

struct TPngSpec {
    // bitDepth is 8 unless given; colorType takes libpng's PNG_COLOR_TYPE constants.
    int32_t width, height, colorType, bitDepth = 8;
    // All rows back to back, each the same length; MakePng divides the total by height to find one
    // row.
    std::vector<uint8_t> rows = {}; // packed as PNG stores them
    std::vector<png_color> palette = {};
    // tRNS alpha values, one per palette entry counting from the first; PNG treats entries past
    // the end as opaque.
    std::vector<uint8_t> trnsAlpha = {};
    // When set, colour is written as the single transparent grey or RGB value of a tRNS chunk.
    bool trnsColour = false;
    png_color_16 colour{};
};

// libpng write callback: appends each block to the vector that png_set_write_fn registered as the
// io pointer.
void PngWrite(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Nothing to flush, since the output is already in memory.
void PngFlush(png_structp) {}

std::vector<uint8_t> MakePng(const TPngSpec& s) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by a longjmp to this point; the structs are freed, the test is marked
    // failed and an empty vector is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "png writer failed";
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.trnsAlpha.empty())
        png_set_tRNS(png, info, s.trnsAlpha.data(), static_cast<int>(s.trnsAlpha.size()), nullptr);
    // png_set_tRNS takes a non-const pointer, hence the cast; with a null alpha list only the
    // colour is written.
    if (s.trnsColour) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(&s.colour));
    png_write_info(png, info);
    // For the 16 x 16 RGB picture this is 768 bytes / 16 rows = 48 bytes per row.
    const size_t rowBytes = s.rows.size() / s.height;
    for (int32_t y = 0; y < s.height; ++y) png_write_row(png, s.rows.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// transparent receives the colour key the loader finds, or -1 when there is none.
TDIBSurface LoadPng(const std::vector<uint8_t>& bytes, int32_t& transparent) {
    TReadOnlyMemoryStream st(bytes.data(), static_cast<int64_t>(bytes.size()));
    TDIBSurface pic;
    LoadPngFromStream(st, pic, transparent);
    return pic;
}

TEST(PngLoader, TrueColourWithAndWithoutAlpha) {
    int32_t t;
    // Stored RGB bytes 10 20 30 give 0x302010, with red in the low byte and blue in the high one.
    TPngSpec rgb{2, 1, PNG_COLOR_TYPE_RGB, 8, {0x10, 0x20, 0x30, 0xFF, 0x00, 0x80}};
    TDIBSurface p = LoadPng(MakePng(rgb), t);
    EXPECT_EQ(p.LogicalBitCount(), 24);
    EXPECT_FALSE(p.HasMask());
    EXPECT_EQ(t, -1);
    EXPECT_EQ(p.PixelToColor(p.GetPixel(0, 0)), 0x302010u);
    EXPECT_EQ(p.PixelToColor(p.GetPixel(1, 0)), 0x8000FFu);

    // Alpha does not reach the colour: it goes pixel by pixel into a separate mask surface, while
    // the colours come through as for RGB.
    TPngSpec rgba{2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 0, 4, 5, 6, 200}};
    TDIBSurface a = LoadPng(MakePng(rgba), t);
    ASSERT_TRUE(a.HasMask());
    EXPECT_EQ(a.Mask()->GetPixel(0, 0), 0u);
    EXPECT_EQ(a.Mask()->GetPixel(1, 0), 200u);
    EXPECT_EQ(a.PixelToColor(a.GetPixel(1, 0)), 0x060504u);

    // Channels 0xABCD, 0x1234 and 0xFFFF keep only AB, 12 and FF.
    TPngSpec rgb16{1, 1, PNG_COLOR_TYPE_RGB, 16, {0xAB, 0xCD, 0x12, 0x34, 0xFF, 0xFF}};
    TDIBSurface p16 = LoadPng(MakePng(rgb16), t);
    EXPECT_EQ(p16.PixelToColor(p16.GetPixel(0, 0)), 0xFF12ABu); // the high byte of each channel
}

TEST(PngLoader, PalettesGreysAndTransparentColours) {
    int32_t t;
    TPngSpec pal{3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
    // Entry 0 has alpha 255, entry 1 is fully transparent, and entry 2 lies past the list, so it
    // is opaque.
    pal.trnsAlpha = {255, 0};
    TDIBSurface p = LoadPng(MakePng(pal), t);
    EXPECT_EQ(p.LogicalBitCount(), 8);
    EXPECT_EQ(t, 1); // one fully transparent entry: the colour key
    EXPECT_FALSE(p.HasMask());
    // Index 2 is blue (0,0,255), which PixelToColor gives as 0xFF0000.
    EXPECT_EQ(p.PixelToColor(p.GetPixel(2, 0)), 0xFF0000u);

    pal.trnsAlpha = {255, 128};
    // With an alpha of 128 no single colour key fits, so the loader builds a mask and reports no
    // key.
    TDIBSurface partial = LoadPng(MakePng(pal), t);
    EXPECT_EQ(t, -1);
    ASSERT_TRUE(partial.HasMask());
    EXPECT_EQ(partial.Mask()->GetPixel(1, 0), 128u);
    EXPECT_EQ(partial.Mask()->GetPixel(2, 0), 255u);

    // At 2 bits per pixel, 5 pixels fill 2 bytes: 0x1B is 00 01 10 11 for pixels 0 to 3, and pixel
    // 4 sits in the high bits of 0x00.
    TPngSpec pal2{
        5, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x1B, 0x00}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}};
    TDIBSurface packed = LoadPng(MakePng(pal2), t);
    EXPECT_EQ(packed.GetPixel(1, 0), 1u); // 00 01 10 11
    EXPECT_EQ(packed.GetPixel(3, 0), 3u);

    // 4-bit grey with two pixels: 0xF0 gives 15 and 0, and the tRNS grey of 0 makes the key 0.
    TPngSpec grey{2, 1, PNG_COLOR_TYPE_GRAY, 4, {0xF0}};
    grey.trnsColour = true;
    grey.colour.gray = 0;
    TDIBSurface g = LoadPng(MakePng(grey), t);
    EXPECT_EQ(g.GetPixel(0, 0), 255u); // 4-bit 15 scaled to 255
    EXPECT_EQ(t, 0);

    // The tRNS key red 1, green 2, blue 3 equals the only pixel.
    TPngSpec key{1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}};
    key.trnsColour = true;
    key.colour.red = 1;
    key.colour.green = 2;
    key.colour.blue = 3;
    LoadPng(MakePng(key), t);
    EXPECT_EQ(t, 0x030201); // the native 24-bit value: the colour in Windows order
}

TEST(PngLoader, DamagedFilesGiveClearErrors) {
    int32_t t;
    TPngSpec rgb{16, 16, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(16 * 16 * 3, 0x55)};
    const std::vector<uint8_t> good = MakePng(rgb);
    EXPECT_NO_THROW(LoadPng(good, t));
    // 8 leaves only the signature, 20 stops inside IHDR and 40 just past it. Size - 13 removes the
    // 12-byte IEND chunk and one byte before it; size - 1 removes the last CRC byte.
    for (size_t n : {size_t{0}, size_t{8}, size_t{20}, size_t{40}, good.size() - 13, good.size() - 1}) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_THROW(LoadPng(cut, t), EVobeError) << n;
    }
    std::vector<uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 0xFF; // corrupt compressed data (and its CRC no longer matches)
    EXPECT_THROW(LoadPng(flipped, t), EVobeError);
    // A header that claims a picture far larger than its data can hold.
    TPngSpec wide{30000, 1, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(30000 * 3, 0)};
    std::vector<uint8_t> big = MakePng(wide);
    // Patch the height in IHDR to 30000 and fix nothing else: the size check comes first.
    big[20] = 0;
    big[21] = 0;
    big[22] = 0x75;
    big[23] = 0x30;
    EXPECT_THROW(LoadPng(big, t), EVobeError);
}

TEST(SurfaceLoading, SniffsTheSignatureAndConvertsToTheSurfaceFormat) {
    // Bytes 00 00 FF are blue, green and red: one red pixel.
    TBmpSpec s{1, 1, 24, 0, {}, {}, {0x00, 0x00, 0xFF, 0}};
    std::vector<uint8_t> bmp = MakeBmp(s);
    bmp[1] = 'M';
    // "BM" wins even with "PNG" at offset 1... which cannot both hold; check the "BM" path with a PNG
    // signature after it in the reserved header bytes instead.
    std::memcpy(&bmp[6], "PNG", 3);
    // A 16-bit surface: loading keeps that depth and converts the 24-bit red to 5-6-5.
    auto surf = test::MakeSurface(5, 5, 16);
    TReadOnlyMemoryStream st(bmp.data(), static_cast<int64_t>(bmp.size()));
    EXPECT_TRUE(surf->LoadFromStream(st, 0));
    EXPECT_EQ(surf->Width(), 1);
    EXPECT_EQ(surf->BitCount(), 16);
    EXPECT_EQ(surf->GetPixel(0, 0), 0xF800u); // red in 5-6-5

    TPngSpec rgb{2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(12, 0xFF)};
    std::vector<uint8_t> png = MakePng(rgb);
    TReadOnlyMemoryStream ps(png.data(), static_cast<int64_t>(png.size()));
    auto s32 = test::MakeSurface(1, 1, 32);
    EXPECT_TRUE(s32->LoadFromStream(ps, 0));
    EXPECT_EQ(s32->GetPixel(1, 1), 0xFFFFFFu);

    // Neither signature matches: LoadFromStream returns false instead of throwing and leaves the
    // surface as it was.
    const uint8_t junk[] = {'X', 'Y', 'Z', 'W', 1, 2, 3};
    TReadOnlyMemoryStream js(junk, sizeof junk);
    EXPECT_FALSE(s32->LoadFromStream(js, 0));
    EXPECT_EQ(s32->Width(), 2); // unchanged

    // 30 bytes pass the PNG signature but stop inside IHDR, so this is an error rather than an
    // unknown format.
    std::vector<uint8_t> cut(png.begin(), png.begin() + 30);
    TReadOnlyMemoryStream cs(cut.data(), static_cast<int64_t>(cut.size()));
    EXPECT_THROW(s32->LoadFromStream(cs, 0), EVobeError);
    EXPECT_EQ(s32->GetPixel(1, 1), 0xFFFFFFu); // unchanged after the error
}

} // namespace
} // namespace vobe

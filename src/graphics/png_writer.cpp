/*
 * Converts between pixel data in memory and PNG bytes through libpng, with I/O callbacks that
 * write to a growing vector or read from a cursor over a buffer. Each encoder creates a write
 * struct and sets a setjmp point: libpng errors go to PngError, which jumps back to that point,
 * and the encoder then frees the structs and throws EVobeError. Only after that does it write the
 * header and the rows. The decoder follows the same path but returns false instead of throwing.
 * NativeToRgb widens 15-, 16- and 32-bit native values to 8-bit channels for the 24-bit encoder,
 * and SavePng24 sends that encoder's output to a stream.
 */
#include "graphics/png_writer.h"

#include <cstring>
#include <png.h>

#include "archive/stream.h"
#include "core/error.h"
#include "platform/cp932.h"

namespace vobe {

// For 5-bit channels, c << 3 | c >> 2 copies the top bits into the low ones, so 0 maps to 0 and 31
// to 255; for example r5 = 16 gives 128 | 4 = 132. Any depth other than 15 or 16 is read as
// 0x00RRGGBB, and the top byte is dropped.
void NativeToRgb(uint32_t p, int32_t depth, uint8_t& r, uint8_t& g, uint8_t& b) {
    switch (depth) {
    case 15: {
        uint32_t r5 = (p >> 10) & 31, g5 = (p >> 5) & 31, b5 = p & 31;
        r = static_cast<uint8_t>(r5 << 3 | r5 >> 2);
        g = static_cast<uint8_t>(g5 << 3 | g5 >> 2);
        b = static_cast<uint8_t>(b5 << 3 | b5 >> 2);
        break;
    }
    case 16: {
        uint32_t r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
        r = static_cast<uint8_t>(r5 << 3 | r5 >> 2);
        // Green has six bits here, so it is widened as g6 << 2 | g6 >> 4; for example 63 gives 252
        // | 3 = 255.
        g = static_cast<uint8_t>(g6 << 2 | g6 >> 4);
        b = static_cast<uint8_t>(b5 << 3 | b5 >> 2);
        break;
    }
    default:
        r = static_cast<uint8_t>(p >> 16);
        g = static_cast<uint8_t>(p >> 8);
        b = static_cast<uint8_t>(p);
        break;
    }
}

namespace {

// libpng passes back the pointer given to png_set_write_fn; each chunk of encoded bytes is
// appended to that vector.
void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// A libpng error handler must not return: this one jumps back to the setjmp in the calling
// function, which frees the structs and reports failure. Warnings are ignored.
[[noreturn]] void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

struct ReadSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// The check keeps pos from ever passing size, so size - pos cannot wrap. A read past the end
// raises a libpng error, which jumps out of the decoder.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
    if (length > src->size - src->pos) png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

} // namespace

std::vector<uint8_t> EncodePng24(const void* pixels, int32_t pitch, int32_t depth, int32_t width,
                                 int32_t height) {
    // Only the three depths NativeToRgb decodes are accepted; anything else throws before libpng
    // is touched.
    if (depth != 15 && depth != 16 && depth != 32)
        throw EVobeError(SJ("スクリーンショット: 画素の深さが不正です"));
    // Each side must be 1 to 65535 pixels.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        throw EVobeError(SJ("スクリーンショット: 画像の大きさが不正です"));
    std::vector<uint8_t> out;
    std::vector<uint8_t> row(size_t(width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) throw EVobeError(SJ("スクリーンショット: PNG を作成できません"));
    png_infop info = png_create_info_struct(png);
    // The setjmp point is set only after both structs exist. Any later libpng error lands here
    // with a nonzero result, and the structs are destroyed before the throw.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw EVobeError(SJ("スクリーンショット: PNG を作成できません"));
    }
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Fixed zlib level 6, used by both encoders.
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    const auto* base = static_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < height; ++y) {
        // pitch is signed and widened before the multiply, so a negative pitch walks rows upward
        // from pixels.
        const uint8_t* src = base + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p;
            if (depth == 32) {
                uint32_t v;
                // Each pixel is read with memcpy, so src rows need no alignment.
                std::memcpy(&v, src + size_t(x) * 4, 4);
                p = v;
            } else {
                uint16_t v;
                std::memcpy(&v, src + size_t(x) * 2, 2);
                p = v;
            }
            NativeToRgb(p, depth, row[size_t(x) * 3], row[size_t(x) * 3 + 1], row[size_t(x) * 3 + 2]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// rgba rows are tightly packed at width * 4 bytes, with no separate pitch.
std::vector<uint8_t> EncodePngRgba(const uint8_t* rgba, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        throw EVobeError(SJ("PNG: 画像の大きさが不正です"));
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) throw EVobeError(SJ("PNG を作成できません"));
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw EVobeError(SJ("PNG を作成できません"));
    }
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y)
        png_write_row(png,
                      const_cast<png_bytep>(rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The whole PNG is encoded first, so an encoding error throws before anything reaches dest.
void SavePng24(TStream& dest, const void* pixels, int32_t pitch, int32_t depth, int32_t width,
               int32_t height) {
    std::vector<uint8_t> bytes = EncodePng24(pixels, pitch, depth, width, height);
    dest.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

bool DecodePngRgb(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int32_t& width,
                  int32_t& height) {
    // Data shorter than the 8-byte signature, or with a different signature, returns false without
    // creating any libpng state.
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Everything with a destructor lives outside the jump's reach.
    std::vector<uint8_t> rows;
    std::vector<png_bytep> ptrs;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    ReadSource src{data, size, 0};
    png_set_read_fn(png, &src, ReadFromMemory);
    // Images wider or taller than 16384 pixels make png_read_info raise an error, which ends in
    // false.
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    // These transforms turn every input into 8-bit RGB: palette and low-bit grey are expanded,
    // 16-bit samples cut to 8, grey copied to RGB and alpha dropped. png_read_update_info applies
    // them so that rowbytes describes the converted rows.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    // Guards the 3-bytes-per-pixel indexing below against any layout the transforms did not
    // produce.
    if (rowBytes < size_t(w) * 3) png_error(png, "layout");
    rows.resize(rowBytes * h);
    ptrs.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) ptrs[y] = rows.data() + rowBytes * y;
    png_read_image(png, ptrs.data());
    // The struct is destroyed before the repacking loop, since no libpng call can jump after this
    // point.
    png_destroy_read_struct(&png, &info, nullptr);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    pixels.resize(size_t(w) * h);
    for (png_uint_32 y = 0; y < h; ++y)
        for (png_uint_32 x = 0; x < w; ++x) {
            const uint8_t* p = rows.data() + rowBytes * y + size_t(x) * 3;
            // Pixels are packed as 0x00RRGGBB in row-major order, width * height of them.
            pixels[size_t(y) * w + x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    return true;
}

} // namespace vobe

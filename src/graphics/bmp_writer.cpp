/*
 * Builds the whole bitmap file in memory, little-endian through Put16 and Put32, and writes it to
 * the stream in one call.
 */
#include "graphics/bmp_writer.h"

#include <vector>

#include "archive/stream.h"
#include "graphics/dib_surface.h"

namespace vobe {

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

} // namespace

void SaveBmp24(TStream& dest, const TDIBSurface& picture) {
    const uint32_t width = static_cast<uint32_t>(picture.Width()),
                   height = static_cast<uint32_t>(picture.Height());
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * height;
    std::vector<uint8_t> b;
    b.reserve(54 + imageBytes);
    b.push_back('B');
    b.push_back('M');
    // 54 bytes of headers precede the pixels: 14 for the file header and 40 for the information
    // header.
    Put32(b, 54 + imageBytes);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, width);
    Put32(b, height);
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0); // no compression
    Put32(b, imageBytes);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    // The bottom row goes first. Each pixel is written as blue, green, red, and resize adds the
    // row padding as zeros.
    for (int32_t y = picture.Height() - 1; y >= 0; --y) {
        const size_t start = b.size();
        for (int32_t x = 0; x < picture.Width(); ++x) {
            const uint32_t c = picture.PixelToColor(picture.GetPixel(x, y)); // 0x00BBGGRR
            b.push_back(static_cast<uint8_t>(c >> 16));
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c));
        }
        b.resize(start + rowBytes, 0);
    }
    dest.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
}

} // namespace vobe

// The 24-bit bitmap writer: header fields and bottom-up, padded rows, worked out by hand.
#include <gtest/gtest.h>

#include "archive/stream.h"
#include "graphics/bmp_writer.h"
#include "graphics/dib_surface.h"

namespace vobe {
namespace {

TEST(BmpWriter, HeaderAndRows) {
    TDIBSurface p(2, 2, 24);
    p.SetPixel(0, 0, p.RGBToPixel(255, 0, 0));
    p.SetPixel(1, 0, p.RGBToPixel(0, 0, 255));
    p.SetPixel(0, 1, p.RGBToPixel(255, 255, 255));
    TMemoryStream m;
    SaveBmp24(m, p);
    const std::vector<uint8_t> expected = {
        'B', 'M', 70,  0,   0,  0, 0, 0,   0,   0,   54, 0, 0, 0,        // file: size 54 + 2 rows of 8
        40,  0,   0,   0,   2,  0, 0, 0,   2,   0,   0,  0, 1, 0, 24, 0, // 40-byte header, 2 x 2, 24 bits
        0,   0,   0,   0,   16, 0, 0, 0,   0,   0,   0,  0, 0, 0, 0,  0, 0,
        0,   0,   0,   0,   0,  0, 0, 255, 255, 255, 0,  0, 0, 0, 0, // the bottom row first: white, black,
                                                                     // padding
        0,   0,   255, 255, 0,  0, 0, 0, // then the top row: red, blue (blue, green, red bytes)
    };
    ASSERT_EQ(m.Bytes().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(m.Bytes()[i], expected[i]) << i;
}

} // namespace
} // namespace vobe

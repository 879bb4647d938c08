/*
 * Turns still and animated cursor files into 32-bit pictures with a hot spot, plus the steps that
 * show them. DecodeCursorFile picks the form by the RIFF tag. DecodeAnimation walks the RIFF
 * chunks, reads the anih header and the rate and seq chunks, and passes each icon chunk of the
 * fram list to DecodeCursor. Offsets and lengths read from the file are checked against the data
 * size, and each failure throws EVobeError through Damaged.
 */
#include "graphics/cursor_file.h"

#include <algorithm>
#include <string>

#include "core/error.h"
#include "platform/cp932.h"

namespace vobe {

namespace {

// Prefixes a fixed message to what and throws; it never returns.
[[noreturn]] void Damaged(const char* what) {
    throw EVobeError(SJ("カーソルファイルが壊れています: ") + what);
}

// Little-endian reads; U32 joins two U16 halves.
uint32_t U16(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}
uint32_t U32(const uint8_t* p) {
    return U16(p) | U16(p + 2) << 16;
}

// Cursors are small; anything larger is not a cursor.
constexpr int32_t MaxSide = 256;

} // namespace

TCursorImage DecodeCursor(const uint8_t* data, size_t size) {
    // Needs the 6-byte directory header and one 16-byte entry; only the first entry is read.
    if (size < 6 + 16) Damaged("header");
    // The reserved word must be 0, and the type must be 1 (icon) or 2 (cursor).
    if (U16(data) != 0 || (U16(data + 2) != 1 && U16(data + 2) != 2)) Damaged("header");
    if (U16(data + 4) < 1) Damaged("no picture");
    const uint8_t* entry = data + 6;
    TCursorImage img;
    img.HotX = static_cast<int32_t>(U16(entry + 4));
    img.HotY = static_cast<int32_t>(U16(entry + 6));
    const uint64_t length = U32(entry + 8), offset = U32(entry + 12);
    // The bitmap must lie inside the data and be long enough for a 40-byte information header. The
    // 64-bit values keep offset plus length from wrapping.
    if (offset >= size || length > size - offset || length < 40) Damaged("picture outside the file");
    const uint8_t* bmp = data + offset;
    const uint8_t* const end = bmp + length;
    // The first two bytes of the PNG signature mark a PNG picture.
    if (bmp[0] == 0x89 && bmp[1] == 'P') Damaged("PNG picture");
    const uint32_t header = U32(bmp);
    if (header < 40 || header > length) Damaged("bitmap header");
    const int32_t w = static_cast<int32_t>(U32(bmp + 4));
    const int32_t h2 = static_cast<int32_t>(U32(bmp + 8));
    const uint32_t bits = U16(bmp + 14);
    const uint32_t compression = U32(bmp + 16);
    uint32_t colours = U32(bmp + 32);
    // The height counts the colour rows and the mask rows.
    if (w < 1 || w > MaxSide || h2 < 2 || h2 > 2 * MaxSide || h2 % 2 != 0) Damaged("picture size");
    if (compression != 0) Damaged("compressed picture");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) Damaged("bit count");
    const int32_t h = h2 / 2;
    if (bits <= 8) {
        // A colour count of 0, or one above what the bit count can index, means the full table: 16
        // entries (64 bytes) for 4 bits.
        if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    } else {
        colours = 0;
    }
    const uint8_t* palette = bmp + header;
    if (static_cast<uint64_t>(end - palette) < uint64_t{colours} * 4) Damaged("palette");
    const uint8_t* xorBits = palette + uint64_t{colours} * 4;
    // Rows are padded to 32 bits. A 32-pixel-wide 4-bit picture has 16-byte colour rows and 4-byte
    // mask rows.
    const size_t xorPitch = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
    const size_t andPitch = (static_cast<size_t>(w) + 31) / 32 * 4;
    // The colour rows and the mask rows that follow them must both end before the bitmap does.
    if (static_cast<uint64_t>(end - xorBits) < uint64_t{xorPitch} * h + uint64_t{andPitch} * h)
        Damaged("pixels beyond the picture");
    const uint8_t* andBits = xorBits + xorPitch * static_cast<size_t>(h);

    img.Width = w;
    img.Height = h;
    img.Pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    bool anyAlpha = false;
    for (int32_t y = 0; y < h; ++y) {
        // Rows are stored bottom-up.
        const uint8_t* row = xorBits + xorPitch * static_cast<size_t>(h - 1 - y);
        const uint8_t* mask = andBits + andPitch * static_cast<size_t>(h - 1 - y);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t rgb = 0, alpha = 255;
            if (bits <= 8) {
                const size_t bit = static_cast<size_t>(x) * bits;
                // Pixels are packed from the high bits. For 4 bits, x = 3 is bit 12, which is the
                // low nibble of byte 1.
                const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // Palette entries are stored blue, green, red, reserved, so the little-endian read
                // gives 0x00RRGGBB; an index past the table reads as black.
                rgb = index < colours ? U32(palette + index * 4) & 0xFFFFFF : 0;
            } else if (bits == 24) {
                const uint8_t* p = row + static_cast<size_t>(x) * 3;
                rgb = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
            } else {
                const uint32_t v = U32(row + static_cast<size_t>(x) * 4);
                rgb = v & 0xFFFFFF;
                alpha = v >> 24;
                anyAlpha = anyAlpha || alpha != 0;
            }
            // A set mask bit hides the pixel, except in 32-bit pictures, which keep their own
            // alpha.
            const bool hidden = (mask[x / 8] >> (7 - x % 8)) & 1;
            if (bits != 32 && hidden) alpha = 0;
            img.Pixels[static_cast<size_t>(y) * w + x] = alpha << 24 | rgb;
        }
    }
    // A 32-bit picture without alpha values takes its shape from the mask.
    if (bits == 32 && !anyAlpha)
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* mask = andBits + andPitch * static_cast<size_t>(h - 1 - y);
            for (int32_t x = 0; x < w; ++x) {
                uint32_t& p = img.Pixels[static_cast<size_t>(y) * w + x];
                // Where the mask bit is clear the pixel becomes opaque; where it is set, alpha
                // stays 0.
                if (!((mask[x / 8] >> (7 - x % 8)) & 1)) p |= 0xFF000000u;
            }
        }
    if (U16(data + 2) == 1) {
        // An icon has no hot spot (those words are its planes and bit count): its middle points.
        img.HotX = w / 2;
        img.HotY = h / 2;
    }
    // The hot spot is kept inside the picture.
    if (img.HotX >= w) img.HotX = w - 1;
    if (img.HotY >= h) img.HotY = h - 1;
    return img;
}

namespace {

// Compares the four bytes at p with a four-character tag.
bool Tag(const uint8_t* p, const char* tag) {
    return p[0] == uint8_t(tag[0]) && p[1] == uint8_t(tag[1]) && p[2] == uint8_t(tag[2]) &&
           p[3] == uint8_t(tag[3]);
}

// Far more than any cursor has; a count above these is damage, not a cursor.
constexpr uint32_t MaxFrames = 256;
constexpr uint32_t MaxSteps = 4096;

// The rates and sequence chunks: one word per step.
std::vector<int32_t> StepWords(const uint8_t* p, uint32_t length, uint32_t steps, const char* what) {
    // The chunk must hold one 32-bit word per step.
    if (uint64_t{steps} * 4 > length) Damaged(what);
    std::vector<int32_t> words(steps);
    for (uint32_t i = 0; i < steps; ++i) words[i] = static_cast<int32_t>(U32(p + 4 * i));
    return words;
}

TCursorAnimation DecodeAnimation(const uint8_t* data, size_t size) {
    // "RIFF" length "ACON", then chunks of tag, length and data padded to an even length.
    const uint64_t riff = U32(data + 4);
    // Reading stops at the RIFF length or at the end of the data, whichever comes first.
    const size_t end = static_cast<size_t>(std::min<uint64_t>(size, riff + 8));
    bool haveHeader = false;
    uint32_t frames = 0, steps = 0, rate = 0, flags = 0;
    std::vector<int32_t> rates, sequence;
    TCursorAnimation a;
    // Walks the chunks from at to stop, passing each one's tag pointer, length and body offset;
    // the same walk runs again inside the fram list. Example: a chunk at 12 of length 5 is
    // followed by a pad byte, so the next chunk starts at 26.
    auto chunks = [&](size_t at, size_t stop, auto&& each) {
        while (at + 8 <= stop) {
            const uint8_t* c = data + at;
            const uint64_t length = U32(c + 4);
            // A length reaching past stop throws instead of being cut short.
            if (length > stop - at - 8) Damaged("animation chunk beyond the file");
            each(c, static_cast<uint32_t>(length), at + 8);
            at += 8 + static_cast<size_t>(length) + (length & 1);
        }
    };
    chunks(12, end, [&](const uint8_t* c, uint32_t length, size_t body) {
        if (Tag(c, "anih")) {
            // The header is 36 bytes: frame count at 4, step count at 8, default rate at 28 and
            // flags at 32. Without flag bit 0 the frames would be raw pictures, which are refused.
            if (length < 36) Damaged("animation header");
            const uint8_t* h = data + body;
            frames = U32(h + 4);
            steps = U32(h + 8);
            rate = U32(h + 28);
            flags = U32(h + 32);
            if (frames < 1 || frames > MaxFrames) Damaged("animation frame count");
            if (steps < 1 || steps > MaxSteps) Damaged("animation step count");
            if (!(flags & 1)) Damaged("animation of raw pictures");
            haveHeader = true;
        } else if (Tag(c, "rate")) {
            // The header's step count sizes the rate and sequence tables, so these chunks must
            // come after it.
            if (!haveHeader) Damaged("rates before the header");
            rates = StepWords(data + body, length, steps, "animation rates");
        } else if (Tag(c, "seq ")) {
            if (!haveHeader) Damaged("sequence before the header");
            sequence = StepWords(data + body, length, steps, "animation sequence");
        } else if (Tag(c, "LIST") && length >= 4 && Tag(data + body, "fram")) {
            chunks(body + 4, body + length, [&](const uint8_t* f, uint32_t n, size_t at) {
                if (!Tag(f, "icon")) return;
                if (a.Frames.size() >= MaxFrames) Damaged("animation frame count");
                // Each icon chunk is a complete cursor file, decoded by DecodeCursor.
                a.Frames.push_back(DecodeCursor(data + at, n));
            });
        }
    });
    if (!haveHeader) Damaged("no animation header");
    // Pictures beyond the header's frame count are dropped.
    if (a.Frames.size() < frames) Damaged("missing animation frames");
    a.Frames.resize(frames);
    // Without a sequence the steps show the pictures in order (then there is one step per picture).
    if (sequence.empty()) {
        // Example: 3 frames and 5 steps give the sequence 0, 1, 2, and any rate table is cut to 3
        // entries.
        if (steps > frames) steps = frames;
        for (uint32_t i = 0; i < steps; ++i) sequence.push_back(static_cast<int32_t>(i));
        if (!rates.empty()) rates.resize(steps);
    }
    // Each step must name one of the kept pictures.
    for (int32_t index : sequence)
        if (index < 0 || static_cast<uint32_t>(index) >= frames) Damaged("animation sequence");
    // Without a rate table, every step takes the header's rate capped to fit int32; any rate below
    // 1 is then raised to 1.
    if (rates.empty())
        rates.assign(sequence.size(), static_cast<int32_t>(std::min<uint32_t>(rate, 0x7FFFFFFF)));
    for (int32_t& r : rates)
        if (r < 1) r = 1;
    a.Sequence = std::move(sequence);
    a.Rates = std::move(rates);
    return a;
}

} // namespace

TCursorAnimation DecodeCursorFile(const uint8_t* data, size_t size) {
    if (size >= 12 && Tag(data, "RIFF")) {
        if (!Tag(data + 8, "ACON")) Damaged("not an animated cursor");
        return DecodeAnimation(data, size);
    }
    TCursorAnimation a;
    // A still file becomes one picture shown by a single step of one jiffy.
    a.Frames.push_back(DecodeCursor(data, size));
    a.Sequence = {0};
    a.Rates = {1};
    return a;
}

} // namespace vobe

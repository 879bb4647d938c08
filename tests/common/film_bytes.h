// Films built byte by byte from the stored layout, independently of the player's own writer: the
// signature with its version, the header fields each version has, and track records written field by
// field with the version rules of each kind.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/bytes.h"

namespace vobe::test {

struct TFilmBytes {
    TBytes b;
    int32_t version;

    TFilmBytes(const std::string& signature, int32_t v) : version(v) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03d", v);
        b.raw(signature).raw(digits);
    }
    TFilmBytes& i32(int32_t v) {
        b.i32(v);
        return *this;
    }
    TFilmBytes& u8(uint8_t v) {
        b.u8(v);
        return *this;
    }
    TFilmBytes& f64(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) b.u8(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    TFilmBytes& str(const std::string& s) {
        b.str(s);
        return *this;
    }
    // Size, back colour, then what the version has: use-offset (102), offset (104), loop start (106).
    TFilmBytes& header(int32_t w, int32_t h, int32_t back, bool useOffset, int32_t ox, int32_t oy,
                       int32_t loop, int32_t tracks) {
        i32(w).i32(h).i32(back);
        if (version >= 102) u8(useOffset ? 1 : 0);
        if (version >= 104) i32(ox).i32(oy);
        if (version >= 106) i32(loop);
        return i32(tracks);
    }
    // The kind byte and the part every track has.
    TFilmBytes& common(uint8_t kind, int32_t previous, int32_t duration, int32_t start, int32_t cellLoop,
                       int32_t priority, bool flipH = false, bool flipV = false, bool otherBase = false) {
        u8(kind).i32(previous).i32(duration);
        b.u8(0xA1).u8(0xA2).u8(0xA3).u8(0xA4); // the reserved bytes
        return i32(start).i32(cellLoop).i32(priority).u8(flipH).u8(flipV).u8(otherBase);
    }
    // The image part: positions, angle, zoom, alpha; the clip fields (101) and the y zoom (105); the
    // file name unless `label`.
    struct TImagePart {
        int32_t ox = 0, oy = 0, sx = 0, sy = 0, ex = 0, ey = 0;
        uint8_t modeX = 0, modeY = 0;
        int32_t sAngle = 0, eAngle = 0;
        double sZoomX = 1, eZoomX = 1;
        uint8_t zoomModeX = 0;
        int32_t sAlpha = 0, eAlpha = 0;
        uint8_t angleMode = 0;
        int32_t clip[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        uint8_t clipModeX = 0, clipModeY = 0;
        double sZoomY = 1, eZoomY = 1;
        uint8_t zoomModeY = 0;
        std::string file;
    };
    TFilmBytes& image(const TImagePart& p, bool label = false) {
        i32(p.ox).i32(p.oy).i32(p.sx).i32(p.sy).i32(p.ex).i32(p.ey).u8(p.modeX).u8(p.modeY);
        i32(p.sAngle).i32(p.eAngle).f64(p.sZoomX).f64(p.eZoomX).u8(p.zoomModeX);
        i32(p.sAlpha).i32(p.eAlpha).u8(p.angleMode);
        if (version >= 101) {
            for (int32_t v : p.clip) i32(v);
            u8(p.clipModeX).u8(p.clipModeY);
        }
        if (version >= 105) f64(p.sZoomY).f64(p.eZoomY).u8(p.zoomModeY);
        if (!label) str(p.file);
        return *this;
    }

    // A box record: at (x, y) of w x h, alpha 255, the colour, no border, no clip.
    TFilmBytes& box(int32_t x = 0, int32_t y = 0, int32_t w = 1, int32_t h = 1, int32_t colour = 0,
                    int32_t endX = INT32_MIN, int32_t endY = 0) {
        if (endX == INT32_MIN) endX = x, endY = y;
        i32(x).i32(y).i32(endX).i32(endY).u8(0).u8(0).i32(255).i32(255).i32(w).i32(h).i32(w).i32(h);
        i32(colour).i32(colour).i32(0).i32(0).i32(-1).i32(-1);
        if (version >= 101)
            for (int k = 0; k < 8; ++k) i32(0);
        if (version >= 101) u8(0).u8(0);
        return *this;
    }

    std::string data() const { return std::string(b.b.begin(), b.b.end()); }
};

} // namespace vobe::test

// Row kernels of the hot pixel operations, with a packed (SSE2 or AVX2) form chosen at run time.
// Every kernel reads its source forwards and gives exactly the bits of the reference rows of
// pixel_ref.h; mirrored reads use the reference rows directly.
#pragma once

#include <cstdint>

namespace vobe {

enum TSimdLevel { slReference = 0, slSSE2 = 1, slAVX2 = 2 };

// One set of rows for one target format (15, 16 or 32 bits). Keys are native values, -1 for none.
struct TRowKernels {
    void (*Fill)(uint8_t* d, int n, uint32_t v);
    void (*CopyKey)(uint8_t* d, const uint8_t* s, int n, int64_t key);
    void (*Alpha)(uint8_t* d, const uint8_t* s, int n, uint32_t alpha, int64_t key);
    void (*Add)(uint8_t* d, const uint8_t* s, int n, uint32_t level, int64_t key);
    void (*Mask)(uint8_t* d, const uint8_t* s, const uint8_t* m, int n);
    void (*MaskAlpha)(uint8_t* d, const uint8_t* s, const uint8_t* m, int n, uint32_t alpha);
    void (*MaskAdd)(uint8_t* d, const uint8_t* s, const uint8_t* m, int n, uint32_t level);
    void (*FillAlpha)(uint8_t* d, int n, uint32_t v, uint32_t alpha);
    void (*FillAdd)(uint8_t* d, int n, uint32_t v);
    void (*FillSub)(uint8_t* d, int n, uint32_t v);
    void (*FillMask)(uint8_t* d, const uint8_t* m, int n, uint32_t colour, uint32_t alpha);
    // Transitions: d composed from the leaving row o and the arriving row nw (pxref::WipeMix,
    // WipeSelect and WipeShade).
    void (*WipeMix)(uint8_t* d, const uint8_t* o, const uint8_t* nw, const uint8_t* m, int n);
    void (*WipeSelect)(uint8_t* d, const uint8_t* o, const uint8_t* nw, const uint8_t* m, int n);
    void (*WipeShade)(uint8_t* d, const uint8_t* o, const uint8_t* nw, const uint16_t* t, int32_t c, int n,
                      bool sub);
    // Sampling for the stretches, zooms and rotations: g[i] = row[xs[i]] for pixels of the target's
    // size, and the same for mask bytes; every xs[i] lies in 0..w-1, w being the row's width in pixels.
    void (*GatherRow)(uint8_t* g, const uint8_t* row, const int32_t* xs, int n, int32_t w);
    void (*GatherBytes)(uint8_t* g, const uint8_t* row, const int32_t* xs, int n, int32_t w);
    // The samples of a line through a picture in 16.16 steps: sample i is at column
    // ox + sxDir * ((fx + i dx) >> 16) and row oy + syDir * ((fy + i dy) >> 16), every one inside the
    // picture (and inside the mask when m is given). The picture's rows are `pitch` bytes apart from
    // `bits` (and `mPitch` for the mask), and its size in bytes fits 31 bits.
    void (*GatherLine)(uint8_t* g, uint8_t* gm, const uint8_t* bits, int32_t pitch, const uint8_t* m,
                       int32_t mPitch, int32_t fx, int32_t fy, int32_t dx, int32_t dy, int32_t ox, int32_t oy,
                       int32_t sxDir, int32_t syDir, int n);
};

// The best level this processor runs.
TSimdLevel BestSimdLevel();
// The level in use (the best one unless changed, as tests and benchmarks do).
TSimdLevel GetSimdLevel();
// Selects a level; a level the processor lacks falls back to the best it has. Returns the level set.
TSimdLevel SetSimdLevel(TSimdLevel level);

// The kernels of the level in use for a target of `bitCount` 15, 16 or 32; null for other formats.
const TRowKernels* RowKernels(int32_t bitCount);
// The kernels of one level, whatever is in use.
const TRowKernels* RowKernelsAt(TSimdLevel level, int32_t bitCount);

} // namespace vobe

// The row kernels at each level, and the choice of level at run time.
#include "graphics/pixel_kernels.h"

#include <atomic>
#include <cstring>

#include "graphics/pixel_ref.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// VOBE_X86 gates both packed-kernel namespaces and the CPU probe; on other targets only the
// reference tables exist and every level resolves to them.
#define VOBE_X86 1
#endif

namespace vobe {

namespace {

// The sampling rows one pixel at a time: the reference, and the tails of the packed forms.
namespace gather {
// Copies n pixels of B bytes, pixel i coming from column xs[i] of row. The unnamed last parameter
// is ignored; it only matches the signature of the table slot.
template <int B> void Row(uint8_t* g, const uint8_t* row, const int32_t* xs, int n, int32_t) {
    for (int i = 0; i < n; ++i)
        std::memcpy(g + static_cast<size_t>(i) * B, row + static_cast<ptrdiff_t>(xs[i]) * B, B);
}
// The one-byte form of Row, indexing bytes directly instead of copying B-byte groups.
inline void Bytes(uint8_t* g, const uint8_t* row, const int32_t* xs, int n, int32_t) {
    for (int i = 0; i < n; ++i) g[i] = row[xs[i]];
}
// Positions in 32 bits: the true values lie inside the picture, so the wrapped sums are exact.
template <int B>
void Line(uint8_t* g, uint8_t* gm, const uint8_t* bits, int32_t pitch, const uint8_t* m, int32_t mPitch,
          int32_t fx, int32_t fy, int32_t dx, int32_t dy, int32_t ox, int32_t oy, int32_t sxDir,
          int32_t syDir, int n) {
    // Positions are 16.16 fixed point stepped in unsigned arithmetic, so wrapping is defined. For
    // example fx = 0x18000 and dx = 0x8000 give integer parts 1, 2, 2, 3 for the first four
    // pixels.
    uint32_t ux = static_cast<uint32_t>(fx), uy = static_cast<uint32_t>(fy);
    for (int i = 0; i < n; ++i, ux += static_cast<uint32_t>(dx), uy += static_cast<uint32_t>(dy)) {
        // The integer part of the position is scaled by sxDir (syDir below) and added to the
        // origin ox (oy), giving the source column and row.
        const int32_t x = ox + sxDir * (static_cast<int32_t>(ux) >> 16);
        const int32_t y = oy + syDir * (static_cast<int32_t>(uy) >> 16);
        std::memcpy(g + static_cast<size_t>(i) * B,
                    bits + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(x) * B, B);
        // A mask byte is gathered from the same (x, y) of m only when m is given; gm is left
        // untouched otherwise.
        if (m) gm[i] = m[static_cast<ptrdiff_t>(y) * mPitch + x];
    }
}
} // namespace gather

namespace ref {
// These wrappers adapt the pxref routines, which take one more argument (passed as 1 here) before
// n, to the row-kernel signatures the table slots expect.
template <class F> void CopyKey(uint8_t* d, const uint8_t* s, int n, int64_t key) {
    pxref::CopyKey<F>(d, s, 1, n, key);
}
template <class F> void Alpha(uint8_t* d, const uint8_t* s, int n, uint32_t a, int64_t key) {
    pxref::Alpha<F>(d, s, 1, n, a, key);
}
template <class F> void Add(uint8_t* d, const uint8_t* s, int n, uint32_t l, int64_t key) {
    pxref::Add<F>(d, s, 1, n, l, key);
}
template <class F> void Mask(uint8_t* d, const uint8_t* s, const uint8_t* m, int n) {
    pxref::Mask<F>(d, s, m, 1, n);
}
template <class F> void MaskAlpha(uint8_t* d, const uint8_t* s, const uint8_t* m, int n, uint32_t a) {
    pxref::MaskAlpha<F>(d, s, m, 1, n, a);
}
template <class F> void MaskAdd(uint8_t* d, const uint8_t* s, const uint8_t* m, int n, uint32_t l) {
    pxref::MaskAdd<F>(d, s, m, 1, n, l);
}
template <class F> void FillMask(uint8_t* d, const uint8_t* m, int n, uint32_t c, uint32_t a) {
    pxref::FillMask<F>(d, m, 1, n, c, a);
}
// TRowKernels is aggregate-initialised, so entries are matched to slots purely by position: this
// list must follow the struct's field order.
template <class F> constexpr TRowKernels Make() {
    return TRowKernels{pxref::Fill<F>,
                       CopyKey<F>,
                       Alpha<F>,
                       Add<F>,
                       Mask<F>,
                       MaskAlpha<F>,
                       MaskAdd<F>,
                       pxref::FillAlpha<F>,
                       pxref::FillAdd<F>,
                       pxref::FillSub<F>,
                       FillMask<F>,
                       pxref::WipeMix<F>,
                       pxref::WipeSelect<F>,
                       pxref::WipeShade<F>,
                       gather::Row<F::Bytes>,
                       gather::Bytes,
                       gather::Line<F::Bytes>};
}
// One table per supported depth; RowKernelsAt indexes them 0, 1, 2 for 15, 16 and 32 bits.
const TRowKernels K15 = Make<pxref::F15>();
const TRowKernels K16 = Make<pxref::F16>();
const TRowKernels K32 = Make<pxref::F32>();
} // namespace ref

#ifdef VOBE_X86

namespace sse2 {
// Each level compiles the shared pixel_kernels.inc body with its own vector width and byte
// operations; the macros are undefined right after so the next level can define them again.
#define VW 16
#define ADDS_U8(a, b) ((vu32)_mm_adds_epu8((__m128i)(a), (__m128i)(b)))
#define SUBS_U8(a, b) ((vu32)_mm_subs_epu8((__m128i)(a), (__m128i)(b)))
#define WIDEN_8_16(p)                                                                                        \
    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128())
#define WIDEN_8_32(p)                                                                                        \
    _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(Load32(p)), _mm_setzero_si128()),                 \
                       _mm_setzero_si128())
// Reads four bytes through memcpy, so p need not be aligned.
static inline int Load32(const uint8_t* p) {
    int v;
    std::memcpy(&v, p, 4);
    return v;
}
#include "graphics/pixel_kernels.inc"
#undef VW
#undef ADDS_U8
#undef SUBS_U8
#undef WIDEN_8_16
#undef WIDEN_8_32
} // namespace sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
// The target attribute lets these functions use AVX2 instructions even when the rest of the file
// is built without them; RowKernelsAt hands them out only when Best is slAVX2.
#define VW 32
#define ADDS_U8(a, b) ((vu32)_mm256_adds_epu8((__m256i)(a), (__m256i)(b)))
#define SUBS_U8(a, b) ((vu32)_mm256_subs_epu8((__m256i)(a), (__m256i)(b)))
#define WIDEN_8_16(p) _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))
#define WIDEN_8_32(p) _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))
#include "graphics/pixel_kernels.inc"
#undef VW
#undef ADDS_U8
#undef SUBS_U8
#undef WIDEN_8_16
#undef WIDEN_8_32
} // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif // VOBE_X86

// Checks from the highest level down and returns the first one the CPU supports. The level > Best
// comparisons elsewhere rely on a larger value meaning a higher level.
TSimdLevel DetectLevel() {
#ifdef VOBE_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return slAVX2;
    if (__builtin_cpu_supports("sse2")) return slSSE2;
#endif
    return slReference;
}

// Best is found once, during static initialisation, and Current starts at it.
const TSimdLevel Best = DetectLevel();
// Relaxed loads and stores suffice because only the level number is shared; the tables it selects
// are constant.
std::atomic<int> Current{Best};

} // namespace

TSimdLevel BestSimdLevel() {
    return Best;
}
TSimdLevel GetSimdLevel() {
    return static_cast<TSimdLevel>(Current.load(std::memory_order_relaxed));
}

TSimdLevel SetSimdLevel(TSimdLevel level) {
    // Requests above what the CPU supports are lowered to Best, and the level actually set is
    // returned.
    if (level > Best) level = Best;
    Current.store(level, std::memory_order_relaxed);
    return level;
}

const TRowKernels* RowKernelsAt(TSimdLevel level, int32_t bitCount) {
    // Only 15, 16 and 32 bits have kernels; any other depth gives nullptr, which callers must
    // check.
    int idx = bitCount == 15 ? 0 : bitCount == 16 ? 1 : bitCount == 32 ? 2 : -1;
    if (idx < 0) return nullptr;
    // Capping again here means that no caller-supplied level can select AVX2 or SSE2 tables on a
    // CPU that lacks them.
    if (level > Best) level = Best;
#ifdef VOBE_X86
    static const TRowKernels* const Sse[3] = {&sse2::K15, &sse2::K16, &sse2::K32};
    static const TRowKernels* const Avx[3] = {&avx2::K15, &avx2::K16, &avx2::K32};
    if (level == slAVX2) return Avx[idx];
    if (level == slSSE2) return Sse[idx];
#endif
    static const TRowKernels* const Ref[3] = {&ref::K15, &ref::K16, &ref::K32};
    return Ref[idx];
}

// Uses whatever level SetSimdLevel last stored, or Best if it was never called.
const TRowKernels* RowKernels(int32_t bitCount) {
    return RowKernelsAt(GetSimdLevel(), bitCount);
}

} // namespace vobe

// The decoder's kernels for AVX2 (built with -mavx2; see jpeg_simd.h).
// The IDCT carries a whole row, or a whole column, of eight 32-bit lanes
// in one register, with AVX2's 32-bit low multiply; the row kernels are
// those of jpeg_simd_rows.h in VEX encoding with SSSE3's byte shuffle.
#include "codecs/jpeg/jpeg_simd.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstring>

namespace zol::jpeg_simd {

namespace {

#include "codecs/jpeg/jpeg_simd_avx2_transpose.h"
#include "codecs/jpeg/jpeg_simd_idct.h"
#include "codecs/jpeg/jpeg_simd_rows.h"

struct Ops {
    using V = __m256i;
    static V add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
    static V shl13(V a) { return _mm256_slli_epi32(a, 13); }
    static V mul(V a, int c) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(c)); }
};

template <int N>
inline __m256i descale(__m256i x) {
    return _mm256_srai_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1 << (N - 1))), N);
}

// mask ? a : b
inline __m256i select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

// As in the SSE2 kernel: t = (v + 128) mod 1024, above 639 is 0, the pack
// saturates the rest.
inline __m256i rangeLimit(__m256i v) {
    const __m256i t = _mm256_and_si256(_mm256_add_epi32(v, _mm256_set1_epi32(128)), _mm256_set1_epi32(1023));
    return _mm256_andnot_si256(_mm256_cmpgt_epi32(t, _mm256_set1_epi32(639)), t);
}

void idctIslow(const int16_t* coef, const int32_t* multipliers, uint8_t* const* rows, uint32_t col) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i in[8], out[8];
    // Pass 1: all eight columns at once; a column whose AC terms are all
    // zero takes its DC value times 4.
    __m256i ac = zero;
    for (int r = 0; r < 8; ++r) {
        const __m256i c32 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r)));
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(multipliers + 8 * r));
        in[r] = _mm256_mullo_epi32(c32, q);
        if (r > 0) ac = _mm256_or_si256(ac, c32);
    }
    __m256i flat = _mm256_cmpeq_epi32(ac, zero);
    __m256i dc = _mm256_slli_epi32(in[0], 2);
    inverse8<Ops>(in, out);
    for (int r = 0; r < 8; ++r) in[r] = select(flat, dc, descale<11>(out[r]));
    // Pass 2: all eight rows at once, after the transpose in[k] holds
    // element k of every row; a row whose AC terms are all zero takes its
    // descaled DC value.
    transpose8(in);
    ac = zero;
    for (int k = 1; k < 8; ++k) ac = _mm256_or_si256(ac, in[k]);
    flat = _mm256_cmpeq_epi32(ac, zero);
    dc = descale<5>(in[0]);
    inverse8<Ops>(in, out);
    for (int k = 0; k < 8; ++k) out[k] = rangeLimit(select(flat, dc, descale<18>(out[k])));
    transpose8(out);
    // Rows 0-3 and 4-7 to bytes: each 128-bit half of a pack holds four
    // columns of four rows; the permutation puts each row's eight bytes
    // together.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int r = 0; r < 8; r += 4) {
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(out[r], out[r + 1]),
                                                  _mm256_packs_epi32(out[r + 2], out[r + 3]));
        const __m256i rowsInOrder = _mm256_permutevar8x32_epi32(bytes, order);
        const __m128i lo = _mm256_castsi256_si128(rowsInOrder);
        const __m128i hi = _mm256_extracti128_si256(rowsInOrder, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[r] + col), lo);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[r + 1] + col), _mm_srli_si128(lo, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[r + 2] + col), hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[r + 3] + col), _mm_srli_si128(hi, 8));
    }
}

constexpr Kernels kernels = {Level::avx2,
                             "avx2",
                             idctIslow,
                             yccRgbRow,
                             h2v1FancyMiddle,
                             h2v2FancyMiddle,
                             v2FancyRow,
                             ZOL_SWAP_RED_BLUE,
                             avx2FdctQuantize,
                             avx2RgbYccRow,
                             avx2H2v1DownsampleRow,
                             avx2H2v2DownsampleRow};
#undef ZOL_SWAP_RED_BLUE

}  // namespace

const Kernels* avx2Kernels() { return &kernels; }

}  // namespace zol::jpeg_simd

#else

const zol::jpeg_simd::Kernels* zol::jpeg_simd::avx2Kernels() { return nullptr; }

#endif

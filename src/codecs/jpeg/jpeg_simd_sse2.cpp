// The decoder's kernels for SSE2 (built with -msse2; see jpeg_simd.h).
// The IDCT carries four columns, or four rows, of 32-bit lanes at a time;
// SSE2 has no 32-bit low multiply, so mul builds it from two 32x32->64
// multiplies.
#include "codecs/jpeg/jpeg_simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

namespace zol::jpeg_simd {

namespace {

#include "codecs/jpeg/jpeg_simd_idct.h"
#include "codecs/jpeg/jpeg_simd_rows.h"

struct Ops {
    using V = __m128i;
    static V add(V a, V b) { return _mm_add_epi32(a, b); }
    static V sub(V a, V b) { return _mm_sub_epi32(a, b); }
    static V shl13(V a) { return _mm_slli_epi32(a, 13); }
    static V mullo(V a, V b) {
        const V even = _mm_mul_epu32(a, b);
        const V odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
    static V mul(V a, int c) { return mullo(a, _mm_set1_epi32(c)); }
};

template <int N>
inline __m128i descale(__m128i x) {
    return _mm_srai_epi32(_mm_add_epi32(x, _mm_set1_epi32(1 << (N - 1))), N);
}

// mask ? a : b
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The range-limit table of the IDCT as arithmetic: with t = (v + 128) mod
// 1024, t up to 255 is the sample, 256..639 are 255, the rest 0; here t
// above 639 becomes 0 and the final pack saturates the others.
inline __m128i rangeLimit(__m128i v) {
    const __m128i t = _mm_and_si128(_mm_add_epi32(v, _mm_set1_epi32(128)), _mm_set1_epi32(1023));
    return _mm_andnot_si128(_mm_cmpgt_epi32(t, _mm_set1_epi32(639)), t);
}

inline void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i t0 = _mm_unpacklo_epi32(a, b);
    const __m128i t1 = _mm_unpacklo_epi32(c, d);
    const __m128i t2 = _mm_unpackhi_epi32(a, b);
    const __m128i t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}

// m[r][h] (row r, columns 4h..4h+3) transposed in place.
inline void transpose8(__m128i m[8][2]) {
    for (int g = 0; g < 2; ++g) transpose4(m[4 * g][g], m[4 * g + 1][g], m[4 * g + 2][g], m[4 * g + 3][g]);
    transpose4(m[0][1], m[1][1], m[2][1], m[3][1]);
    transpose4(m[4][0], m[5][0], m[6][0], m[7][0]);
    for (int i = 0; i < 4; ++i) {
        const __m128i t = m[i][1];
        m[i][1] = m[4 + i][0];
        m[4 + i][0] = t;
    }
}

void idctIslow(const int16_t* coef, const int32_t* multipliers, uint8_t* const* rows, uint32_t col) {
    const __m128i zero = _mm_setzero_si128();
    __m128i m[8][2];
    // Pass 1: columns, four at a time; a column whose AC terms are all
    // zero takes its DC value times 4.
    for (int h = 0; h < 2; ++h) {
        __m128i in[8], out[8];
        __m128i ac = zero;
        for (int r = 0; r < 8; ++r) {
            const __m128i c16 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coef + 8 * r + 4 * h));
            const __m128i c32 = _mm_srai_epi32(_mm_unpacklo_epi16(c16, c16), 16);
            const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(multipliers + 8 * r + 4 * h));
            in[r] = Ops::mullo(c32, q);
            if (r > 0) ac = _mm_or_si128(ac, c32);
        }
        const __m128i flat = _mm_cmpeq_epi32(ac, zero);
        const __m128i dc = _mm_slli_epi32(in[0], 2);
        inverse8<Ops>(in, out);
        for (int r = 0; r < 8; ++r) m[r][h] = select(flat, dc, descale<11>(out[r]));
    }
    // Pass 2: rows, four at a time, after the transpose m[k][g] holds
    // element k of rows 4g..4g+3; a row whose AC terms are all zero takes
    // its descaled DC value.
    transpose8(m);
    for (int g = 0; g < 2; ++g) {
        __m128i in[8], out[8];
        __m128i ac = zero;
        for (int k = 0; k < 8; ++k) {
            in[k] = m[k][g];
            if (k > 0) ac = _mm_or_si128(ac, in[k]);
        }
        const __m128i flat = _mm_cmpeq_epi32(ac, zero);
        const __m128i dc = descale<5>(in[0]);
        inverse8<Ops>(in, out);
        for (int k = 0; k < 8; ++k) m[k][g] = rangeLimit(select(flat, dc, descale<18>(out[k])));
    }
    transpose8(m);
    for (int r = 0; r < 8; r += 2) {
        const __m128i bytes =
            _mm_packus_epi16(_mm_packs_epi32(m[r][0], m[r][1]), _mm_packs_epi32(m[r + 1][0], m[r + 1][1]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[r] + col), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[r + 1] + col), _mm_srli_si128(bytes, 8));
    }
}

// The encoder has no SSE2 kernels: its colour conversion needs a byte
// shuffle and its quantiser per-lane shifts, which SSE2 lacks.
constexpr Kernels kernels = {Level::sse2,
                             "sse2",
                             idctIslow,
                             yccRgbRow,
                             h2v1FancyMiddle,
                             h2v2FancyMiddle,
                             v2FancyRow,
                             ZOL_SWAP_RED_BLUE,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr};
#undef ZOL_SWAP_RED_BLUE

}  // namespace

const Kernels* sse2Kernels() { return &kernels; }

}  // namespace zol::jpeg_simd

#else

const zol::jpeg_simd::Kernels* zol::jpeg_simd::sse2Kernels() { return nullptr; }

#endif

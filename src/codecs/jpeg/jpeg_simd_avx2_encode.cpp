// The encoder's kernels for AVX2 (built with -mavx2; see jpeg_simd.h): the
// forward DCT with the quantisation, the RGB to YCbCr conversion and the
// 2:1 downsampling. Each gives exactly what the scalar code of its module
// gives (jpeg_fdct_islow.cpp, jpeg_forward_dct.cpp, jpeg_color_convert.cpp,
// jpeg_downsample.cpp), for every input.
#include "codecs/jpeg/jpeg_simd.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace zol::jpeg_simd {

namespace {

using V = __m256i;

inline V add(V a, V b) { return _mm256_add_epi32(a, b); }
inline V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
inline V mul(V a, int c) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(c)); }

template <int N>
inline V descale(V x) {
    return _mm256_srai_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1 << (N - 1))), N);
}

#include "codecs/jpeg/jpeg_simd_avx2_transpose.h"

// One 1-D pass of the forward DCT on eight vectors (element k of eight
// independent lines in d[k]), in place. The first pass shifts outputs 0
// and 4 up by 2 and descales the others by 11 bits; the second rounds 0
// and 4 down by 2 bits and descales the others by 15.
template <bool First>
inline void forward8(V d[8]) {
    const V tmp0 = add(d[0], d[7]);
    V tmp7 = sub(d[0], d[7]);
    const V tmp1 = add(d[1], d[6]);
    V tmp6 = sub(d[1], d[6]);
    const V tmp2 = add(d[2], d[5]);
    V tmp5 = sub(d[2], d[5]);
    const V tmp3 = add(d[3], d[4]);
    V tmp4 = sub(d[3], d[4]);

    const V tmp10 = add(tmp0, tmp3);
    const V tmp13 = sub(tmp0, tmp3);
    const V tmp11 = add(tmp1, tmp2);
    const V tmp12 = sub(tmp1, tmp2);
    if constexpr (First) {
        d[0] = _mm256_slli_epi32(add(tmp10, tmp11), 2);
        d[4] = _mm256_slli_epi32(sub(tmp10, tmp11), 2);
    } else {
        d[0] = descale<2>(add(tmp10, tmp11));
        d[4] = descale<2>(sub(tmp10, tmp11));
    }
    constexpr int shift = First ? 11 : 15;
    V z1 = mul(add(tmp12, tmp13), 4433);  // FIX_0_541196100
    d[2] = descale<shift>(add(z1, mul(tmp13, 6270)));
    d[6] = descale<shift>(add(z1, mul(tmp12, -15137)));

    z1 = add(tmp4, tmp7);
    V z2 = add(tmp5, tmp6);
    V z3 = add(tmp4, tmp6);
    V z4 = add(tmp5, tmp7);
    const V z5 = mul(add(z3, z4), 9633);
    tmp4 = mul(tmp4, 2446);
    tmp5 = mul(tmp5, 16819);
    tmp6 = mul(tmp6, 25172);
    tmp7 = mul(tmp7, 12299);
    z1 = mul(z1, -7373);
    z2 = mul(z2, -20995);
    z3 = add(mul(z3, -16069), z5);
    z4 = add(mul(z4, -3196), z5);
    d[7] = descale<shift>(add(add(tmp4, z1), z3));
    d[5] = descale<shift>(add(add(tmp5, z2), z4));
    d[3] = descale<shift>(add(add(tmp6, z2), z3));
    d[1] = descale<shift>(add(add(tmp7, z1), z4));
}

// The quotient of eight coefficients as the scalar quantiser forms it:
// the magnitude plus half, times the reciprocal as 64 bits, shifted right,
// the low 32 bits with the value's sign again.
inline V quantize(V value, V reciprocal, V half, V shift) {
    const V sign = _mm256_srai_epi32(value, 31);
    const V magnitude = add(sub(_mm256_xor_si256(value, sign), sign), half);
    const V low32 = _mm256_set1_epi64x(0xFFFFFFFF);
    const V even = _mm256_srlv_epi64(_mm256_mul_epu32(magnitude, reciprocal), _mm256_and_si256(shift, low32));
    const V odd = _mm256_srlv_epi64(
        _mm256_mul_epu32(_mm256_srli_epi64(magnitude, 32), _mm256_srli_epi64(reciprocal, 32)),
        _mm256_srli_epi64(shift, 32));
    const V quotient = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
    return sub(_mm256_xor_si256(quotient, sign), sign);
}

inline V load8(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }

}  // namespace

void avx2FdctQuantize(const uint8_t* const* rows, uint32_t col, uint32_t count, const uint32_t* reciprocal,
                      const int32_t* half, const int32_t* shift, int16_t (*out)[64]) {
    const V center = _mm256_set1_epi32(128);
    for (uint32_t b = 0; b < count; ++b, col += 8) {
        V d[8];
        for (int r = 0; r < 8; ++r) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[r] + col));
            d[r] = sub(_mm256_cvtepu8_epi32(bytes), center);
        }
        // Rows: after the transpose d[k] holds element k of every row.
        transpose8(d);
        forward8<true>(d);
        // Columns: d[r] holds row r of the row pass's output.
        transpose8(d);
        forward8<false>(d);
        // d[k] is row k of the coefficients, natural order.
        for (int k = 0; k < 8; k += 2) {
            V q[2];
            for (int h = 0; h < 2; ++h) {
                const int i = 8 * (k + h);
                const V v = quantize(d[k + h], load8(reciprocal + i), load8(half + i), load8(shift + i));
                // The low 16 bits, as the scalar cast keeps them.
                q[h] = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
            }
            const V packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(q[0], q[1]), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<V*>(out[b] + 8 * k), packed);
        }
    }
}

namespace {

constexpr int SCALEBITS = 16;
constexpr int32_t fix(double x) { return static_cast<int32_t>(x * (1L << SCALEBITS) + 0.5); }
constexpr int32_t Y_R = fix(0.29900), Y_G = fix(0.58700), Y_B = fix(0.11400);
constexpr int32_t CB_R = fix(0.16874), CB_G = fix(0.33126), HALF_SCALE = fix(0.50000);
constexpr int32_t CR_G = fix(0.41869), CR_B = fix(0.08131);
constexpr int32_t Y_BIAS = 1 << (SCALEBITS - 1);
constexpr int32_t CBCR_BIAS = (128 << SCALEBITS) + (1 << (SCALEBITS - 1)) - 1;
static_assert(HALF_SCALE == 1 << 15, "the B term of Cb and the R term of Cr are shifts");

// Two 16-bit coefficients as the lane pattern of _mm256_madd_epi16.
inline V pair(int lo, int hi) {
    return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | (static_cast<uint32_t>(lo) & 0xFFFF)));
}

// Eight pixels: r, g and b each as 32-bit lanes; y, cb and cr come back
// the same way.
inline void toYcc(V r, V g, V b, V* y, V* cb, V* cr) {
    const V rg = _mm256_or_si256(r, _mm256_slli_epi32(g, 16));
    const V gb = _mm256_or_si256(g, _mm256_slli_epi32(b, 16));
    // 38470 G does not fit a signed 16-bit factor: G * (38470 - 65536) + G * 65536.
    V sum = add(_mm256_madd_epi16(rg, pair(Y_R, Y_G - 65536)), _mm256_slli_epi32(g, 16));
    sum = add(add(sum, _mm256_madd_epi16(b, pair(Y_B, 0))), _mm256_set1_epi32(Y_BIAS));
    *y = _mm256_srli_epi32(sum, SCALEBITS);
    sum = add(_mm256_madd_epi16(rg, pair(-CB_R, -CB_G)), _mm256_slli_epi32(b, 15));
    *cb = _mm256_srai_epi32(add(sum, _mm256_set1_epi32(CBCR_BIAS)), SCALEBITS);
    sum = add(_mm256_madd_epi16(gb, pair(-CR_G, -CR_B)), _mm256_slli_epi32(r, 15));
    *cr = _mm256_srai_epi32(add(sum, _mm256_set1_epi32(CBCR_BIAS)), SCALEBITS);
}

// Sixteen 32-bit lanes (0..255) of lo and hi as sixteen bytes in order.
inline __m128i bytes16(V lo, V hi) {
    const V words = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

}  // namespace

void avx2RgbYccRow(const uint8_t* rgb, uint8_t* y, uint8_t* cb, uint8_t* cr, size_t width) {
    // Four pixels of each 128-bit half, spread into 32-bit lanes.
    const V takeR = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1));
    const V takeG = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1));
    const V takeB = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1));
    size_t i = 0;
    // Each group of eight pixels reads 16 bytes from its fifth pixel on,
    // four past its end, so the last two pixels of the row are left to the
    // loop below.
    for (; i + 18 <= width; i += 16) {
        V ys[2], cbs[2], crs[2];
        for (int h = 0; h < 2; ++h) {
            const uint8_t* p = rgb + 3 * (i + 8 * h);
            const V px = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
            toYcc(_mm256_shuffle_epi8(px, takeR), _mm256_shuffle_epi8(px, takeG), _mm256_shuffle_epi8(px, takeB),
                  &ys[h], &cbs[h], &crs[h]);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i), bytes16(ys[0], ys[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + i), bytes16(cbs[0], cbs[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + i), bytes16(crs[0], crs[1]));
    }
    for (; i < width; ++i) {
        const int32_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        y[i] = static_cast<uint8_t>((Y_R * r + Y_G * g + Y_B * b + Y_BIAS) >> SCALEBITS);
        cb[i] = static_cast<uint8_t>((-CB_R * r - CB_G * g + HALF_SCALE * b + CBCR_BIAS) >> SCALEBITS);
        cr[i] = static_cast<uint8_t>((HALF_SCALE * r - CR_G * g - CR_B * b + CBCR_BIAS) >> SCALEBITS);
    }
}

namespace {

// Sixteen 16-bit lanes (0..255) as sixteen bytes in order.
inline __m128i bytesOfWords(V w) {
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(w, w), 0x08));
}

}  // namespace

void avx2H2v1DownsampleRow(const uint8_t* in, uint8_t* out, size_t width) {
    const V ones = _mm256_set1_epi8(1);
    const V bias = _mm256_set1_epi32(1 << 16);  // 0, 1 alternating
    size_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const V sums = _mm256_maddubs_epi16(load8(in + 2 * i), ones);
        const V w = _mm256_srli_epi16(_mm256_add_epi16(sums, bias), 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytesOfWords(w));
    }
    for (; i < width; ++i) out[i] = static_cast<uint8_t>((in[2 * i] + in[2 * i + 1] + (i & 1)) >> 1);
}

void avx2H2v2DownsampleRow(const uint8_t* in0, const uint8_t* in1, uint8_t* out, size_t width) {
    const V ones = _mm256_set1_epi8(1);
    const V bias = _mm256_set1_epi32((2 << 16) | 1);  // 1, 2 alternating
    size_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const V sums = _mm256_add_epi16(_mm256_maddubs_epi16(load8(in0 + 2 * i), ones),
                                        _mm256_maddubs_epi16(load8(in1 + 2 * i), ones));
        const V w = _mm256_srli_epi16(_mm256_add_epi16(sums, bias), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytesOfWords(w));
    }
    for (; i < width; ++i) {
        out[i] = static_cast<uint8_t>((in0[2 * i] + in0[2 * i + 1] + in1[2 * i] + in1[2 * i + 1] + 1 + (i & 1)) >> 2);
    }
}

}  // namespace zol::jpeg_simd

#endif

// The row kernels of jpeg_simd.h (colour conversion and upsampling) on
// 128-bit vectors, for the kernel files only: each includes it inside its
// own anonymous namespace after <immintrin.h>, so the SSE2 file gets SSE2
// code and the AVX2 file the same kernels in VEX encoding, with SSSE3's
// byte shuffle for the RGB interleave. Not a header of its own: no include
// guard, no namespace.
//
// Every kernel gives exactly the scalar modules' samples:
// - colour: the scalar tables hold floor((c * x + 32768) / 65536) for
//   x = Cb or Cr - 128 and 16-bit fixed-point constants c; c is split into
//   a multiple of 65536 (added as k * x) and a remainder that fits a
//   signed 16-bit multiplier, whose product with x plus 32768 comes out
//   exact in 32 bits from pmaddwd; the clamp to 0..255 is the unsigned
//   saturation of the final pack;
// - upsampling: sums of at most 16 * 255 + 8 in 16-bit lanes.

// floor((c * x + 32768) / 65536) for eight signed x and |c| < 32768.
inline __m128i roundedProduct(__m128i x, int c) {
    const __m128i two = _mm_set1_epi16(2);
    const __m128i k = _mm_set1_epi32(static_cast<int>((16384u << 16) | (static_cast<uint32_t>(c) & 0xFFFFu)));
    const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, two), k), 16);
    const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, two), k), 16);
    return _mm_packs_epi32(lo, hi);
}

// floor((-22554 cb - 46802 cr + 32768) / 65536) + cr, the green offset
// without its -cr part.
inline __m128i greenRemainder(__m128i xb, __m128i xr) {
    const __m128i k = _mm_set1_epi32(static_cast<int>((18734u << 16) | (static_cast<uint32_t>(-22554) & 0xFFFFu)));
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(xb, xr), k), half), 16);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(xb, xr), k), half), 16);
    return _mm_packs_epi32(lo, hi);
}

// R, G and B of eight pixels as 16-bit lanes (not yet clamped).
inline void yccToRgb16(__m128i y, __m128i cb, __m128i cr, __m128i* r, __m128i* g, __m128i* b) {
    const __m128i center = _mm_set1_epi16(128);
    const __m128i xb = _mm_sub_epi16(cb, center);
    const __m128i xr = _mm_sub_epi16(cr, center);
    // 1.40200 = 65536 + 26345 sixty-five-thousandths.
    *r = _mm_add_epi16(_mm_add_epi16(y, xr), roundedProduct(xr, 26345));
    // 1.77200 = 2 * 65536 - 14942.
    *b = _mm_add_epi16(_mm_add_epi16(y, _mm_add_epi16(xb, xb)), roundedProduct(xb, -14942));
    // -0.71414 = -65536 + 18734, -0.34414 = -22554.
    *g = _mm_add_epi16(_mm_sub_epi16(y, xr), greenRemainder(xb, xr));
}

// Sixteen pixels from their R, G and B bytes to 48 interleaved bytes.
inline void storeRgb(uint8_t* out, __m128i r, __m128i g, __m128i b) {
#if defined(__SSSE3__)
    // Byte j of output vector k takes pixel (16k + j) / 3 of channel
    // (16k + j) % 3, from the channel's vector or (0x80) nothing.
    struct Masks {
        alignas(16) uint8_t m[3][3][16];
    };
    static constexpr Masks masks = [] {
        Masks t{};
        for (int k = 0; k < 3; ++k)
            for (int ch = 0; ch < 3; ++ch)
                for (int j = 0; j < 16; ++j) {
                    const int n = 16 * k + j;
                    t.m[k][ch][j] = static_cast<uint8_t>(n % 3 == ch ? n / 3 : 0x80);
                }
        return t;
    }();
    for (int k = 0; k < 3; ++k) {
        const __m128i v = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(r, _mm_load_si128(reinterpret_cast<const __m128i*>(masks.m[k][0]))),
                         _mm_shuffle_epi8(g, _mm_load_si128(reinterpret_cast<const __m128i*>(masks.m[k][1])))),
            _mm_shuffle_epi8(b, _mm_load_si128(reinterpret_cast<const __m128i*>(masks.m[k][2]))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), v);
    }
#else
    // Pixels as R G B 0 words, each pair of them squeezed to six bytes
    // in its 64-bit half, the halves joined to twelve bytes; the stores
    // overlap, each writing over the four unused bytes of the one before.
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgLo = _mm_unpacklo_epi8(r, g);
    const __m128i rgHi = _mm_unpackhi_epi8(r, g);
    const __m128i bLo = _mm_unpacklo_epi8(b, zero);
    const __m128i bHi = _mm_unpackhi_epi8(b, zero);
    const __m128i px[4] = {_mm_unpacklo_epi16(rgLo, bLo), _mm_unpackhi_epi16(rgLo, bLo), _mm_unpacklo_epi16(rgHi, bHi),
                           _mm_unpackhi_epi16(rgHi, bHi)};
    const __m128i low24 = _mm_set1_epi64x(0x0000000000FFFFFFll);
    const __m128i next24 = _mm_set1_epi64x(0x0000FFFFFF000000ll);
    __m128i packed[4];
    for (int k = 0; k < 4; ++k) {
        const __m128i q = _mm_or_si128(_mm_and_si128(px[k], low24), _mm_and_si128(_mm_srli_epi64(px[k], 8), next24));
        packed[k] = _mm_or_si128(_mm_move_epi64(q), _mm_slli_si128(_mm_unpackhi_epi64(q, q), 6));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), packed[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), packed[2]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 36), packed[3]);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(packed[3], 8));
    std::memcpy(out + 44, &last, 4);
#endif
}

inline int clampSample(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The conversion of one pixel by the same arithmetic, for the tail.
inline void yccToRgbScalar(int y, int cb, int cr, uint8_t* out) {
    const int xb = cb - 128;
    const int xr = cr - 128;
    out[0] = static_cast<uint8_t>(clampSample(y + ((91881 * xr + 32768) >> 16)));
    out[1] = static_cast<uint8_t>(clampSample(y + ((-22554 * xb - 46802 * xr + 32768) >> 16)));
    out[2] = static_cast<uint8_t>(clampSample(y + ((116130 * xb + 32768) >> 16)));
}

void yccRgbRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgb, size_t width) {
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
        const __m128i cbv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i));
        const __m128i crv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i));
        __m128i rLo, gLo, bLo, rHi, gHi, bHi;
        yccToRgb16(_mm_unpacklo_epi8(yv, zero), _mm_unpacklo_epi8(cbv, zero), _mm_unpacklo_epi8(crv, zero), &rLo,
                   &gLo, &bLo);
        yccToRgb16(_mm_unpackhi_epi8(yv, zero), _mm_unpackhi_epi8(cbv, zero), _mm_unpackhi_epi8(crv, zero), &rHi,
                   &gHi, &bHi);
        storeRgb(rgb + 3 * i, _mm_packus_epi16(rLo, rHi), _mm_packus_epi16(gLo, gHi), _mm_packus_epi16(bLo, bHi));
    }
    for (; i < width; ++i) yccToRgbScalar(y[i], cb[i], cr[i], rgb + 3 * i);
}

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// out[2i] = (3 in[i] + in[i-1] + 1) >> 2, out[2i+1] = (3 in[i] + in[i+1] + 2) >> 2.
void h2v1FancyMiddle(const uint8_t* in, uint8_t* out, size_t width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i two = _mm_set1_epi16(2);
    size_t i = 1;
    for (; i + 17 <= width; i += 16) {
        const __m128i l = load16(in + i - 1), c = load16(in + i), r = load16(in + i + 1);
        __m128i even[2], odd[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i c16 = h ? _mm_unpackhi_epi8(c, zero) : _mm_unpacklo_epi8(c, zero);
            const __m128i l16 = h ? _mm_unpackhi_epi8(l, zero) : _mm_unpacklo_epi8(l, zero);
            const __m128i r16 = h ? _mm_unpackhi_epi8(r, zero) : _mm_unpacklo_epi8(r, zero);
            const __m128i c3 = _mm_add_epi16(c16, _mm_add_epi16(c16, c16));
            even[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, l16), one), 2);
            odd[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, r16), two), 2);
        }
        const __m128i e = _mm_packus_epi16(even[0], even[1]);
        const __m128i o = _mm_packus_epi16(odd[0], odd[1]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(e, o));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(e, o));
    }
    for (; i + 1 < width; ++i) {
        const int c3 = in[i] * 3;
        out[2 * i] = static_cast<uint8_t>((c3 + in[i - 1] + 1) >> 2);
        out[2 * i + 1] = static_cast<uint8_t>((c3 + in[i + 1] + 2) >> 2);
    }
}

// With column sums s[i] = 3 near[i] + far[i]:
// out[2i] = (3 s[i] + s[i-1] + 8) >> 4, out[2i+1] = (3 s[i] + s[i+1] + 7) >> 4.
void h2v2FancyMiddle(const uint8_t* nearRow, const uint8_t* farRow, uint8_t* out, size_t width) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i eight = _mm_set1_epi16(8);
    const __m128i seven = _mm_set1_epi16(7);
    auto colsum = [&](const uint8_t* n, const uint8_t* f, int h) {
        const __m128i nv = load16(n), fv = load16(f);
        const __m128i n16 = h ? _mm_unpackhi_epi8(nv, zero) : _mm_unpacklo_epi8(nv, zero);
        const __m128i f16 = h ? _mm_unpackhi_epi8(fv, zero) : _mm_unpacklo_epi8(fv, zero);
        return _mm_add_epi16(_mm_add_epi16(n16, _mm_add_epi16(n16, n16)), f16);
    };
    size_t i = 1;
    for (; i + 17 <= width; i += 16) {
        __m128i even[2], odd[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i s = colsum(nearRow + i, farRow + i, h);
            const __m128i sl = colsum(nearRow + i - 1, farRow + i - 1, h);
            const __m128i sr = colsum(nearRow + i + 1, farRow + i + 1, h);
            const __m128i s3 = _mm_add_epi16(s, _mm_add_epi16(s, s));
            even[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(s3, sl), eight), 4);
            odd[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(s3, sr), seven), 4);
        }
        const __m128i e = _mm_packus_epi16(even[0], even[1]);
        const __m128i o = _mm_packus_epi16(odd[0], odd[1]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(e, o));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(e, o));
    }
    for (; i + 1 < width; ++i) {
        const int s = nearRow[i] * 3 + farRow[i];
        const int sl = nearRow[i - 1] * 3 + farRow[i - 1];
        const int sr = nearRow[i + 1] * 3 + farRow[i + 1];
        out[2 * i] = static_cast<uint8_t>((s * 3 + sl + 8) >> 4);
        out[2 * i + 1] = static_cast<uint8_t>((s * 3 + sr + 7) >> 4);
    }
}

// (3 near + far + bias) >> 2.
void v2FancyRow(const uint8_t* nearRow, const uint8_t* farRow, uint8_t* out, size_t width, int bias) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i b = _mm_set1_epi16(static_cast<int16_t>(bias));
    size_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m128i nv = load16(nearRow + i), fv = load16(farRow + i);
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i n16 = h ? _mm_unpackhi_epi8(nv, zero) : _mm_unpacklo_epi8(nv, zero);
            const __m128i f16 = h ? _mm_unpackhi_epi8(fv, zero) : _mm_unpacklo_epi8(fv, zero);
            half[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(n16, _mm_add_epi16(n16, n16)), f16), b), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(half[0], half[1]));
    }
    for (; i < width; ++i) out[i] = static_cast<uint8_t>((nearRow[i] * 3 + farRow[i] + bias) >> 2);
}

#if defined(__SSSE3__)
// Five pixels a 16-byte step (the sixteenth byte is stored unchanged and
// rewritten by the next step or the tail), so in place works too.
void swapRedBlueRow(const uint8_t* in, uint8_t* out, size_t pixels) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    const size_t bytes = 3 * pixels;
    size_t i = 0;
    for (; i + 16 <= bytes; i += 15) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(v, order));
    }
    for (; i < bytes; i += 3) {
        const uint8_t first = in[i];
        out[i] = in[i + 2];
        out[i + 1] = in[i + 1];
        out[i + 2] = first;
    }
}
#define ZOL_SWAP_RED_BLUE swapRedBlueRow
#else
#define ZOL_SWAP_RED_BLUE nullptr
#endif

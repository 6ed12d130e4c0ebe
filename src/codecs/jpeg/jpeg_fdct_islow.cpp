// The slow but accurate integer forward DCT, on one 8x8 block in place.
//
// A scaled version of the Loeffler, Ligtenberg and Moschytz factorisation
// (12 multiplies, 32 adds per 1-D pass), with the even part simplified.
// The multipliers are fixed-point with CONST_BITS fraction bits. The first
// (row) pass leaves its results scaled up by 2^PASS1_BITS for precision;
// the second (column) pass takes that scaling out again but leaves the
// overall factor of 8 that the quantiser's divisors account for.
#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol {

namespace {

constexpr int CONST_BITS = 13;
constexpr int PASS1_BITS = 2;

// round(x * 2^CONST_BITS)
constexpr INT32 FIX_0_298631336 = 2446;
constexpr INT32 FIX_0_390180644 = 3196;
constexpr INT32 FIX_0_541196100 = 4433;
constexpr INT32 FIX_0_765366865 = 6270;
constexpr INT32 FIX_0_899976223 = 7373;
constexpr INT32 FIX_1_175875602 = 9633;
constexpr INT32 FIX_1_501321110 = 12299;
constexpr INT32 FIX_1_847759065 = 15137;
constexpr INT32 FIX_1_961570560 = 16069;
constexpr INT32 FIX_2_053119869 = 16819;
constexpr INT32 FIX_2_562915447 = 20995;
constexpr INT32 FIX_3_072711026 = 25172;

// One 1-D pass over eight elements spaced `stride` apart. The even outputs
// 0 and 4 are shifted up by `dc_shift` (row pass) or rounded down by
// `dc_descale` (column pass); everything multiplied is descaled by
// `descale` bits.
inline void fdct_1d(DCTELEM* d, int stride, int dc_shift, int dc_descale, int descale) {
    const INT32 tmp0 = d[0 * stride] + d[7 * stride];
    INT32 tmp7 = d[0 * stride] - d[7 * stride];
    const INT32 tmp1 = d[1 * stride] + d[6 * stride];
    INT32 tmp6 = d[1 * stride] - d[6 * stride];
    const INT32 tmp2 = d[2 * stride] + d[5 * stride];
    INT32 tmp5 = d[2 * stride] - d[5 * stride];
    const INT32 tmp3 = d[3 * stride] + d[4 * stride];
    INT32 tmp4 = d[3 * stride] - d[4 * stride];

    // Even part.
    const INT32 tmp10 = tmp0 + tmp3;
    const INT32 tmp13 = tmp0 - tmp3;
    const INT32 tmp11 = tmp1 + tmp2;
    const INT32 tmp12 = tmp1 - tmp2;

    if (dc_descale == 0) {
        d[0 * stride] = static_cast<DCTELEM>((tmp10 + tmp11) * (INT32{1} << dc_shift));
        d[4 * stride] = static_cast<DCTELEM>((tmp10 - tmp11) * (INT32{1} << dc_shift));
    } else {
        d[0 * stride] = static_cast<DCTELEM>(DESCALE(tmp10 + tmp11, dc_descale));
        d[4 * stride] = static_cast<DCTELEM>(DESCALE(tmp10 - tmp11, dc_descale));
    }

    INT32 z1 = (tmp12 + tmp13) * FIX_0_541196100;
    d[2 * stride] = static_cast<DCTELEM>(DESCALE(z1 + tmp13 * FIX_0_765366865, descale));
    d[6 * stride] = static_cast<DCTELEM>(DESCALE(z1 + tmp12 * (-FIX_1_847759065), descale));

    // Odd part.
    z1 = tmp4 + tmp7;
    INT32 z2 = tmp5 + tmp6;
    INT32 z3 = tmp4 + tmp6;
    INT32 z4 = tmp5 + tmp7;
    const INT32 z5 = (z3 + z4) * FIX_1_175875602;  // sqrt(2) * c3

    tmp4 = tmp4 * FIX_0_298631336;  // sqrt(2) * (-c1+c3+c5-c7)
    tmp5 = tmp5 * FIX_2_053119869;  // sqrt(2) * ( c1+c3-c5+c7)
    tmp6 = tmp6 * FIX_3_072711026;  // sqrt(2) * ( c1+c3+c5-c7)
    tmp7 = tmp7 * FIX_1_501321110;  // sqrt(2) * ( c1+c3-c5-c7)
    z1 = z1 * (-FIX_0_899976223);   // sqrt(2) * (c7-c3)
    z2 = z2 * (-FIX_2_562915447);   // sqrt(2) * (-c1-c3)
    z3 = z3 * (-FIX_1_961570560);   // sqrt(2) * (-c3-c5)
    z4 = z4 * (-FIX_0_390180644);   // sqrt(2) * (c5-c3)

    z3 += z5;
    z4 += z5;

    d[7 * stride] = static_cast<DCTELEM>(DESCALE(tmp4 + z1 + z3, descale));
    d[5 * stride] = static_cast<DCTELEM>(DESCALE(tmp5 + z2 + z4, descale));
    d[3 * stride] = static_cast<DCTELEM>(DESCALE(tmp6 + z2 + z3, descale));
    d[1 * stride] = static_cast<DCTELEM>(DESCALE(tmp7 + z1 + z4, descale));
}

}  // namespace

void jpeg_fdct_islow(DCTELEM* data) {
    // Rows: results scaled up by 2^PASS1_BITS.
    for (int row = 0; row < DCTSIZE; ++row) fdct_1d(data + row * DCTSIZE, 1, PASS1_BITS, 0, CONST_BITS - PASS1_BITS);
    // Columns: the PASS1_BITS scaling comes out again, the factor 8 stays.
    for (int col = 0; col < DCTSIZE; ++col) fdct_1d(data + col, DCTSIZE, 0, PASS1_BITS, CONST_BITS + PASS1_BITS);
}


}  // namespace zol

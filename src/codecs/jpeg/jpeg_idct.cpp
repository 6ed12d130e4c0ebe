// The inverse DCT: the per-component multiplier tables built from the
// latched quantization tables, and the slow-but-accurate integer IDCT
// (13-bit constants, two extra bits of precision between the passes).
//
// Only full-size 8x8 output exists here: every DCT method request is served
// by the integer IDCT, and a component whose scaled block size is not 8
// gets an IDCT that writes nothing (the master never sets one up; this only
// keeps a stray size from writing outside the sample buffers).
#include <cstdint>

#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

namespace {

using MultiplierTable = int[DCTSIZE2];

struct IdctController {
    jpeg_inverse_dct pub;
    // The DCT method each component's multiplier table was built for, -1
    // while it still holds the zeros it was created with.
    int cur_method[MAX_COMPONENTS];
};

constexpr int CONST_BITS = 13;
constexpr int PASS1_BITS = 2;

constexpr int64_t FIX_0_298631336 = 2446;
constexpr int64_t FIX_0_390180644 = 3196;
constexpr int64_t FIX_0_541196100 = 4433;
constexpr int64_t FIX_0_765366865 = 6270;
constexpr int64_t FIX_0_899976223 = 7373;
constexpr int64_t FIX_1_175875602 = 9633;
constexpr int64_t FIX_1_501321110 = 12299;
constexpr int64_t FIX_1_847759065 = 15137;
constexpr int64_t FIX_1_961570560 = 16069;
constexpr int64_t FIX_2_053119869 = 16819;
constexpr int64_t FIX_2_562915447 = 20995;
constexpr int64_t FIX_3_072711026 = 25172;

// The arithmetic is carried in 64 bits and brought back to 32 bits (two's
// complement wrap) only where the result is stored or shifted right. Sums,
// differences, products and left shifts commute with that wrap, so every
// result equals what 32-bit integer arithmetic gives, including on the
// out-of-range coefficients of a damaged stream, without signed overflow.
inline int32_t wrap32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x)); }

inline int32_t descale(int64_t x, int n) { return wrap32(x + (int64_t{1} << (n - 1))) >> n; }

// One 8-point inverse transform of in[0..7] (already dequantized or taken
// from the first pass); the eight outputs, before descaling, go to out.
struct EightPoint {
    int64_t out[8];
};

inline EightPoint inverse8(int64_t i0, int64_t i1, int64_t i2, int64_t i3, int64_t i4, int64_t i5, int64_t i6,
                           int64_t i7) {
    // Even part: the rotator is sqrt(2)*c(-6).
    int64_t z2 = i2;
    int64_t z3 = i6;
    int64_t z1 = (z2 + z3) * FIX_0_541196100;
    int64_t tmp2 = z1 + z3 * -FIX_1_847759065;
    int64_t tmp3 = z1 + z2 * FIX_0_765366865;

    int64_t tmp0 = (i0 + i4) * (int64_t{1} << CONST_BITS);
    int64_t tmp1 = (i0 - i4) * (int64_t{1} << CONST_BITS);

    const int64_t tmp10 = tmp0 + tmp3;
    const int64_t tmp13 = tmp0 - tmp3;
    const int64_t tmp11 = tmp1 + tmp2;
    const int64_t tmp12 = tmp1 - tmp2;

    // Odd part: inputs 7, 5, 3, 1.
    tmp0 = i7;
    tmp1 = i5;
    tmp2 = i3;
    tmp3 = i1;

    z1 = tmp0 + tmp3;
    z2 = tmp1 + tmp2;
    z3 = tmp0 + tmp2;
    int64_t z4 = tmp1 + tmp3;
    const int64_t z5 = (z3 + z4) * FIX_1_175875602;

    tmp0 *= FIX_0_298631336;
    tmp1 *= FIX_2_053119869;
    tmp2 *= FIX_3_072711026;
    tmp3 *= FIX_1_501321110;
    z1 *= -FIX_0_899976223;
    z2 *= -FIX_2_562915447;
    z3 *= -FIX_1_961570560;
    z4 *= -FIX_0_390180644;

    z3 += z5;
    z4 += z5;

    tmp0 += z1 + z3;
    tmp1 += z2 + z4;
    tmp2 += z2 + z3;
    tmp3 += z1 + z4;

    return {{tmp10 + tmp3, tmp11 + tmp2, tmp12 + tmp1, tmp13 + tmp0, tmp13 - tmp0, tmp12 - tmp1, tmp11 - tmp2,
             tmp10 - tmp3}};
}

// For a component whose blocks are not 8x8: writes nothing.
void idct_unsupported_size(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY, JDIMENSION) {}

// Picks each component's IDCT and, the first time a component's
// quantization table is latched, fills its multiplier table from it. Until
// then the table stays all zeros, so the component decodes to flat grey.
void start_pass(j_decompress_ptr cinfo) {
    auto* idct = reinterpret_cast<IdctController*>(cinfo->idct);
    if (!idct || !cinfo->comp_info) return;
    const int count = cinfo->num_components < MAX_COMPONENTS ? cinfo->num_components : MAX_COMPONENTS;
    for (int ci = 0; ci < count; ++ci) {
        jpeg_component_info* compptr = &cinfo->comp_info[ci];
        const bool fullSize = compptr->DCT_scaled_size == DCTSIZE;
        idct->pub.inverse_DCT[ci] = fullSize ? jpeg_idct_islow : idct_unsupported_size;
        // Every method request is served by the integer IDCT.
        const int method = JDCT_ISLOW;
        if (!fullSize || !compptr->component_needed || idct->cur_method[ci] == method) continue;
        const JQUANT_TBL* qtbl = compptr->quant_table;
        if (!qtbl || !compptr->dct_table) continue;  // no data yet for this component
        idct->cur_method[ci] = method;
        int* multipliers = static_cast<int*>(compptr->dct_table);
        for (int i = 0; i < DCTSIZE2; ++i) multipliers[i] = qtbl->quantval[i];
    }
}

}  // namespace

void jinit_inverse_dct(j_decompress_ptr cinfo) {
    cinfo->idct = nullptr;
    if (!cinfo->mem || !cinfo->comp_info || cinfo->num_components < 1 || cinfo->num_components > MAX_COMPONENTS) {
        return;
    }
    auto* idct = static_cast<IdctController*>(
        cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(IdctController)));
    if (!idct) return;
    idct->pub.start_pass = start_pass;
    for (int ci = 0; ci < MAX_COMPONENTS; ++ci) {
        idct->pub.inverse_DCT[ci] = idct_unsupported_size;
        idct->cur_method[ci] = -1;
    }
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        jpeg_component_info* compptr = &cinfo->comp_info[ci];
        compptr->dct_table = cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                     sizeof(MultiplierTable));
        if (!compptr->dct_table) return;
        jzero_far(compptr->dct_table, sizeof(MultiplierTable));
    }
    cinfo->idct = &idct->pub;
}

// The integer IDCT of one block: dequantization by the component's
// multiplier table, a column pass into a workspace kept PASS1_BITS above
// the final scale, a row pass, and range limiting of each sample through
// the master's table (index masked with RANGE_MASK).
void jpeg_idct_islow(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                     JSAMPARRAY output_buf, JDIMENSION output_col) {
    static const MultiplierTable zeroMultipliers = {};
    const JSAMPLE* range_limit = IDCT_range_limit(cinfo);
    const int* quantptr = compptr->dct_table ? static_cast<const int*>(compptr->dct_table) : zeroMultipliers;
    int32_t workspace[DCTSIZE2];

    // Pass 1: columns from the input into the workspace.
    for (int col = 0; col < DCTSIZE; ++col) {
        const JCOEF* in = coef_block + col;
        const int* q = quantptr + col;
        int32_t* ws = workspace + col;
        auto dequantize = [&](int row) { return int64_t{in[DCTSIZE * row]} * q[DCTSIZE * row]; };
        if (in[DCTSIZE * 1] == 0 && in[DCTSIZE * 2] == 0 && in[DCTSIZE * 3] == 0 && in[DCTSIZE * 4] == 0 &&
            in[DCTSIZE * 5] == 0 && in[DCTSIZE * 6] == 0 && in[DCTSIZE * 7] == 0) {
            // All AC terms zero: the column is its scaled DC value.
            const int32_t dcval = wrap32(dequantize(0) * (int64_t{1} << PASS1_BITS));
            for (int row = 0; row < DCTSIZE; ++row) ws[DCTSIZE * row] = dcval;
            continue;
        }
        const EightPoint r = inverse8(dequantize(0), dequantize(1), dequantize(2), dequantize(3), dequantize(4),
                                      dequantize(5), dequantize(6), dequantize(7));
        for (int row = 0; row < DCTSIZE; ++row) ws[DCTSIZE * row] = descale(r.out[row], CONST_BITS - PASS1_BITS);
    }

    // Pass 2: rows from the workspace into the output; the results are
    // descaled by 8 and by the PASS1_BITS of the first pass.
    for (int row = 0; row < DCTSIZE; ++row) {
        const int32_t* ws = workspace + DCTSIZE * row;
        JSAMPROW outptr = output_buf[row] + output_col;
        if (ws[1] == 0 && ws[2] == 0 && ws[3] == 0 && ws[4] == 0 && ws[5] == 0 && ws[6] == 0 && ws[7] == 0) {
            const JSAMPLE dcval = range_limit[descale(ws[0], PASS1_BITS + 3) & RANGE_MASK];
            for (int col = 0; col < DCTSIZE; ++col) outptr[col] = dcval;
            continue;
        }
        const EightPoint r = inverse8(ws[0], ws[1], ws[2], ws[3], ws[4], ws[5], ws[6], ws[7]);
        for (int col = 0; col < DCTSIZE; ++col) {
            outptr[col] = range_limit[descale(r.out[col], CONST_BITS + PASS1_BITS + 3) & RANGE_MASK];
        }
    }
}

}  // namespace zol

// The inverse DCT: the per-component multiplier tables built from the
// latched quantization tables, and the slow-but-accurate integer IDCT
// (13-bit constants, two extra bits of precision between the passes).
//
// Only full-size 8x8 output exists here: every DCT method request is served
// by the integer IDCT, and a component whose scaled block size is not 8
// gets an IDCT that writes nothing (the master never sets one up; this only
// keeps a stray size from writing outside the sample buffers).
//
// The function here is the reference; when the processor has them, the
// vector kernels of jpeg_simd.h do the same arithmetic (the same samples
// for every input) and start_pass installs them instead.
#include <cstdint>

#include "codecs/jpeg/jpeg_internal.h"
#include "codecs/jpeg/jpeg_simd.h"

namespace zol {

namespace {

using MultiplierTable = int[DCTSIZE2];

struct IdctController {
    jpeg_inverse_dct pub;
    // The vector kernels in force when the IDCT was set up, or nullptr.
    const jpeg_simd::Kernels* simd;
    // The DCT method each component's multiplier table was built for, -1
    // while it still holds the zeros it was created with.
    int cur_method[MAX_COMPONENTS];
};

constexpr int CONST_BITS = 13;
constexpr int PASS1_BITS = 2;

// The arithmetic is carried in 32-bit unsigned integers, which wrap
// modulo 2^32: sums, differences, products and left shifts so give the low
// 32 bits of the exact results, which is what two's-complement 32-bit
// integer arithmetic gives, including on the out-of-range coefficients of a
// damaged stream, without signed overflow. Results are taken back as
// signed values where they are stored or shifted right.
using u32 = uint32_t;

constexpr u32 FIX_0_298631336 = 2446;
constexpr u32 FIX_0_390180644 = 3196;
constexpr u32 FIX_0_541196100 = 4433;
constexpr u32 FIX_0_765366865 = 6270;
constexpr u32 FIX_0_899976223 = 7373;
constexpr u32 FIX_1_175875602 = 9633;
constexpr u32 FIX_1_501321110 = 12299;
constexpr u32 FIX_1_847759065 = 15137;
constexpr u32 FIX_1_961570560 = 16069;
constexpr u32 FIX_2_053119869 = 16819;
constexpr u32 FIX_2_562915447 = 20995;
constexpr u32 FIX_3_072711026 = 25172;

inline int32_t asSigned(u32 x) { return static_cast<int32_t>(x); }

inline int32_t descale(u32 x, int n) { return asSigned(x + (u32{1} << (n - 1))) >> n; }

// One 8-point inverse transform of in[0..7] (already dequantized or taken
// from the first pass); the eight outputs, before descaling, go to out.
struct EightPoint {
    u32 out[8];
};

inline EightPoint inverse8(u32 i0, u32 i1, u32 i2, u32 i3, u32 i4, u32 i5, u32 i6, u32 i7) {
    // Even part: the rotator is sqrt(2)*c(-6).
    u32 z2 = i2;
    u32 z3 = i6;
    u32 z1 = (z2 + z3) * FIX_0_541196100;
    u32 tmp2 = z1 - z3 * FIX_1_847759065;
    u32 tmp3 = z1 + z2 * FIX_0_765366865;

    u32 tmp0 = (i0 + i4) << CONST_BITS;
    u32 tmp1 = (i0 - i4) << CONST_BITS;

    const u32 tmp10 = tmp0 + tmp3;
    const u32 tmp13 = tmp0 - tmp3;
    const u32 tmp11 = tmp1 + tmp2;
    const u32 tmp12 = tmp1 - tmp2;

    // Odd part: inputs 7, 5, 3, 1.
    tmp0 = i7;
    tmp1 = i5;
    tmp2 = i3;
    tmp3 = i1;

    z1 = tmp0 + tmp3;
    z2 = tmp1 + tmp2;
    z3 = tmp0 + tmp2;
    u32 z4 = tmp1 + tmp3;
    const u32 z5 = (z3 + z4) * FIX_1_175875602;

    tmp0 *= FIX_0_298631336;
    tmp1 *= FIX_2_053119869;
    tmp2 *= FIX_3_072711026;
    tmp3 *= FIX_1_501321110;
    // These four factors are negative: the products here are their
    // magnitudes, and the sums below subtract them.
    z1 *= FIX_0_899976223;
    z2 *= FIX_2_562915447;
    z3 *= FIX_1_961570560;
    z4 *= FIX_0_390180644;

    z3 = z5 - z3;
    z4 = z5 - z4;

    tmp0 += z3 - z1;
    tmp1 += z4 - z2;
    tmp2 += z3 - z2;
    tmp3 += z4 - z1;

    return {{tmp10 + tmp3, tmp11 + tmp2, tmp12 + tmp1, tmp13 + tmp0, tmp13 - tmp0, tmp12 - tmp1, tmp11 - tmp2,
             tmp10 - tmp3}};
}

// For a component whose blocks are not 8x8: writes nothing.
void idct_unsupported_size(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY, JDIMENSION) {}

// The integer IDCT by the vector kernel: the same samples as
// jpeg_idct_islow, the range limit done by arithmetic equal to the table.
void idct_islow_simd(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                     JSAMPARRAY output_buf, JDIMENSION output_col) {
    static const MultiplierTable zeroMultipliers = {};
    const auto* idct = reinterpret_cast<const IdctController*>(cinfo->idct);
    const int* quantptr = compptr->dct_table ? static_cast<const int*>(compptr->dct_table) : zeroMultipliers;
    idct->simd->idct_islow(coef_block, quantptr, output_buf, output_col);
}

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
        idct->pub.inverse_DCT[ci] =
            !fullSize ? idct_unsupported_size : (idct->simd ? idct_islow_simd : jpeg_idct_islow);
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
    idct->simd = jpeg_simd::active();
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

    // Pass 1: columns from the input into the workspace. Written so that
    // the compiler can carry the eight columns side by side: every column
    // is transformed, and one whose AC terms are all zero then takes its
    // scaled DC value instead.
    u32 dequantized[DCTSIZE2];
    for (int i = 0; i < DCTSIZE2; ++i) {
        dequantized[i] = static_cast<u32>(static_cast<int32_t>(coef_block[i])) * static_cast<u32>(quantptr[i]);
    }
    for (int col = 0; col < DCTSIZE; ++col) {
        const u32* d = dequantized + col;
        const JCOEF* in = coef_block + col;
        const bool acZero = (in[DCTSIZE * 1] | in[DCTSIZE * 2] | in[DCTSIZE * 3] | in[DCTSIZE * 4] |
                             in[DCTSIZE * 5] | in[DCTSIZE * 6] | in[DCTSIZE * 7]) == 0;
        const EightPoint r = inverse8(d[0], d[DCTSIZE * 1], d[DCTSIZE * 2], d[DCTSIZE * 3], d[DCTSIZE * 4],
                                      d[DCTSIZE * 5], d[DCTSIZE * 6], d[DCTSIZE * 7]);
        // All ones when the AC terms are all zero, else all zeros.
        const u32 flat = u32{0} - static_cast<u32>(acZero);
        const u32 dcval = d[0] << PASS1_BITS;
        auto put = [&](int row) {
            const u32 full = static_cast<u32>(descale(r.out[row], CONST_BITS - PASS1_BITS));
            workspace[DCTSIZE * row + col] = asSigned((dcval & flat) | (full & ~flat));
        };
        put(0);
        put(1);
        put(2);
        put(3);
        put(4);
        put(5);
        put(6);
        put(7);
    }

    // Pass 2: rows from the workspace into the output; the results are
    // descaled by 8 and by the PASS1_BITS of the first pass.
    for (int row = 0; row < DCTSIZE; ++row) {
        const int32_t* ws = workspace + DCTSIZE * row;
        JSAMPROW outptr = output_buf[row] + output_col;
        if (ws[1] == 0 && ws[2] == 0 && ws[3] == 0 && ws[4] == 0 && ws[5] == 0 && ws[6] == 0 && ws[7] == 0) {
            const JSAMPLE dcval = range_limit[descale(static_cast<u32>(ws[0]), PASS1_BITS + 3) & RANGE_MASK];
            for (int col = 0; col < DCTSIZE; ++col) outptr[col] = dcval;
            continue;
        }
        const EightPoint r = inverse8(static_cast<u32>(ws[0]), static_cast<u32>(ws[1]), static_cast<u32>(ws[2]),
                                      static_cast<u32>(ws[3]), static_cast<u32>(ws[4]), static_cast<u32>(ws[5]),
                                      static_cast<u32>(ws[6]), static_cast<u32>(ws[7]));
        for (int col = 0; col < DCTSIZE; ++col) {
            outptr[col] = range_limit[descale(r.out[col], CONST_BITS + PASS1_BITS + 3) & RANGE_MASK];
        }
    }
}

}  // namespace zol

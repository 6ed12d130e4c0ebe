// The forward-DCT manager: takes 8x8 blocks of downsampled samples, level
// shifts them, transforms them with the integer DCT and quantises the
// coefficients. Only the slow-accurate integer transform is built in; a
// request for another method gets that one too.
#include <bit>

#include "codecs/jpeg/jpeg_compress_private.h"
#include "codecs/jpeg/jpeg_simd.h"

namespace zol {

namespace {

// One quantisation table's divisors for the transform's output, which is
// scaled up by 8, in natural order. Each division by a divisor d is done as
// a multiplication by reciprocal = ceil(2^shift / d) and a shift right by
// shift = 31 + ceil(log2 d); for every dividend below 2^31 that gives the
// quotient exactly (the error stays below 2^-ceil(log2 d), at most 1/d).
struct quant_divisors {
    uint32_t reciprocal[DCTSIZE2];
    DCTELEM half[DCTSIZE2];  // d / 2, rounded down
    int shift[DCTSIZE2];
};

struct my_fdct_controller {
    jpeg_forward_dct pub;
    quant_divisors* divisors[NUM_QUANT_TBLS];
    // The vector transform and quantiser, or nullptr for the code below.
    decltype(jpeg_simd::Kernels::fdct_quantize) kernel;
};

my_fdct_controller* fdctOf(j_compress_ptr cinfo) { return reinterpret_cast<my_fdct_controller*>(cinfo->fdct); }

void start_pass_fdctmgr(j_compress_ptr cinfo) {
    my_fdct_controller* fdct = fdctOf(cinfo);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const int qtblno = cinfo->comp_info[ci].quant_tbl_no;
        if (qtblno < 0 || qtblno >= NUM_QUANT_TBLS || !cinfo->quant_tbl_ptrs[qtblno]) {
            jpegCompressFail(cinfo);  // a component names a table that is not there
            return;
        }
        const JQUANT_TBL* qtbl = cinfo->quant_tbl_ptrs[qtblno];
        if (!fdct->divisors[qtblno]) {
            fdct->divisors[qtblno] = static_cast<quant_divisors*>(
                cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(quant_divisors)));
            if (!fdct->divisors[qtblno]) {
                jpegCompressFail(cinfo);
                return;
            }
        }
        quant_divisors* dtbl = fdct->divisors[qtblno];
        for (int i = 0; i < DCTSIZE2; ++i) {
            if (qtbl->quantval[i] == 0) {
                jpegCompressFail(cinfo);  // a zero step cannot quantise
                return;
            }
            const uint32_t d = static_cast<uint32_t>(qtbl->quantval[i]) << 3;
            const int log2d = static_cast<int>(std::bit_width(d - 1));  // ceil(log2 d)
            const int shift = 31 + log2d;
            // Below 2^32, since d > 2^(log2d - 1).
            dtbl->reciprocal[i] = static_cast<uint32_t>(((uint64_t{1} << shift) + d - 1) / d);
            dtbl->half[i] = static_cast<DCTELEM>(d >> 1);
            dtbl->shift[i] = shift;
        }
    }
}

// Quantisation rounds to nearest, halves away from zero, working on the
// magnitude so that both signs round alike.
inline JCOEF quantize(DCTELEM value, const quant_divisors& q, int i) {
    const DCTELEM sign = value >> 31;  // all ones for a negative value
    const uint32_t magnitude = static_cast<uint32_t>(((value ^ sign) - sign) + q.half[i]);
    const DCTELEM temp = static_cast<DCTELEM>((uint64_t{magnitude} * q.reciprocal[i]) >> q.shift[i]);
    return static_cast<JCOEF>((temp ^ sign) - sign);
}

void forward_DCT(j_compress_ptr cinfo, jpeg_component_info* compptr, JSAMPARRAY sample_data, JBLOCKROW coef_blocks,
                 JDIMENSION start_row, JDIMENSION start_col, JDIMENSION num_blocks) {
    const int qtblno = compptr->quant_tbl_no;
    const quant_divisors* divisors = qtblno >= 0 && qtblno < NUM_QUANT_TBLS ? fdctOf(cinfo)->divisors[qtblno] : nullptr;
    if (!divisors) {
        // Unreachable after a successful start; the blocks come out empty.
        for (JDIMENSION bi = 0; bi < num_blocks; ++bi) jzero_far(coef_blocks[bi], sizeof(JBLOCK));
        return;
    }
    sample_data += start_row;
    if (const auto kernel = fdctOf(cinfo)->kernel) {
        kernel(sample_data, start_col, num_blocks, divisors->reciprocal, divisors->half, divisors->shift, coef_blocks);
        return;
    }
    DCTELEM workspace[DCTSIZE2];
    for (JDIMENSION bi = 0; bi < num_blocks; ++bi, start_col += DCTSIZE) {
        DCTELEM* workspaceptr = workspace;
        for (int elemr = 0; elemr < DCTSIZE; ++elemr) {
            const JSAMPLE* elemptr = sample_data[elemr] + start_col;
            for (int elemc = 0; elemc < DCTSIZE; ++elemc)
                *workspaceptr++ = static_cast<DCTELEM>(*elemptr++) - CENTERJSAMPLE;
        }
        jpeg_fdct_islow(workspace);
        JCOEFPTR output_ptr = coef_blocks[bi];
        for (int i = 0; i < DCTSIZE2; ++i) output_ptr[i] = quantize(workspace[i], *divisors, i);
    }
}

}  // namespace

void jinit_forward_dct(j_compress_ptr cinfo) {
    cinfo->fdct = nullptr;
    auto* fdct = static_cast<my_fdct_controller*>(cinfo->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(my_fdct_controller)));
    if (!fdct) return;
    fdct->pub.start_pass = start_pass_fdctmgr;
    fdct->pub.forward_DCT = forward_DCT;
    for (auto& divisors : fdct->divisors) divisors = nullptr;
    const jpeg_simd::Kernels* kernels = jpeg_simd::active();
    fdct->kernel = kernels ? kernels->fdct_quantize : nullptr;
    cinfo->fdct = &fdct->pub;
}


}  // namespace zol

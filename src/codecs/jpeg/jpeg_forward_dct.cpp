// The forward-DCT manager: takes 8x8 blocks of downsampled samples, level
// shifts them, transforms them with the integer DCT and quantises the
// coefficients. Only the slow-accurate integer transform is built in; a
// request for another method gets that one too.
#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol {

namespace {

struct my_fdct_controller {
    jpeg_forward_dct pub;
    // Per quantisation table: the divisors for the transform's output,
    // which is scaled up by 8, in natural order.
    DCTELEM* divisors[NUM_QUANT_TBLS];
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
            fdct->divisors[qtblno] = static_cast<DCTELEM*>(cinfo->mem->alloc_small(
                reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, DCTSIZE2 * sizeof(DCTELEM)));
            if (!fdct->divisors[qtblno]) {
                jpegCompressFail(cinfo);
                return;
            }
        }
        DCTELEM* dtbl = fdct->divisors[qtblno];
        for (int i = 0; i < DCTSIZE2; ++i) {
            if (qtbl->quantval[i] == 0) {
                jpegCompressFail(cinfo);  // a zero step cannot quantise
                return;
            }
            dtbl[i] = static_cast<DCTELEM>(qtbl->quantval[i]) << 3;
        }
    }
}

// Quantisation rounds to nearest, halves away from zero, working on the
// magnitude so that both signs round alike.
inline JCOEF quantize(DCTELEM value, DCTELEM qval) {
    DCTELEM temp = value < 0 ? -value : value;
    temp += qval >> 1;
    temp = temp >= qval ? temp / qval : 0;
    return static_cast<JCOEF>(value < 0 ? -temp : temp);
}

void forward_DCT(j_compress_ptr cinfo, jpeg_component_info* compptr, JSAMPARRAY sample_data, JBLOCKROW coef_blocks,
                 JDIMENSION start_row, JDIMENSION start_col, JDIMENSION num_blocks) {
    const int qtblno = compptr->quant_tbl_no;
    const DCTELEM* divisors = qtblno >= 0 && qtblno < NUM_QUANT_TBLS ? fdctOf(cinfo)->divisors[qtblno] : nullptr;
    if (!divisors) {
        // Unreachable after a successful start; the blocks come out empty.
        for (JDIMENSION bi = 0; bi < num_blocks; ++bi) jzero_far(coef_blocks[bi], sizeof(JBLOCK));
        return;
    }
    sample_data += start_row;
    DCTELEM workspace[DCTSIZE2];
    for (JDIMENSION bi = 0; bi < num_blocks; ++bi, start_col += DCTSIZE) {
        DCTELEM* workspaceptr = workspace;
        for (int elemr = 0; elemr < DCTSIZE; ++elemr) {
            const JSAMPLE* elemptr = sample_data[elemr] + start_col;
            for (int elemc = 0; elemc < DCTSIZE; ++elemc)
                *workspaceptr++ = static_cast<DCTELEM>(*elemptr++) - CENTERJSAMPLE;
        }
        jpegFdctIslow(workspace);
        JCOEFPTR output_ptr = coef_blocks[bi];
        for (int i = 0; i < DCTSIZE2; ++i) output_ptr[i] = quantize(workspace[i], divisors[i]);
    }
}

}  // namespace

void jpegInitForwardDct(j_compress_ptr cinfo) {
    cinfo->fdct = nullptr;
    auto* fdct = static_cast<my_fdct_controller*>(cinfo->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(my_fdct_controller)));
    if (!fdct) return;
    fdct->pub.start_pass = start_pass_fdctmgr;
    fdct->pub.forward_DCT = forward_DCT;
    for (auto& divisors : fdct->divisors) divisors = nullptr;
    cinfo->fdct = &fdct->pub;
}

void jinit_forward_dct(j_compress_ptr cinfo) { jpegInitForwardDct(cinfo); }

}  // namespace zol

// Declarations shared by the compression side's own files: the failure
// latch that replaces the classic fatal errors on this side, the Huffman
// encoding tables and the standard tables that the parameter setup installs.
#pragma once

#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

// Buffer mode of the coefficient controller's first pass when the data of
// the whole image is kept for a later pass (DCT, save and pass on).
constexpr J_BUF_MODE JBUF_SAVE_AND_PASS = JBUF_SAVE_DATA;

// A module that meets a condition the classic library treats as fatal calls
// jpegCompressFail and returns; the public calls check jpegCompressFailed
// and stop there. Both are harmless before the master exists.
void jpegCompressFail(j_compress_ptr cinfo);
bool jpegCompressFailed(j_compress_ptr cinfo);

// After the memory manager has realised the virtual arrays: whether the
// coefficient controller got the whole-image buffers it asked for (always
// true for a single-pass controller).
bool jpegCoefBuffersReady(j_compress_ptr cinfo);

// Code and length of every symbol of one Huffman table, ready for encoding.
struct c_derived_tbl {
    unsigned int ehufco[256];
    char ehufsi[256];
    // Both in one: the code above its length's eight bits.
    uint32_t packed[256];
};

// Builds (allocating on first use, in the image pool) the encoding table
// of DC or AC table number tblno. False, with *pdtbl untouched or partly
// filled, when the table is missing or its counts or symbols are invalid.
bool jpeg_make_c_derived_tbl(j_compress_ptr cinfo, boolean isDC, int tblno, c_derived_tbl** pdtbl);

// The example tables of the JPEG standard's Annex K: luminance and
// chrominance quantisation bases in natural order, and the four Huffman
// tables (counts bits[1..16] with an unused bits[0], then the symbols).
extern const unsigned int jpeg_std_luminance_quant_tbl[DCTSIZE2];
extern const unsigned int jpeg_std_chrominance_quant_tbl[DCTSIZE2];

struct jpeg_std_huff_table {
    UINT8 bits[17];
    const UINT8* values;
    int count;
};
extern const jpeg_std_huff_table jpeg_std_dc_luminance;
extern const jpeg_std_huff_table jpeg_std_ac_luminance;
extern const jpeg_std_huff_table jpeg_std_dc_chrominance;
extern const jpeg_std_huff_table jpeg_std_ac_chrominance;

}  // namespace zol

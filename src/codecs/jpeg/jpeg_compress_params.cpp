// Compression parameters: the defaults, quality scaling of the quantisation
// tables, the standard Huffman tables and the JPEG colour space with its
// component layout. Every call here works only on an object that has not
// started compressing; otherwise it returns having changed nothing.
#include <cstring>

#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol {

// Annex K, tables K.1 and K.2 (natural order). Scaled by quality, they give
// the tables most JPEG files carry.
const unsigned int jpeg_std_luminance_quant_tbl[DCTSIZE2] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
// The entries are in natural order as well. jpeg_set_linear_quality scales this table into slot 1,
// the slot that the chrominance components below name in quant_tbl_no.
const unsigned int jpeg_std_chrominance_quant_tbl[DCTSIZE2] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

namespace {

// Annex K, tables K.3 to K.6.
const UINT8 dcValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The order carries meaning: values are handed out to codes from the shortest length to the
// longest, as counted by the matching bits array, so sorting or regrouping them would change the
// code of each moved value.
const UINT8 acLuminanceValues[] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

const UINT8 acChrominanceValues[] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

// The table definitions below give 162 as a literal count, and add_huff_table copies that many
// bytes. A missing or extra value here would make that copy overrun the array or drop a code.
static_assert(sizeof(acLuminanceValues) == 162 && sizeof(acChrominanceValues) == 162);

// Gate for the public setters. The null tests come first so that global_state is read only from a
// real object, and mem is tested because the setters may have to allocate.
bool settable(j_compress_ptr cinfo) { return cinfo && cinfo->mem && cinfo->global_state == CSTATE_START; }

// Installs one standard table, allocating it in the permanent pool when the
// slot is empty.
void add_huff_table(j_compress_ptr cinfo, JHUFF_TBL** htblptr, const jpeg_std_huff_table& source) {
    // A table already in the slot is overwritten in place, so repeated calls take no further
    // permanent memory.
    if (!*htblptr) *htblptr = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
    JHUFF_TBL* htbl = *htblptr;
    if (!htbl) return;
    std::memcpy(htbl->bits, source.bits, sizeof(htbl->bits));
    // The value list is usually shorter than the array (12 entries for DC), so values of an
    // earlier, longer table are cleared before the copy.
    std::memset(htbl->huffval, 0, sizeof(htbl->huffval));
    std::memcpy(htbl->huffval, source.values, static_cast<size_t>(source.count));
    // Marks the table as not yet written, so that the new contents go into the file.
    htbl->sent_table = 0;
}

// Slot 0 takes the luminance tables and slot 1 the chrominance ones, which must agree with the
// table numbers that jpeg_set_colorspace passes to set_comp.
void std_huff_tables(j_compress_ptr cinfo) {
    add_huff_table(cinfo, &cinfo->dc_huff_tbl_ptrs[0], jpeg_std_dc_luminance);
    add_huff_table(cinfo, &cinfo->ac_huff_tbl_ptrs[0], jpeg_std_ac_luminance);
    add_huff_table(cinfo, &cinfo->dc_huff_tbl_ptrs[1], jpeg_std_dc_chrominance);
    add_huff_table(cinfo, &cinfo->ac_huff_tbl_ptrs[1], jpeg_std_ac_chrominance);
}

// Writes only the caller's choices. Block counts and downsampled sizes follow from the sampling
// factors and are computed when compression starts. The caller must have checked comp_info and the
// index.
void set_comp(j_compress_ptr cinfo, int index, int id, int hsamp, int vsamp, int quant, int dctbl, int actbl) {
    jpeg_component_info* compptr = &cinfo->comp_info[index];
    compptr->component_id = id;
    compptr->h_samp_factor = hsamp;
    compptr->v_samp_factor = vsamp;
    compptr->quant_tbl_no = quant;
    compptr->dc_tbl_no = dctbl;
    compptr->ac_tbl_no = actbl;
}

}  // namespace

// bits[k] counts the codes of k bits and bits[0] is unused. The counts must add up to the last
// field: here 1 + 5 + six times 1 = 12.
const jpeg_std_huff_table jpeg_std_dc_luminance = {
    {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, dcValues, 12};
const jpeg_std_huff_table jpeg_std_dc_chrominance = {
    {0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, dcValues, 12};
// The last count, 0x7d, is 125 codes of 16 bits. With the 37 shorter ones it makes 162.
const jpeg_std_huff_table jpeg_std_ac_luminance = {
    {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, acLuminanceValues, 162};
const jpeg_std_huff_table jpeg_std_ac_chrominance = {
    {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, acChrominanceValues, 162};

// Scales a base table by a percentage and stores it in one slot, creating the table on first use.
// A bad slot number, a null base table or a failed allocation ends the call without storing
// anything.
void jpeg_add_quant_table(j_compress_ptr cinfo, int which_tbl, const unsigned int* basic_table, int scale_factor,
                          boolean force_baseline) {
    if (!settable(cinfo) || !basic_table || which_tbl < 0 || which_tbl >= NUM_QUANT_TBLS) return;
    JQUANT_TBL** qtblptr = &cinfo->quant_tbl_ptrs[which_tbl];
    if (!*qtblptr) *qtblptr = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(cinfo));
    JQUANT_TBL* qtbl = *qtblptr;
    if (!qtbl) return;
    for (int i = 0; i < DCTSIZE2; ++i) {
        // Adding 50 before the division rounds to nearest: 11 at scale 50 gives (550 + 50) / 100 =
        // 6.
        long temp = (static_cast<long>(basic_table[i]) * scale_factor + 50L) / 100L;
        // A quantiser step of zero would mean dividing by zero. Scale 0 gives (0 + 50) / 100 = 0
        // for every entry, which becomes 1 here.
        if (temp <= 0L) temp = 1L;
        if (temp > 32767L) temp = 32767L;  // the largest a 16-bit table entry may hold
        // Baseline files store 8-bit entries. At scale 5000 a base entry of 16 becomes 800, which
        // is kept without force_baseline and cut to 255 with it.
        if (force_baseline && temp > 255L) temp = 255L;
        qtbl->quantval[i] = static_cast<UINT16>(temp);
    }
    qtbl->sent_table = 0;
}

// Takes the percentage directly, so a caller can go beyond the 0 to 5000 range that
// jpeg_quality_scaling returns. Slots other than 0 and 1 keep their tables.
void jpeg_set_linear_quality(j_compress_ptr cinfo, int scale_factor, boolean force_baseline) {
    jpeg_add_quant_table(cinfo, 0, jpeg_std_luminance_quant_tbl, scale_factor, force_baseline);
    jpeg_add_quant_table(cinfo, 1, jpeg_std_chrominance_quant_tbl, scale_factor, force_baseline);
}

// Maps a quality of 1 to 100 to a percentage for the base tables: 25 gives 200, 50 gives 100, 75
// gives 50. Values outside are clamped, which also keeps zero out of the division.
int jpeg_quality_scaling(int quality) {
    if (quality <= 0) quality = 1;
    if (quality > 100) quality = 100;
    // Quality 50 keeps the base tables; below it the scale grows as 5000/q,
    // above it falls linearly to 0 (every entry 1) at 100.
    return quality < 50 ? 5000 / quality : 200 - quality * 2;
}

// Scaling starts from the constant base tables each time, so successive calls replace one another
// instead of compounding.
void jpeg_set_quality(j_compress_ptr cinfo, int quality, boolean force_baseline) {
    jpeg_set_linear_quality(cinfo, jpeg_quality_scaling(quality), force_baseline);
}

// in_color_space must be set before this call, and input_components too when that space is
// JCS_UNKNOWN, because the component layout is derived from them at the end. Individual settings
// belong after it, since it overwrites them.
void jpeg_set_defaults(j_compress_ptr cinfo) {
    if (!settable(cinfo)) return;
    // The component table is sized for the largest count once and kept for
    // the life of the object.
    if (!cinfo->comp_info) {
        cinfo->comp_info = static_cast<jpeg_component_info*>(cinfo->mem->alloc_small(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, MAX_COMPONENTS * sizeof(jpeg_component_info)));
        // Nothing else has been touched yet, so a failed allocation leaves the parameters as they
        // were.
        if (!cinfo->comp_info) return;
        // set_comp fills only six fields of an entry; the others start at zero rather than with
        // whatever the pool held.
        std::memset(cinfo->comp_info, 0, MAX_COMPONENTS * sizeof(jpeg_component_info));
    }
    cinfo->data_precision = BITS_IN_JSAMPLE;
    // Quality 75 is scale 50, so the first luminance entry goes from 16 to 8 and the 99s of the
    // chrominance table to 50.
    jpeg_set_quality(cinfo, 75, 1);
    std_huff_tables(cinfo);
    // Default conditioning values for arithmetic coding. They have no effect on Huffman output,
    // the only kind jinit_c_master_control accepts.
    for (int i = 0; i < NUM_ARITH_TBLS; ++i) {
        cinfo->arith_dc_L[i] = 0;
        cinfo->arith_dc_U[i] = 1;
        cinfo->arith_ac_K[i] = 5;
    }
    // A non-null scan script is refused at the start of compression, which also sets num_scans to
    // 1 itself.
    cinfo->scan_info = nullptr;
    cinfo->num_scans = 0;
    cinfo->raw_data_in = 0;
    cinfo->arith_code = 0;
    // Off means one pass with the standard tables; on doubles total_passes, because statistics are
    // gathered first.
    cinfo->optimize_coding = 0;
    // Samples wider than 8 bits would overflow the standard Huffman tables.
    if (cinfo->data_precision > 8) cinfo->optimize_coding = 1;
    cinfo->CCIR601_sampling = 0;
    cinfo->smoothing_factor = 0;
    cinfo->dct_method = JDCT_DEFAULT;
    cinfo->restart_interval = 0;
    // Zero in both fields means no restart markers. A positive restart_in_rows would replace
    // restart_interval once the MCUs per row are known.
    cinfo->restart_in_rows = 0;
    // JFIF 1.01, square pixels without a unit.
    cinfo->JFIF_major_version = 1;
    cinfo->JFIF_minor_version = 1;
    cinfo->density_unit = 0;
    cinfo->X_density = 1;
    cinfo->Y_density = 1;
    jpeg_default_colorspace(cinfo);
}

// Picks the stored colour space from the input one. RGB is the case where they differ: it is
// stored as YCbCr, which lets the chrominance be subsampled.
void jpeg_default_colorspace(j_compress_ptr cinfo) {
    if (!settable(cinfo)) return;
    switch (cinfo->in_color_space) {
        case JCS_GRAYSCALE: jpeg_set_colorspace(cinfo, JCS_GRAYSCALE); break;
        case JCS_RGB:
        case JCS_YCbCr: jpeg_set_colorspace(cinfo, JCS_YCbCr); break;
        case JCS_CMYK: jpeg_set_colorspace(cinfo, JCS_CMYK); break;
        case JCS_YCCK: jpeg_set_colorspace(cinfo, JCS_YCCK); break;
        case JCS_UNKNOWN: jpeg_set_colorspace(cinfo, JCS_UNKNOWN); break;
        default: break;  // not a colour space: nothing is changed
    }
}

// Rewrites the whole component layout, so changes to sampling factors or table numbers must come
// after this call.
void jpeg_set_colorspace(j_compress_ptr cinfo, J_COLOR_SPACE colorspace) {
    if (!settable(cinfo) || !cinfo->comp_info) return;
    // The value is checked in a switch of its own so that an unknown one returns before any field
    // changes.
    switch (colorspace) {
        case JCS_GRAYSCALE:
        case JCS_RGB:
        case JCS_YCbCr:
        case JCS_CMYK:
        case JCS_YCCK:
        case JCS_UNKNOWN: break;
        default: return;
    }
    cinfo->jpeg_color_space = colorspace;
    // Both flags are cleared first, so that a marker chosen for an earlier colour space does not
    // linger.
    cinfo->write_JFIF_header = 0;
    cinfo->write_Adobe_marker = 0;
    // Component identifiers, sampling factors and table numbers as every
    // common decoder expects them: luminance at full resolution on table 0,
    // chrominance at half resolution both ways on table 1.
    switch (colorspace) {
        case JCS_GRAYSCALE:
            cinfo->write_JFIF_header = 1;
            cinfo->num_components = 1;
            set_comp(cinfo, 0, 1, 1, 1, 0, 0, 0);
            break;
        case JCS_RGB:
            // The Adobe marker tells a decoder that three components are RGB; without it they
            // could be taken for YCbCr.
            cinfo->write_Adobe_marker = 1;
            cinfo->num_components = 3;
            set_comp(cinfo, 0, 'R', 1, 1, 0, 0, 0);
            set_comp(cinfo, 1, 'G', 1, 1, 0, 0, 0);
            set_comp(cinfo, 2, 'B', 1, 1, 0, 0, 0);
            break;
        case JCS_YCbCr:
            cinfo->write_JFIF_header = 1;
            cinfo->num_components = 3;
            // With 2x2 luminance an MCU covers 16x16 pixels and holds 4 + 1 + 1 = 6 blocks. An
            // image 100 pixels wide has 13 luminance blocks across and 7 per chrominance
            // component.
            set_comp(cinfo, 0, 1, 2, 2, 0, 0, 0);
            set_comp(cinfo, 1, 2, 1, 1, 1, 1, 1);
            set_comp(cinfo, 2, 3, 1, 1, 1, 1, 1);
            break;
        case JCS_CMYK:
            cinfo->write_Adobe_marker = 1;
            cinfo->num_components = 4;
            set_comp(cinfo, 0, 'C', 1, 1, 0, 0, 0);
            set_comp(cinfo, 1, 'M', 1, 1, 0, 0, 0);
            set_comp(cinfo, 2, 'Y', 1, 1, 0, 0, 0);
            set_comp(cinfo, 3, 'K', 1, 1, 0, 0, 0);
            break;
        case JCS_YCCK:
            // CMYK and YCCK both have four components, and the transform code in the Adobe marker
            // tells them apart.
            cinfo->write_Adobe_marker = 1;
            cinfo->num_components = 4;
            set_comp(cinfo, 0, 1, 2, 2, 0, 0, 0);
            set_comp(cinfo, 1, 2, 1, 1, 1, 1, 1);
            set_comp(cinfo, 2, 3, 1, 1, 1, 1, 1);
            // K keeps full resolution like Y. The MCU then has 4 + 1 + 1 + 4 = 10 blocks, the most
            // the JPEG standard allows, so a larger factor here would have the image refused.
            set_comp(cinfo, 3, 4, 2, 2, 0, 0, 0);
            break;
        case JCS_UNKNOWN:
            cinfo->num_components = cinfo->input_components;
            // A count out of range stays in num_components; the start of
            // compression refuses it.
            if (cinfo->num_components < 1 || cinfo->num_components > MAX_COMPONENTS) return;
            // Without a known meaning, all components are treated alike: full resolution, table 0,
            // and identifiers counted from 0.
            for (int ci = 0; ci < cinfo->num_components; ++ci) set_comp(cinfo, ci, ci, 1, 1, 0, 0, 0);
            break;
    }
}

}  // namespace zol

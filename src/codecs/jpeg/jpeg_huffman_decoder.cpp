// Sequential Huffman entropy decoder: decodes one MCU of a baseline or
// extended-sequential scan at a time into the caller's (zeroed) blocks.
//
// A block whose DC or AC table is absent makes decode_mcu return false
// (suspension for the coefficient controller) before anything is read
// through it; the MCU is tried again, from the same position, next time.
// There is no out-of-data state: once the data has ended the bit reader
// serves zero bits and MCUs go on being decoded from them.
#include "codecs/jpeg/jpeg_huffman_tables.h"

namespace zol {

namespace {

// What must be restored when an MCU is decoded again after a suspension.
struct savable_state {
    int last_dc_val[MAX_COMPS_IN_SCAN];  // DC prediction per scan component
};

struct huff_entropy_decoder {
    jpeg_entropy_decoder pub;

    bitread_perm_state bitstate;
    savable_state saved;
    unsigned int restarts_to_go;  // MCUs left in this restart interval

    d_derived_tbl* dc_derived_tbls[NUM_HUFF_TBLS];
    d_derived_tbl* ac_derived_tbls[NUM_HUFF_TBLS];

    // Per block of the MCU, set up at the start of each scan. A block of an
    // unusable layout, or whose table number is outside 0..3, has null
    // tables.
    int blocks_in_MCU;
    int block_component[D_MAX_BLOCKS_IN_MCU];
    d_derived_tbl* dc_cur_tbls[D_MAX_BLOCKS_IN_MCU];
    d_derived_tbl* ac_cur_tbls[D_MAX_BLOCKS_IN_MCU];
    boolean dc_needed[D_MAX_BLOCKS_IN_MCU];
    boolean ac_needed[D_MAX_BLOCKS_IN_MCU];
    boolean layout_ok;
};

huff_entropy_decoder* decoderOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<huff_entropy_decoder*>(cinfo->entropy);
}

d_derived_tbl* tableSlot(d_derived_tbl* const* tables, int tblno) {
    return tblno >= 0 && tblno < NUM_HUFF_TBLS ? tables[tblno] : nullptr;
}

void start_pass_huff_decoder(j_decompress_ptr cinfo) {
    huff_entropy_decoder* entropy = decoderOf(cinfo);

    // Sequential scans have Ss 0, Se 63, Ah/Al 0; some baseline files carry
    // zeroes here, so this is only a warning.
    if (cinfo->Ss != 0 || cinfo->Se != DCTSIZE2 - 1 || cinfo->Ah != 0 || cinfo->Al != 0) {
        jpegWarn(cinfo, JWRN_NOT_SEQUENTIAL);
    }

    const int comps = cinfo->comps_in_scan;
    bool ok = comps >= 1 && comps <= MAX_COMPS_IN_SCAN;
    for (int ci = 0; ok && ci < comps; ci++) {
        if (!cinfo->cur_comp_info[ci]) ok = false;
    }
    if (ok) {
        for (int ci = 0; ci < comps; ci++) {
            const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
            const int dctbl = compptr->dc_tbl_no;
            const int actbl = compptr->ac_tbl_no;
            // Derived again for every scan that uses them; cheap enough.
            if (dctbl >= 0 && dctbl < NUM_HUFF_TBLS) {
                jpeg_make_d_derived_tbl(cinfo, 1, dctbl, &entropy->dc_derived_tbls[dctbl]);
            }
            if (actbl >= 0 && actbl < NUM_HUFF_TBLS) {
                jpeg_make_d_derived_tbl(cinfo, 0, actbl, &entropy->ac_derived_tbls[actbl]);
            }
            entropy->saved.last_dc_val[ci] = 0;
        }
    }

    const int blocks = cinfo->blocks_in_MCU;
    if (blocks < 1 || blocks > D_MAX_BLOCKS_IN_MCU) ok = false;
    entropy->blocks_in_MCU = ok ? blocks : 0;
    for (int blkn = 0; blkn < entropy->blocks_in_MCU; blkn++) {
        const int ci = cinfo->MCU_membership[blkn];
        entropy->block_component[blkn] = 0;
        entropy->dc_cur_tbls[blkn] = entropy->ac_cur_tbls[blkn] = nullptr;
        entropy->dc_needed[blkn] = entropy->ac_needed[blkn] = 0;
        if (ci < 0 || ci >= comps) continue;  // null tables: decode_mcu refuses it
        const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
        entropy->block_component[blkn] = ci;
        entropy->dc_cur_tbls[blkn] = tableSlot(entropy->dc_derived_tbls, compptr->dc_tbl_no);
        entropy->ac_cur_tbls[blkn] = tableSlot(entropy->ac_derived_tbls, compptr->ac_tbl_no);
        if (compptr->component_needed) {
            entropy->dc_needed[blkn] = 1;
            // A 1/8-scaled output needs only the DC coefficient.
            entropy->ac_needed[blkn] = compptr->DCT_scaled_size > 1;
        }
    }
    entropy->layout_ok = ok;

    entropy->bitstate.bits_left = 0;
    entropy->bitstate.get_buffer = 0;
    entropy->pub.insufficient_data = 0;
    entropy->restarts_to_go = cinfo->restart_interval;
}

// Ends a restart interval: drops the bits left of the old interval, reads
// the RSTn marker through the marker reader and resets the predictions.
bool process_restart(j_decompress_ptr cinfo) {
    huff_entropy_decoder* entropy = decoderOf(cinfo);
    jpeg_marker_reader* marker = cinfo->marker;
    if (!marker || !marker->read_restart_marker) return false;

    // Whole bytes still buffered count as discarded before the marker.
    marker->discarded_bytes += static_cast<unsigned int>(entropy->bitstate.bits_left / 8);
    entropy->bitstate.bits_left = 0;

    if (!marker->read_restart_marker(cinfo)) return false;

    for (int ci = 0; ci < cinfo->comps_in_scan && ci < MAX_COMPS_IN_SCAN; ci++) {
        entropy->saved.last_dc_val[ci] = 0;
    }
    entropy->restarts_to_go = cinfo->restart_interval;
    entropy->pub.insufficient_data = 0;
    return true;
}

// AC coefficients in zigzag order (T.81 F.2.2.2): run/size symbols, ZRL
// for sixteen zeroes, EOB for the rest of the block. Stored in natural
// order when store is set, otherwise only read past.
bool decodeAcCoefficients(bitread_working_state& br, const d_derived_tbl* actbl, JBLOCKROW block, bool store) {
    for (int k = 1; k < DCTSIZE2; k++) {
        int s = 0;
        if (!huffDecode(br, actbl, s)) return false;
        int r = s >> 4;
        s &= 15;
        if (s) {
            k += r;
            if (!checkBitBuffer(br, s)) return false;
            if (store) {
                r = getBits(br, s);
                // k may run past 63 on bad data; the extra entries of the
                // natural-order table all point at coefficient 63.
                (*block)[jpeg_natural_order[k]] = static_cast<JCOEF>(huffExtend(r, s));
            } else {
                dropBits(br, s);
            }
        } else {
            if (r != 15) break;
            k += 15;
        }
    }
    return true;
}

boolean decode_mcu(j_decompress_ptr cinfo, JBLOCKROW* MCU_data) {
    huff_entropy_decoder* entropy = decoderOf(cinfo);
    if (!entropy->layout_ok || !MCU_data) return 0;

    if (cinfo->restart_interval) {
        if (entropy->restarts_to_go == 0 && !process_restart(cinfo)) return 0;
    }

    bitread_working_state br;
    if (!bitread_load_state(cinfo, entropy->bitstate, br)) return 0;
    savable_state state = entropy->saved;

    for (int blkn = 0; blkn < entropy->blocks_in_MCU; blkn++) {
        JBLOCKROW block = MCU_data[blkn];
        const d_derived_tbl* dctbl = entropy->dc_cur_tbls[blkn];
        const d_derived_tbl* actbl = entropy->ac_cur_tbls[blkn];
        if (!block || !dctbl) return 0;

        int diff = 0;
        if (!decodeDcDifference(br, dctbl, diff)) return 0;
        if (entropy->dc_needed[blkn]) {
            const int ci = entropy->block_component[blkn];
            const int dc = wrappingAdd(diff, state.last_dc_val[ci]);
            state.last_dc_val[ci] = dc;
            (*block)[0] = static_cast<JCOEF>(dc);
        }

        // Every block has AC coefficients to decode or to read past, and
        // both need the AC table.
        if (!actbl) return 0;
        if (!decodeAcCoefficients(br, actbl, block, entropy->ac_needed[blkn] != 0)) return 0;
    }

    bitread_save_state(cinfo, entropy->bitstate, br);
    entropy->saved = state;
    entropy->restarts_to_go--;
    return 1;
}

}  // namespace

void jinit_huff_decoder(j_decompress_ptr cinfo) {
    if (!cinfo || !cinfo->mem) return;
    auto* entropy = static_cast<huff_entropy_decoder*>(
        cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(huff_entropy_decoder)));
    if (!entropy) return;
    *entropy = huff_entropy_decoder{};
    entropy->pub.start_pass = start_pass_huff_decoder;
    entropy->pub.decode_mcu = decode_mcu;
    entropy->pub.insufficient_data = 0;
    for (int i = 0; i < NUM_HUFF_TBLS; i++) {
        entropy->dc_derived_tbls[i] = entropy->ac_derived_tbls[i] = nullptr;
    }
    cinfo->entropy = &entropy->pub;
}

}  // namespace zol

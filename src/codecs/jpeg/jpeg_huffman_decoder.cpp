// Sequential Huffman entropy decoder: decodes one MCU of a baseline or
// extended-sequential scan at a time into the caller's (zeroed) blocks.
//
// A block whose DC or AC table is absent makes decode_mcu return false
// (suspension for the coefficient controller) before anything is read
// through it; the MCU is tried again, from the same position, next time.
// There is no out-of-data state: once the data has ended the bit reader
// serves zero bits and MCUs go on being decoded from them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/jpeg/jpeg_bit_reader.h"
#include "codecs/jpeg/jpeg_resync.h"
#include "diagnostics/logger.h"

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

    // Resynchronisation after damaged data (scans without restart
    // markers): the DC of every block of the last MCU row, one entry per
    // MCU position in the row (dc_history_mcus of them), so that the entry
    // about to be overwritten is the MCU one row above.
    int* dc_history;
    size_t dc_history_capacity;  // ints allocated
    JDIMENSION dc_history_mcus;  // MCUs per row of this scan; 0: off
    // The same MCUs' whole blocks (natural order), for the pixels at the
    // edge a resynchronisation is checked against; null when they could not
    // be had (the DC values then decide alone).
    JCOEF* coef_history;
    size_t coef_history_capacity;  // blocks allocated
    JDIMENSION mcu_count;        // MCUs handed out in this scan
    JDIMENSION next_attempt;     // first MCU at which a search may be tried
    int attempts_left;           // searches this scan may still try
    JDIMENSION skip_left;        // MCUs still to be filled in, not decoded
    int max_dc_size;
    int max_ac_size;
    // Per block: the largest DC magnitude the samples allow (the DC
    // coefficient is at most 1024 times the sample range over 256, before
    // its quantisation); 0 when not known.
    int dc_limit[D_MAX_BLOCKS_IN_MCU];
};

// Searches per scan and the spacing between them bound the time damage can
// cost; the candidates per search are the bits of this many bytes.
constexpr int kMaxResyncAttempts = 32;
constexpr size_t kResyncCandidateBytes = 256;
constexpr size_t kResyncWindowBytes = 16384;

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

    entropy->mcu_count = 0;
    entropy->skip_left = 0;
    entropy->attempts_left = kMaxResyncAttempts;
    entropy->dc_history_mcus = 0;
    entropy->max_ac_size = cinfo->data_precision + 2;
    entropy->max_dc_size = cinfo->data_precision + 3;
    const size_t mcus = cinfo->MCUs_per_row;
    // Restart markers bring their own resynchronisation.
    if (ok && cinfo->restart_interval == 0 && mcus >= 4 && cinfo->mem) {
        const size_t need = mcus * size_t(entropy->blocks_in_MCU);
        if (need > entropy->dc_history_capacity) {
            entropy->dc_history = static_cast<int*>(cinfo->mem->alloc_large(
                reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, need * sizeof(int)));
            entropy->dc_history_capacity = entropy->dc_history ? need : 0;
        }
        if (entropy->dc_history) {
            std::memset(entropy->dc_history, 0, need * sizeof(int));
            entropy->dc_history_mcus = static_cast<JDIMENSION>(mcus);
        }
        if (entropy->dc_history && need > entropy->coef_history_capacity) {
            entropy->coef_history = static_cast<JCOEF*>(cinfo->mem->alloc_large(
                reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, need * sizeof(JBLOCK)));
            entropy->coef_history_capacity = entropy->coef_history ? need : 0;
        }
        if (entropy->coef_history && entropy->coef_history_capacity >= need) {
            std::memset(entropy->coef_history, 0, need * sizeof(JBLOCK));
        }
    }
    entropy->next_attempt = entropy->dc_history_mcus;  // the first row has none above
    for (int blkn = 0; blkn < entropy->blocks_in_MCU; blkn++) {
        entropy->dc_limit[blkn] = 0;
        const int ci = cinfo->MCU_membership[blkn];
        if (ci < 0 || ci >= cinfo->comps_in_scan || !cinfo->cur_comp_info[ci]) continue;
        const JQUANT_TBL* qt = cinfo->cur_comp_info[ci]->quant_table;
        if (!qt || qt->quantval[0] == 0 || cinfo->data_precision < 8 || cinfo->data_precision > 12) continue;
        const int range = 1024 << (cinfo->data_precision - 8);
        entropy->dc_limit[blkn] = (range + qt->quantval[0]) / qt->quantval[0] + 1;
    }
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

// The shared register-held reader with what the sequential scans check
// besides.
struct LocalReader : BitReader {
    // Set on what no encoder writes: a DC category or AC size beyond the
    // sample precision's, a run past the end of the block.
    bool fault = false;
    int maxDc = 15;
    int maxAc = 15;

    explicit LocalReader(bitread_working_state& br) : BitReader(br) {}

    // decodeDcDifference.
    bool decodeDc(const d_derived_tbl* dctbl, int& diff) {
        int s = 0;
        bool ok = true;
        if (refillForLook(dctbl, s, ok)) {
            const int32_t e = fastEntry(dctbl);
            if (usable(e) && !(e & FAST_CODE_ONLY)) {
                drop(e & 15);
                diff = e >> 16;
                return true;
            }
            if (!lookStep(dctbl, s)) return false;
        } else if (!ok) {
            return false;
        }
        if (s > maxDc) fault = true;
        if (s > 15) {
            jpegWarn(cinfo, JWRN_HUFF_BAD_CODE);
            s = 0;
        }
        if (s) {
            if (!ensure(s)) return false;
            s = huffExtend(take(s), s);
        }
        diff = s;
        return true;
    }

    // AC coefficients in zigzag order (T.81 F.2.2.2): run/size symbols,
    // ZRL for sixteen zeroes, EOB for the rest of the block. Stored in
    // natural order when store is set, otherwise only read past.
    //
    // A usable combined-table entry gives the outcome of the bit-level
    // steps for most symbols at once: exactly the same bits are taken and
    // no refill would have happened in between.
    template <bool store>
    bool decodeAc(const d_derived_tbl* actbl, JBLOCKROW block) {
        for (int k = 1; k < DCTSIZE2; k++) {
            int s = 0;
            bool ok = true;
            if (refillForLook(actbl, s, ok)) {
                const int32_t e = fastEntry(actbl);
                if (usable(e)) {
                    drop(e & 15);
                    if (e & FAST_CODE_ONLY) {
                        s = (e >> 16) & 0xFF;
                    } else {
                        const int run = (e >> 4) & 15;
                        if (e & FAST_ZERO_SIZE) {
                            if (run != 15) break;
                            k += 15;
                            if (k > DCTSIZE2 - 1) fault = true;
                        } else {
                            k += run;
                            if (k > DCTSIZE2 - 1 || std::abs(e >> 16) >= (1 << maxAc)) fault = true;
                            // k may run past 63 on bad data; the extra
                            // entries of the natural-order table all point
                            // at coefficient 63.
                            if (store) (*block)[jpeg_natural_order[k]] = static_cast<JCOEF>(e >> 16);
                        }
                        continue;
                    }
                } else if (!lookStep(actbl, s)) {
                    return false;
                }
            } else if (!ok) {
                return false;
            }
            int r = s >> 4;
            s &= 15;
            if (s) {
                k += r;
                if (k > DCTSIZE2 - 1 || s > maxAc) fault = true;
                if (!ensure(s)) return false;
                if (store) {
                    r = take(s);
                    (*block)[jpeg_natural_order[k]] = static_cast<JCOEF>(huffExtend(r, s));
                } else {
                    drop(s);
                }
            } else {
                if (r != 15) break;
                k += 15;
                if (k > DCTSIZE2 - 1) fault = true;
            }
        }
        return true;
    }
};

// Where an MCU's data starts: the kept bits and the source position.
struct DataPosition {
    bitread_perm_state bits;
    const JOCTET* next;
    size_t avail;
};

// The entry of the history for the MCU being decoded: until it is written,
// the DC values of the MCU one row above.
int* historyEntry(huff_entropy_decoder* entropy, JDIMENSION mcu) {
    return entropy->dc_history + size_t(mcu % entropy->dc_history_mcus) * size_t(entropy->blocks_in_MCU);
}

// The whole blocks of that entry; null when they are not kept.
JCOEF* coefHistoryEntry(huff_entropy_decoder* entropy, JDIMENSION mcu) {
    const size_t blocks = size_t(entropy->blocks_in_MCU);
    if (!entropy->coef_history || entropy->coef_history_capacity < size_t(entropy->dc_history_mcus) * blocks) {
        return nullptr;
    }
    return entropy->coef_history + size_t(mcu % entropy->dc_history_mcus) * blocks * DCTSIZE2;
}

// An MCU passed over by a resynchronisation: each block gets the DC value
// of the block above and no AC coefficients.
void fillSkippedMcu(huff_entropy_decoder* entropy, JBLOCKROW* MCU_data) {
    int* entry = historyEntry(entropy, entropy->mcu_count);
    for (int blkn = 0; blkn < entropy->blocks_in_MCU; blkn++) {
        if (entropy->dc_needed[blkn] && MCU_data[blkn]) (*MCU_data[blkn])[0] = static_cast<JCOEF>(entry[blkn]);
    }
}

// Which block of the MCU above each block's top edge meets: the one of the
// same component in the same column, in that component's bottom row of
// the MCU; none for blocks below the top row of their MCU. The tables are
// those of the blocks' components.
void setEdgeLayout(j_decompress_ptr cinfo, ResyncLayout& layout) {
    int seen[MAX_COMPS_IN_SCAN] = {};
    for (int b = 0; b < layout.blocks; b++) {
        const int ci = layout.component[b];
        layout.aboveBlock[b] = -1;
        layout.quant[b] = nullptr;
        if (ci < 0 || ci >= cinfo->comps_in_scan || !cinfo->cur_comp_info[ci]) continue;
        const jpeg_component_info* comp = cinfo->cur_comp_info[ci];
        const int j = seen[ci]++;
        const int width = std::max(1, comp->MCU_width), height = std::max(1, comp->MCU_height);
        if (j >= width) continue;  // below the MCU's top row of this component
        const int wanted = (height - 1) * width + j;
        for (int a = 0, k = 0; a < layout.blocks; a++) {
            if (layout.component[a] != ci) continue;
            if (k++ == wanted) layout.aboveBlock[b] = a;
        }
        if (comp->quant_table) layout.quant[b] = comp->quant_table->quantval;
    }
}

// Searches the data after start for where MCUs begin again and repositions
// the decoder there; false (nothing changed) when no place fits.
bool resynchronise(j_decompress_ptr cinfo, huff_entropy_decoder* entropy, const DataPosition& start) {
    const JDIMENSION perRow = entropy->dc_history_mcus;
    const int blocks = entropy->blocks_in_MCU;
    const int trial = std::max(8, 24 / blocks);
    if (perRow < JDIMENSION(trial) + 2) return false;
    const int maxSkip = std::min(32, int(perRow) - trial);

    // The data from the MCU's start, stuffing removed, up to a marker.
    std::vector<uint8_t> bits;
    std::vector<size_t> rawEnd;  // source offset after each data byte
    const int kept = start.bits.bits_left;
    for (int i = kept - 1; i >= 0; i--) bits.push_back(uint8_t((start.bits.get_buffer >> i) & 1u));
    size_t p = 0;
    while (p < start.avail && rawEnd.size() < kResyncWindowBytes) {
        int c = start.next[p++];
        if (c == 0xFF) {
            while (p < start.avail && start.next[p] == 0xFF) p++;
            if (p >= start.avail || start.next[p] != 0) break;
            p++;
        }
        for (int i = 7; i >= 0; i--) bits.push_back(uint8_t((c >> i) & 1));
        rawEnd.push_back(p);
    }

    ResyncLayout layout;
    layout.blocks = blocks;
    layout.components = cinfo->comps_in_scan;
    layout.maxDcSize = entropy->max_dc_size;
    layout.maxAcSize = entropy->max_ac_size;
    for (int b = 0; b < blocks; b++) {
        layout.component[b] = entropy->block_component[b];
        layout.dc[b] = entropy->dc_cur_tbls[b];
        layout.ac[b] = entropy->ac_cur_tbls[b];
    }
    std::vector<int> above(size_t(perRow) * size_t(blocks));
    for (int m = 0; m < int(perRow); m++) {
        const int* entry = historyEntry(entropy, entropy->mcu_count + JDIMENSION(m));
        std::copy(entry, entry + blocks, above.begin() + std::ptrdiff_t(m) * blocks);
    }
    // The blocks of the row above whose bottom edges the new row's top
    // edges meet, for the DC correction from the pixels there.
    std::vector<JCOEF> aboveCoefficients;
    if (coefHistoryEntry(entropy, 0)) {
        setEdgeLayout(cinfo, layout);
        const size_t perMcu = size_t(blocks) * DCTSIZE2;
        aboveCoefficients.resize(size_t(perRow) * perMcu);
        for (int m = 0; m < int(perRow); m++) {
            const JCOEF* entry = coefHistoryEntry(entropy, entropy->mcu_count + JDIMENSION(m));
            std::copy(entry, entry + perMcu, aboveCoefficients.begin() + std::ptrdiff_t(size_t(m) * perMcu));
        }
    }

    const ResyncChoice choice =
        findResync(layout, bits, kResyncCandidateBytes * 8, above, maxSkip, trial, 2 * trial, aboveCoefficients);
    Logger& log = engineLog();
    const unsigned row = unsigned(entropy->mcu_count / perRow);
    const unsigned column = unsigned(entropy->mcu_count % perRow);
    if (!choice.found) {
        log.Printf("JPEG: damaged entropy-coded data at MCU row %u, column %u: no place to resynchronise found, "
                   "decoding reads on",
                   row, column);
        return false;
    }

    if (choice.bit < size_t(kept)) {
        entropy->bitstate.get_buffer = start.bits.get_buffer;
        entropy->bitstate.bits_left = kept - int(choice.bit);
        cinfo->src->next_input_byte = start.next;
        cinfo->src->bytes_in_buffer = start.avail;
    } else {
        const size_t byte = (choice.bit - size_t(kept)) / 8;
        const int offset = int((choice.bit - size_t(kept)) % 8);
        const size_t raw = rawEnd[byte];
        int value = 0;
        for (int i = 0; i < 8; i++) value = (value << 1) | bits[size_t(kept) + byte * 8 + size_t(i)];
        entropy->bitstate.get_buffer = bit_buf_type(value);
        entropy->bitstate.bits_left = 8 - offset;
        cinfo->src->next_input_byte = start.next + raw;
        cinfo->src->bytes_in_buffer = start.avail - raw;
    }
    // A marker read ahead through the damaged data is met again in order.
    cinfo->unread_marker = 0;
    for (int ci = 0; ci < cinfo->comps_in_scan && ci < MAX_COMPS_IN_SCAN; ci++) {
        entropy->saved.last_dc_val[ci] = choice.dcPrediction[ci];
    }
    entropy->skip_left = JDIMENSION(choice.skip);
    log.Printf("JPEG: damaged entropy-coded data at MCU row %u, column %u: resynchronised %zu bits on, "
               "%d MCUs skipped, DC prediction %d %d %d",
               row, column, choice.bit, choice.skip, choice.dcPrediction[0],
               layout.components > 1 ? choice.dcPrediction[1] : 0, layout.components > 2 ? choice.dcPrediction[2] : 0);
    return true;
}

boolean decode_mcu(j_decompress_ptr cinfo, JBLOCKROW* MCU_data) {
    huff_entropy_decoder* entropy = decoderOf(cinfo);
    if (!entropy->layout_ok || !MCU_data) return 0;

    if (cinfo->restart_interval) {
        if (entropy->restarts_to_go == 0 && !process_restart(cinfo)) return 0;
    }
    const bool tracking = entropy->dc_history_mcus != 0;

    if (entropy->skip_left > 0) {
        fillSkippedMcu(entropy, MCU_data);
        entropy->skip_left--;
        entropy->mcu_count++;
        entropy->restarts_to_go--;
        return 1;
    }

    bitread_working_state br;
    if (!bitread_load_state(cinfo, entropy->bitstate, br)) return 0;
    const DataPosition start{entropy->bitstate, br.next_input_byte, br.bytes_in_buffer};
    savable_state state = entropy->saved;
    LocalReader reader(br);
    reader.maxDc = entropy->max_dc_size;
    reader.maxAc = entropy->max_ac_size;

    for (int blkn = 0; blkn < entropy->blocks_in_MCU; blkn++) {
        JBLOCKROW block = MCU_data[blkn];
        const d_derived_tbl* dctbl = entropy->dc_cur_tbls[blkn];
        const d_derived_tbl* actbl = entropy->ac_cur_tbls[blkn];
        if (!block || !dctbl) return 0;

        int diff = 0;
        if (!reader.decodeDc(dctbl, diff)) return 0;
        if (entropy->dc_needed[blkn]) {
            const int ci = entropy->block_component[blkn];
            const int dc = wrappingAdd(diff, state.last_dc_val[ci]);
            state.last_dc_val[ci] = dc;
            (*block)[0] = static_cast<JCOEF>(dc);
            if (entropy->dc_limit[blkn] && std::abs(dc) > entropy->dc_limit[blkn]) reader.fault = true;
        }

        // Every block has AC coefficients to decode or to read past, and
        // both need the AC table.
        if (!actbl) return 0;
        const bool ok = entropy->ac_needed[blkn] ? reader.decodeAc<true>(actbl, block)
                                                 : reader.decodeAc<false>(actbl, block);
        if (!ok) return 0;
    }

    reader.put();
    if (tracking && (reader.fault || br.data_fault) && !br.data_ended && entropy->attempts_left > 0 &&
        entropy->mcu_count >= entropy->next_attempt &&
        br.next_input_byte >= start.next && br.next_input_byte <= start.next + start.avail) {
        entropy->attempts_left--;
        entropy->next_attempt = entropy->mcu_count + entropy->dc_history_mcus;
        if (resynchronise(cinfo, entropy, start)) {
            for (int blkn = 0; blkn < entropy->blocks_in_MCU; blkn++) {
                std::memset(MCU_data[blkn], 0, sizeof(JBLOCK));
            }
            return decode_mcu(cinfo, MCU_data);
        }
    }
    bitread_save_state(cinfo, entropy->bitstate, br);
    entropy->saved = state;
    entropy->restarts_to_go--;
    if (tracking) {
        int* entry = historyEntry(entropy, entropy->mcu_count);
        for (int blkn = 0; blkn < entropy->blocks_in_MCU; blkn++) entry[blkn] = (*MCU_data[blkn])[0];
        if (JCOEF* blocks = coefHistoryEntry(entropy, entropy->mcu_count)) {
            for (int blkn = 0; blkn < entropy->blocks_in_MCU; blkn++) {
                std::memcpy(blocks + size_t(blkn) * DCTSIZE2, MCU_data[blkn], sizeof(JBLOCK));
            }
        }
    }
    entropy->mcu_count++;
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

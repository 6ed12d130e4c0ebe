// The sequential Huffman entropy encoder: codes each block's DC difference
// and its AC run/size symbols with the scan's tables, packs the bits into
// bytes (stuffing a zero after every 0xFF), writes restart markers, and
// pads the last byte with 1 bits. In the statistics pass of optimised
// coding it only counts how often each symbol would be coded, and at the
// end of that pass builds the optimal tables from the counts.
#include <bit>
#include <cstring>

#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol {

namespace {

// The largest coefficient magnitude of 8-bit data needs 10 bits (11 for a
// DC difference).
constexpr int MAX_COEF_BITS = 10;

// What an MCU changes; kept aside so that an MCU the destination could not
// take leaves no trace and can be coded again.
struct savable_state {
    uint64_t put_buffer;  // bits not yet written: the low put_bits bits
    int put_bits;         // how many; fewer than 8 between MCUs
    int last_dc_val[MAX_COMPS_IN_SCAN];
};

struct huff_entropy_encoder {
    jpeg_entropy_encoder pub;
    savable_state saved;
    unsigned int restarts_to_go;  // MCUs left in the restart interval
    int next_restart_num;         // RST number to write next, 0..7
    c_derived_tbl* dc_derived_tbls[NUM_HUFF_TBLS];
    c_derived_tbl* ac_derived_tbls[NUM_HUFF_TBLS];
    long* dc_count_ptrs[NUM_HUFF_TBLS];  // statistics, 257 counts each
    long* ac_count_ptrs[NUM_HUFF_TBLS];
};

huff_entropy_encoder* encoderOf(j_compress_ptr cinfo) {
    return reinterpret_cast<huff_entropy_encoder*>(cinfo->entropy);
}

// Output position and state while one MCU is coded.
struct working_state {
    JOCTET* next_output_byte;
    size_t free_in_buffer;
    savable_state cur;
    j_compress_ptr cinfo;
};

void load_state(working_state* state, j_compress_ptr cinfo) {
    state->next_output_byte = cinfo->dest->next_output_byte;
    state->free_in_buffer = cinfo->dest->free_in_buffer;
    state->cur = encoderOf(cinfo)->saved;
    state->cinfo = cinfo;
}

void commit_state(const working_state& state, j_compress_ptr cinfo) {
    cinfo->dest->next_output_byte = state.next_output_byte;
    cinfo->dest->free_in_buffer = state.free_in_buffer;
    encoderOf(cinfo)->saved = state.cur;
}

// Hands the full buffer to the destination. False when it cannot take it.
bool dump_buffer(working_state* state) {
    jpeg_destination_mgr* dest = state->cinfo->dest;
    if (!dest->empty_output_buffer(state->cinfo)) return false;
    state->next_output_byte = dest->next_output_byte;
    state->free_in_buffer = dest->free_in_buffer;
    return state->free_in_buffer > 0;
}

bool emit_byte(working_state* state, int val) {
    // A destination left without room by an earlier refusal is asked
    // again before anything is written.
    if (state->free_in_buffer == 0 && !dump_buffer(state)) return false;
    *state->next_output_byte++ = static_cast<JOCTET>(val);
    if (--state->free_in_buffer == 0 && !dump_buffer(state)) return false;
    return true;
}

// One byte of coded data, followed by a zero when it is 0xFF.
bool emit_data_byte(working_state* state, int c) {
    if (!emit_byte(state, c)) return false;
    return c != 0xFF || emit_byte(state, 0);  // byte stuffing
}

// Writes every full byte of the bit buffer.
bool emit_whole_bytes(working_state* state) {
    while (state->cur.put_bits >= 8) {
        state->cur.put_bits -= 8;
        if (!emit_data_byte(state, static_cast<int>((state->cur.put_buffer >> state->cur.put_bits) & 0xFF))) {
            return false;
        }
    }
    return true;
}

// Appends the low `size` bits of `code`, writing every full byte.
bool emit_bits(working_state* state, unsigned int code, int size) {
    if (size == 0) {
        // The table has no code for the symbol: nothing sensible can be
        // written from here on.
        jpegCompressFail(state->cinfo);
        return true;
    }
    state->cur.put_buffer = (state->cur.put_buffer << size) | (code & ((uint32_t{1} << size) - 1));
    state->cur.put_bits += size;
    return emit_whole_bytes(state);
}

// Completes the last byte with 1 bits.
bool flush_bits(working_state* state) {
    if (!emit_bits(state, 0x7F, 7)) return false;
    state->cur.put_buffer = 0;
    state->cur.put_bits = 0;
    return true;
}

// Number of bits of a magnitude.
inline int bitCount(int value) { return static_cast<int>(std::bit_width(static_cast<unsigned int>(value))); }

// The same for a magnitude known not to be zero.
inline int bitCountNonZero(int value) { return 32 - __builtin_clz(static_cast<unsigned int>(value)); }

// Whether any byte of the word is 0xFF.
inline bool hasFFByte(uint64_t word) {
    const uint64_t t = ~word;
    return ((t - 0x0101010101010101u) & ~t & 0x8080808080808080u) != 0;
}

// Codes one block. The bit buffer and the output position live in local
// variables meanwhile; whole bytes go out eight at a time, and the buffer
// can hold up to 63 bits when the block ends (the caller writes the whole
// bytes out at the end of the MCU).
bool encode_one_block(working_state* state, const JCOEF* block, int last_dc_val, const c_derived_tbl* dctbl,
                      const c_derived_tbl* actbl) {
    uint64_t buf = state->cur.put_buffer;  // the low `bits` bits are pending
    int bits = state->cur.put_bits;
    JOCTET* out = state->next_output_byte;
    size_t room = state->free_in_buffer;

    // Writes the 64 bits of word, most significant byte first, stuffing a
    // zero after each 0xFF.
    auto flush = [&](uint64_t word) -> bool {
        if (room > 16) {
            // Room even for eight stuffed bytes, and some left over, so the
            // destination is not due.
            if (!hasFFByte(word)) {
                const uint64_t bigEndian = __builtin_bswap64(word);
                std::memcpy(out, &bigEndian, 8);
                out += 8;
                room -= 8;
                return true;
            }
            for (int shift = 56; shift >= 0; shift -= 8) {
                const JOCTET c = static_cast<JOCTET>(word >> shift);
                *out++ = c;
                --room;
                if (c == 0xFF) {
                    *out++ = 0;
                    --room;
                }
            }
            return true;
        }
        state->next_output_byte = out;
        state->free_in_buffer = room;
        for (int shift = 56; shift >= 0; shift -= 8) {
            if (!emit_data_byte(state, static_cast<int>((word >> shift) & 0xFF))) return false;
        }
        out = state->next_output_byte;
        room = state->free_in_buffer;
        return true;
    };
    // Appends `size` bits (at most 32, and exactly `size` wide) to the
    // buffer; when 64 are complete they go out. Bits of buf above the
    // pending ones are left over from earlier values and never written.
    auto put = [&](uint64_t value, int size) -> bool {
        const int total = bits + size;
        if (total < 64) {
            buf = (buf << size) | value;
            bits = total;
            return true;
        }
        const int over = total - 64;  // bits of value that stay pending
        const uint64_t word = (buf << (64 - bits)) | (value >> over);
        buf = value;
        bits = over;
        return flush(word);
    };
    // A symbol's code followed by `nbits` extra bits.
    auto put_symbol = [&](const c_derived_tbl* tbl, int symbol, unsigned int extra, int nbits) -> bool {
        const uint32_t entry = tbl->packed[symbol];
        const int size = static_cast<int>(entry & 0xFF);
        // A symbol the table has no code for: nothing sensible can be
        // written from here on; the extra bits still go out.
        if (size == 0) jpegCompressFail(state->cinfo);
        // Each code fits its length (jpeg_make_c_derived_tbl refuses a
        // table where one would not), and a symbol without code has code 0.
        const uint64_t code = entry >> 8;
        const uint64_t value = (code << nbits) | (extra & ((uint32_t{1} << nbits) - 1));
        return put(value, size + nbits);
    };
    auto done = [&] {
        state->cur.put_buffer = buf;
        state->cur.put_bits = bits;
        state->next_output_byte = out;
        state->free_in_buffer = room;
        return true;
    };

    // DC: the difference's size category, then its bits (one's complement
    // for negative values).
    int temp = block[0] - last_dc_val;
    int sign = temp >> 31;  // all ones for a negative value
    int temp2 = temp + sign;
    temp = (temp ^ sign) - sign;
    int nbits = bitCount(temp);
    if (nbits > MAX_COEF_BITS + 1) {
        jpegCompressFail(state->cinfo);  // not from 8-bit samples
        return done();
    }
    if (!put_symbol(dctbl, nbits, static_cast<unsigned int>(temp2), nbits)) return false;

    // AC: runs of zeros in zigzag order, 16 at a time as ZRL.
    int r = 0;
    for (int k = 1; k < DCTSIZE2; ++k) {
        temp = block[jpeg_natural_order[k]];
        if (temp == 0) {
            r++;
            continue;
        }
        while (r > 15) {
            if (!put_symbol(actbl, 0xF0, 0, 0)) return false;
            r -= 16;
        }
        sign = temp >> 31;
        temp2 = temp + sign;
        temp = (temp ^ sign) - sign;
        nbits = bitCountNonZero(temp);
        if (nbits > MAX_COEF_BITS) {
            jpegCompressFail(state->cinfo);
            return done();
        }
        if (!put_symbol(actbl, (r << 4) + nbits, static_cast<unsigned int>(temp2), nbits)) return false;
        r = 0;
    }
    // End of block when the last coefficients are zero.
    if (r > 0 && !put_symbol(actbl, 0, 0, 0)) return false;
    return done();
}

bool emit_restart(working_state* state, int restart_num) {
    if (!flush_bits(state)) return false;
    if (!emit_byte(state, 0xFF) || !emit_byte(state, JPEG_RST0 + restart_num)) return false;
    // DC prediction starts again after a restart.
    for (int ci = 0; ci < state->cinfo->comps_in_scan; ++ci) state->cur.last_dc_val[ci] = 0;
    return true;
}

boolean encode_mcu_huff(j_compress_ptr cinfo, JBLOCKROW* MCU_data) {
    huff_entropy_encoder* entropy = encoderOf(cinfo);
    if (jpegCompressFailed(cinfo)) return 1;  // nothing more is written
    working_state state;
    load_state(&state, cinfo);
    if (cinfo->restart_interval && entropy->restarts_to_go == 0 &&
        !emit_restart(&state, entropy->next_restart_num)) {
        return 0;
    }
    for (int blkn = 0; blkn < cinfo->blocks_in_MCU; ++blkn) {
        const int ci = cinfo->MCU_membership[blkn];
        const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
        if (!encode_one_block(&state, MCU_data[blkn][0], state.cur.last_dc_val[ci],
                              entropy->dc_derived_tbls[compptr->dc_tbl_no],
                              entropy->ac_derived_tbls[compptr->ac_tbl_no])) {
            return 0;
        }
        state.cur.last_dc_val[ci] = MCU_data[blkn][0][0];
    }
    // Every full byte goes out with its MCU.
    if (!emit_whole_bytes(&state)) return 0;
    commit_state(state, cinfo);
    if (cinfo->restart_interval) {
        if (entropy->restarts_to_go == 0) {
            entropy->restarts_to_go = cinfo->restart_interval;
            entropy->next_restart_num = (entropy->next_restart_num + 1) & 7;
        }
        entropy->restarts_to_go--;
    }
    return 1;
}

void finish_pass_huff(j_compress_ptr cinfo) {
    if (jpegCompressFailed(cinfo)) return;
    working_state state;
    load_state(&state, cinfo);
    if (!flush_bits(&state)) {
        jpegCompressFail(cinfo);  // the end of the data cannot wait for the destination
        return;
    }
    commit_state(state, cinfo);
}

// Statistics: the same symbols encode_one_block would code, counted.
void htest_one_block(const JCOEF* block, int last_dc_val, long dc_counts[], long ac_counts[]) {
    int temp = block[0] - last_dc_val;
    if (temp < 0) temp = -temp;
    int nbits = bitCount(temp);
    if (nbits > MAX_COEF_BITS + 1) nbits = MAX_COEF_BITS + 1;  // cannot come from 8-bit samples
    dc_counts[nbits]++;

    int r = 0;
    for (int k = 1; k < DCTSIZE2; ++k) {
        temp = block[jpeg_natural_order[k]];
        if (temp == 0) {
            r++;
            continue;
        }
        while (r > 15) {
            ac_counts[0xF0]++;
            r -= 16;
        }
        if (temp < 0) temp = -temp;
        nbits = bitCount(temp);
        if (nbits > MAX_COEF_BITS) nbits = MAX_COEF_BITS;
        ac_counts[(r << 4) + nbits]++;
        r = 0;
    }
    if (r > 0) ac_counts[0]++;
}

boolean encode_mcu_gather(j_compress_ptr cinfo, JBLOCKROW* MCU_data) {
    huff_entropy_encoder* entropy = encoderOf(cinfo);
    if (cinfo->restart_interval) {
        if (entropy->restarts_to_go == 0) {
            for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) entropy->saved.last_dc_val[ci] = 0;
            entropy->restarts_to_go = cinfo->restart_interval;
        }
        entropy->restarts_to_go--;
    }
    for (int blkn = 0; blkn < cinfo->blocks_in_MCU; ++blkn) {
        const int ci = cinfo->MCU_membership[blkn];
        const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
        htest_one_block(MCU_data[blkn][0], entropy->saved.last_dc_val[ci], entropy->dc_count_ptrs[compptr->dc_tbl_no],
                        entropy->ac_count_ptrs[compptr->ac_tbl_no]);
        entropy->saved.last_dc_val[ci] = MCU_data[blkn][0][0];
    }
    return 1;
}

// Replaces each table the scan uses by the optimal one for its counts.
void finish_pass_gather(j_compress_ptr cinfo) {
    huff_entropy_encoder* entropy = encoderOf(cinfo);
    bool did_dc[NUM_HUFF_TBLS] = {};
    bool did_ac[NUM_HUFF_TBLS] = {};
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
        const int dctbl = compptr->dc_tbl_no;
        const int actbl = compptr->ac_tbl_no;
        if (!did_dc[dctbl]) {
            JHUFF_TBL** htblptr = &cinfo->dc_huff_tbl_ptrs[dctbl];
            if (!*htblptr) *htblptr = jpeg_alloc_huff_table(common);
            if (!*htblptr) return jpegCompressFail(cinfo);
            jpeg_gen_optimal_table(cinfo, *htblptr, entropy->dc_count_ptrs[dctbl]);
            did_dc[dctbl] = true;
        }
        if (!did_ac[actbl]) {
            JHUFF_TBL** htblptr = &cinfo->ac_huff_tbl_ptrs[actbl];
            if (!*htblptr) *htblptr = jpeg_alloc_huff_table(common);
            if (!*htblptr) return jpegCompressFail(cinfo);
            jpeg_gen_optimal_table(cinfo, *htblptr, entropy->ac_count_ptrs[actbl]);
            did_ac[actbl] = true;
        }
    }
}

bool validTableNumber(int tblno) { return tblno >= 0 && tblno < NUM_HUFF_TBLS; }

bool countTable(j_compress_ptr cinfo, long** counts) {
    if (!*counts) {
        *counts = static_cast<long*>(
            cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, 257 * sizeof(long)));
        if (!*counts) return false;
    }
    std::memset(*counts, 0, 257 * sizeof(long));
    return true;
}

void start_pass_huff(j_compress_ptr cinfo, boolean gather_statistics) {
    huff_entropy_encoder* entropy = encoderOf(cinfo);
    if (gather_statistics) {
        entropy->pub.encode_mcu = encode_mcu_gather;
        entropy->pub.finish_pass = finish_pass_gather;
    } else {
        entropy->pub.encode_mcu = encode_mcu_huff;
        entropy->pub.finish_pass = finish_pass_huff;
    }
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
        const int dctbl = compptr->dc_tbl_no;
        const int actbl = compptr->ac_tbl_no;
        if (!validTableNumber(dctbl) || !validTableNumber(actbl)) return jpegCompressFail(cinfo);
        if (gather_statistics) {
            if (!countTable(cinfo, &entropy->dc_count_ptrs[dctbl]) ||
                !countTable(cinfo, &entropy->ac_count_ptrs[actbl])) {
                return jpegCompressFail(cinfo);
            }
        } else if (!jpeg_make_c_derived_tbl(cinfo, 1, dctbl, &entropy->dc_derived_tbls[dctbl]) ||
                   !jpeg_make_c_derived_tbl(cinfo, 0, actbl, &entropy->ac_derived_tbls[actbl])) {
            return jpegCompressFail(cinfo);
        }
        entropy->saved.last_dc_val[ci] = 0;
    }
    entropy->saved.put_buffer = 0;
    entropy->saved.put_bits = 0;
    entropy->restarts_to_go = cinfo->restart_interval;
    entropy->next_restart_num = 0;
}

}  // namespace

bool jpeg_make_c_derived_tbl(j_compress_ptr cinfo, boolean isDC, int tblno, c_derived_tbl** pdtbl) {
    if (!validTableNumber(tblno)) return false;
    const JHUFF_TBL* htbl = isDC ? cinfo->dc_huff_tbl_ptrs[tblno] : cinfo->ac_huff_tbl_ptrs[tblno];
    if (!htbl) return false;
    if (!*pdtbl) {
        *pdtbl = static_cast<c_derived_tbl*>(
            cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(c_derived_tbl)));
        if (!*pdtbl) return false;
    }
    c_derived_tbl* dtbl = *pdtbl;

    // The code length of each symbol in table order.
    char huffsize[257];
    unsigned int huffcode[257];
    int p = 0;
    for (int l = 1; l <= 16; ++l) {
        const int count = htbl->bits[l];
        if (p + count > 256) return false;
        for (int i = 0; i < count; ++i) huffsize[p++] = static_cast<char>(l);
    }
    huffsize[p] = 0;
    const int lastp = p;

    // The codes: consecutive within a length, doubling to the next length.
    unsigned int code = 0;
    int si = huffsize[0];
    p = 0;
    while (huffsize[p]) {
        while (huffsize[p] == si) {
            huffcode[p++] = code;
            code++;
        }
        // The last code of a length must not be all ones.
        if (static_cast<INT32>(code) >= (INT32{1} << si)) return false;
        code <<= 1;
        si++;
    }

    // Indexed by symbol; a symbol without code keeps length 0. A symbol
    // listed twice, or out of range for its class, spoils the table.
    std::memset(dtbl->ehufco, 0, sizeof(dtbl->ehufco));
    std::memset(dtbl->ehufsi, 0, sizeof(dtbl->ehufsi));
    std::memset(dtbl->packed, 0, sizeof(dtbl->packed));
    const int maxsymbol = isDC ? 15 : 255;
    for (p = 0; p < lastp; ++p) {
        const int i = htbl->huffval[p];
        if (i > maxsymbol || dtbl->ehufsi[i]) return false;
        dtbl->ehufco[i] = huffcode[p];
        dtbl->ehufsi[i] = huffsize[p];
        dtbl->packed[i] = (huffcode[p] << 8) | static_cast<unsigned char>(huffsize[p]);
    }
    return true;
}

void jinit_huff_encoder(j_compress_ptr cinfo) {
    cinfo->entropy = nullptr;
    auto* entropy = static_cast<huff_entropy_encoder*>(cinfo->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(huff_entropy_encoder)));
    if (!entropy) return;
    std::memset(static_cast<void*>(entropy), 0, sizeof(huff_entropy_encoder));
    entropy->pub.start_pass = start_pass_huff;
    entropy->pub.encode_mcu = encode_mcu_huff;
    entropy->pub.finish_pass = finish_pass_huff;
    // Every table the passes will use is allocated now, so that nothing
    // can run out of memory once the compression has started; table
    // numbers out of range are left for start_pass to refuse.
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    auto derived = [&](c_derived_tbl** slot) {
        if (!*slot) {
            *slot = static_cast<c_derived_tbl*>(cinfo->mem->alloc_small(common, JPOOL_IMAGE, sizeof(c_derived_tbl)));
        }
        return *slot != nullptr;
    };
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const int dctbl = cinfo->comp_info[ci].dc_tbl_no;
        const int actbl = cinfo->comp_info[ci].ac_tbl_no;
        if (!validTableNumber(dctbl) || !validTableNumber(actbl)) continue;
        if (!derived(&entropy->dc_derived_tbls[dctbl]) || !derived(&entropy->ac_derived_tbls[actbl])) return;
        if (cinfo->optimize_coding && (!countTable(cinfo, &entropy->dc_count_ptrs[dctbl]) ||
                                       !countTable(cinfo, &entropy->ac_count_ptrs[actbl]))) {
            return;
        }
    }
    cinfo->entropy = &entropy->pub;
}


}  // namespace zol

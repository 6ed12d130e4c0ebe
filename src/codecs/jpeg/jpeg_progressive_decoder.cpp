// Progressive Huffman entropy decoder: DC first and refinement scans, AC
// first and refinement scans with end-of-band runs. Each decode_mcu works
// on the whole-image coefficient blocks the coefficient controller hands
// it, adding this scan's bits to what earlier scans left there.
//
// A scan whose parameters cannot be decoded (bad Ss/Se/Ah/Al, an AC scan of
// more than one component, an unusable MCU layout) gets a decode_mcu that
// consumes nothing and leaves the blocks alone: the scan's data is passed
// over as a whole and the next scan still refines the image. A scan whose
// Huffman table is absent makes decode_mcu return false instead, before
// anything is read through the table.
//
// A scan never writes coefficients the file does not hold. When an MCU
// meets the end of the segment's data (a marker, the end of the file), a
// dropped code byte, a code its table lacks, or a symbol that cannot be
// right (a coefficient past the end of the band, a new refinement
// coefficient of more than one bit), its blocks get back what they held
// before it and the rest of the segment is passed over
// (insufficient_data): those blocks keep what the earlier scans gave them.
// A restart marker starts decoding again. One exception: damage (not the
// end of the data) in a refinement scan to the lowest bit costs only the
// MCU that met it. Such a scan changes each coefficient by one step at
// most, so the data after the damage, which often decodes in step again,
// is worth more than the rest of the picture without that bit.
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/jpeg/jpeg_bit_reader.h"

namespace zol {

namespace {

struct savable_state {
    unsigned int EOBRUN;                 // blocks left in the current end-of-band run
    int last_dc_val[MAX_COMPS_IN_SCAN];  // DC prediction per scan component
};

struct phuff_entropy_decoder {
    jpeg_entropy_decoder pub;

    bitread_perm_state bitstate;
    savable_state saved;
    unsigned int restarts_to_go;

    // Indexed by table number: a scan is either DC or AC, so the two
    // classes share the slots.
    d_derived_tbl* derived_tbls[NUM_HUFF_TBLS];
    d_derived_tbl* ac_derived_tbl;  // the one table of an AC scan

    int coef_bits_components;  // rows of cinfo->coef_bits
};

phuff_entropy_decoder* decoderOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<phuff_entropy_decoder*>(cinfo->entropy);
}

bool process_restart(j_decompress_ptr cinfo) {
    phuff_entropy_decoder* entropy = decoderOf(cinfo);
    jpeg_marker_reader* marker = cinfo->marker;
    if (!marker || !marker->read_restart_marker) return false;

    marker->discarded_bytes += static_cast<unsigned int>(entropy->bitstate.bits_left / 8);
    entropy->bitstate.bits_left = 0;

    if (!marker->read_restart_marker(cinfo)) return false;

    for (int ci = 0; ci < cinfo->comps_in_scan && ci < MAX_COMPS_IN_SCAN; ci++) {
        entropy->saved.last_dc_val[ci] = 0;
    }
    entropy->saved.EOBRUN = 0;
    entropy->restarts_to_go = cinfo->restart_interval;
    entropy->pub.insufficient_data = 0;
    return true;
}

// Restart handling at the start of every MCU; false when it cannot go on
// (or there are no blocks to decode into).
bool restartIfDue(j_decompress_ptr cinfo, JBLOCKROW* MCU_data) {
    if (!MCU_data) return false;
    if (cinfo->restart_interval && decoderOf(cinfo)->restarts_to_go == 0) return process_restart(cinfo);
    return true;
}

// The scan cannot be decoded: nothing is consumed, nothing is changed.
boolean decode_mcu_skip_scan(j_decompress_ptr, JBLOCKROW*) { return 1; }

// An MCU of a segment whose data has given out: passed over, its blocks
// keep what the earlier scans gave them.
boolean passOver(phuff_entropy_decoder* entropy) {
    entropy->restarts_to_go--;
    return 1;
}

// The MCU just decoded met the end of the data or damage (its blocks have
// been given back their earlier values): what it read stays consumed, and
// the rest of the segment is passed over.
boolean abandonSegment(j_decompress_ptr cinfo, phuff_entropy_decoder* entropy, const bitread_working_state& br) {
    bitread_save_state(cinfo, entropy->bitstate, br);
    entropy->pub.insufficient_data = 1;
    return passOver(entropy);
}

// decodeDcDifference on the register-held reader: the combined table for
// the code and its magnitude bits where it can, the same steps otherwise.
bool decodeDc(BitReader& rd, const d_derived_tbl* dctbl, int& diff) {
    int s = 0;
    bool ok = true;
    if (rd.refillForLook(dctbl, s, ok)) {
        // A table last derived as an AC table has AC entries.
        const int32_t e = dctbl->fast_is_dc ? rd.fastEntry(dctbl) : 0;
        if (rd.usable(e) && !(e & FAST_CODE_ONLY)) {
            rd.drop(e & 15);
            diff = e >> 16;
            return true;
        }
        if (!rd.lookStep(dctbl, s)) return false;
    } else if (!ok) {
        return false;
    }
    if (s > 15) {
        jpegWarn(rd.cinfo, JWRN_HUFF_BAD_CODE);
        s = 0;
    }
    if (s) {
        if (!rd.ensure(s)) return false;
        s = huffExtend(rd.take(s), s);
    }
    diff = s;
    return true;
}

// First scan of the DC coefficients: Huffman-coded differences, scaled up
// by Al. Several components may be interleaved.
boolean decode_mcu_DC_first(j_decompress_ptr cinfo, JBLOCKROW* MCU_data) {
    phuff_entropy_decoder* entropy = decoderOf(cinfo);
    const int Al = cinfo->Al;
    if (!restartIfDue(cinfo, MCU_data)) return 0;
    if (entropy->pub.insufficient_data) return passOver(entropy);

    bitread_working_state br;
    if (!bitread_load_state(cinfo, entropy->bitstate, br)) return 0;
    savable_state state = entropy->saved;
    JCOEF before[D_MAX_BLOCKS_IN_MCU];
    BitReader rd(br);

    for (int blkn = 0; blkn < cinfo->blocks_in_MCU; blkn++) {
        JBLOCKROW block = MCU_data[blkn];
        const int ci = cinfo->MCU_membership[blkn];
        const int tblno = cinfo->cur_comp_info[ci]->dc_tbl_no;
        const d_derived_tbl* tbl = tblno >= 0 && tblno < NUM_HUFF_TBLS ? entropy->derived_tbls[tblno] : nullptr;
        if (!block || !tbl) return 0;

        int diff = 0;
        if (!decodeDc(rd, tbl, diff)) return 0;
        const int dc = wrappingAdd(diff, state.last_dc_val[ci]);
        state.last_dc_val[ci] = dc;
        before[blkn] = (*block)[0];
        (*block)[0] = static_cast<JCOEF>(dc << Al);
    }
    rd.put();
    if (br.data_fault) {
        for (int blkn = 0; blkn < cinfo->blocks_in_MCU; blkn++) (*MCU_data[blkn])[0] = before[blkn];
        return abandonSegment(cinfo, entropy, br);
    }

    bitread_save_state(cinfo, entropy->bitstate, br);
    entropy->saved = state;
    entropy->restarts_to_go--;
    return 1;
}

// First scan of a band of AC coefficients of one component: run/size
// symbols scaled up by Al, ZRL, and EOBr symbols that end this block and
// the next 2^r - 1 + (r appended bits) blocks.
boolean decode_mcu_AC_first(j_decompress_ptr cinfo, JBLOCKROW* MCU_data) {
    phuff_entropy_decoder* entropy = decoderOf(cinfo);
    const int Se = cinfo->Se;
    const int Al = cinfo->Al;
    if (!restartIfDue(cinfo, MCU_data)) return 0;
    if (entropy->pub.insufficient_data) return passOver(entropy);

    unsigned int EOBRUN = entropy->saved.EOBRUN;
    if (EOBRUN > 0) {
        EOBRUN--;  // a block of the run: all of its band stays zero
    } else {
        const d_derived_tbl* tbl = entropy->ac_derived_tbl;
        JBLOCKROW block = MCU_data[0];
        if (!tbl || !block) return 0;
        bitread_working_state br;
        if (!bitread_load_state(cinfo, entropy->bitstate, br)) return 0;
        JBLOCK before;
        std::memcpy(before, *block, sizeof(JBLOCK));
        BitReader rd(br);

        for (int k = cinfo->Ss; k <= Se; k++) {
            int s = 0;
            bool ok = true;
            if (rd.refillForLook(tbl, s, ok)) {
                // The code and its magnitude bits in one look-up where the
                // combined table has them: the same bits as the steps below.
                // A table last derived as a DC table has DC entries.
                const int32_t e = tbl->fast_is_dc ? 0 : rd.fastEntry(tbl);
                if (rd.usable(e) && !(e & FAST_CODE_ONLY)) {
                    rd.drop(e & 15);
                    const int run = (e >> 4) & 15;
                    if (!(e & FAST_ZERO_SIZE)) {
                        k += run;
                        if (k > Se) {
                            br.data_fault = true;  // a coefficient past the band
                            break;
                        }
                        (*block)[jpeg_natural_order[k]] = static_cast<JCOEF>(
                            static_cast<int>(static_cast<unsigned int>(e >> 16) << Al));
                        continue;
                    }
                    s = run << 4;  // EOBr or ZRL, handled below
                } else if (!rd.lookStep(tbl, s)) {
                    return 0;
                }
            } else if (!ok) {
                return 0;
            }
            int r = s >> 4;
            s &= 15;
            if (s) {
                k += r;
                if (!rd.ensure(s)) return 0;
                r = rd.take(s);
                if (k > Se) {
                    br.data_fault = true;  // a coefficient past the band
                    break;
                }
                (*block)[jpeg_natural_order[k]] = static_cast<JCOEF>(huffExtend(r, s) << Al);
            } else if (r == 15) {
                k += 15;  // ZRL: sixteen zeroes
            } else {
                EOBRUN = 1u << r;
                if (r) {
                    if (!rd.ensure(r)) return 0;
                    EOBRUN += static_cast<unsigned int>(rd.take(r));
                }
                EOBRUN--;  // this block is the run's first
                break;
            }
        }
        rd.put();
        if (br.data_fault) {
            std::memcpy(*block, before, sizeof(JBLOCK));
            return abandonSegment(cinfo, entropy, br);
        }
        bitread_save_state(cinfo, entropy->bitstate, br);
    }

    entropy->saved.EOBRUN = EOBRUN;
    entropy->restarts_to_go--;
    return 1;
}

// DC refinement: one raw bit per block, the next bit (Al) of the DC value.
// No Huffman table is involved.
boolean decode_mcu_DC_refine(j_decompress_ptr cinfo, JBLOCKROW* MCU_data) {
    phuff_entropy_decoder* entropy = decoderOf(cinfo);
    const int p1 = 1 << cinfo->Al;
    if (!restartIfDue(cinfo, MCU_data)) return 0;
    if (entropy->pub.insufficient_data) return passOver(entropy);

    bitread_working_state br;
    if (!bitread_load_state(cinfo, entropy->bitstate, br)) return 0;
    JCOEF before[D_MAX_BLOCKS_IN_MCU];
    BitReader rd(br);

    for (int blkn = 0; blkn < cinfo->blocks_in_MCU; blkn++) {
        JBLOCKROW block = MCU_data[blkn];
        if (!block) return 0;
        if (!rd.ensure(1)) return 0;
        before[blkn] = (*block)[0];
        // |= makes doing it again after a suspension harmless.
        if (rd.takeBit()) (*block)[0] = static_cast<JCOEF>((*block)[0] | p1);
    }
    rd.put();
    if (br.data_fault) {
        for (int blkn = 0; blkn < cinfo->blocks_in_MCU; blkn++) (*MCU_data[blkn])[0] = before[blkn];
        if (br.data_ended || cinfo->Al > 0) return abandonSegment(cinfo, entropy, br);
    }

    bitread_save_state(cinfo, entropy->bitstate, br);
    entropy->restarts_to_go--;
    return 1;
}

// One correction bit for an already nonzero coefficient: when set, its
// magnitude grows by the bit being refined. A coefficient that has that bit
// already was corrected by an attempt that then suspended.
inline void correct(JCOEF* coef, unsigned int bit, int p1, int m1) {
    // Without branches: the bits are as good as random.
    const int c = *coef;
    const int step = c >= 0 ? p1 : m1;
    const unsigned int apply = bit & static_cast<unsigned int>((c & p1) == 0);
    *coef = static_cast<JCOEF>(c + (step & -static_cast<int>(apply)));
}

// For each byte of a natural-order mask of a block's coefficients (bit n
// for coefficient n), the same coefficients as a zigzag-order mask.
struct ZigzagMasks {
    uint64_t byByte[DCTSIZE2 / 8][256];
    ZigzagMasks() {
        int zigzagOf[DCTSIZE2];
        for (int k = 0; k < DCTSIZE2; k++) zigzagOf[jpeg_natural_order[k]] = k;
        for (int part = 0; part < DCTSIZE2 / 8; part++) {
            for (int byte = 0; byte < 256; byte++) {
                uint64_t mask = 0;
                for (int b = 0; b < 8; b++) {
                    if (byte & (1 << b)) mask |= uint64_t{1} << zigzagOf[part * 8 + b];
                }
                byByte[part][byte] = mask;
            }
        }
    }
};

// Bit k set where the coefficient at zigzag position k is nonzero.
uint64_t zigzagNonZero(const JCOEF* coefs) {
    static const ZigzagMasks tables;
    uint64_t natural = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < DCTSIZE2; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefs + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefs + i + 8));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        natural |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(zeros))} << i;
    }
    natural = ~natural;
#else
    for (int n = 0; n < DCTSIZE2; n++) natural |= uint64_t{coefs[n] != 0} << n;
#endif
    uint64_t zigzag = 0;
    for (int part = 0; part < DCTSIZE2 / 8; part++) zigzag |= tables.byByte[part][(natural >> (8 * part)) & 0xFF];
    return zigzag;
}

// AC refinement of one component's band: newly nonzero coefficients (size
// 1, sign bit) placed after skipping r still-zero coefficients, with a
// correction bit for each nonzero one passed on the way; EOB runs carry
// correction bits for the nonzero coefficients of their blocks. When the
// data source suspends, the coefficients made nonzero by this attempt are
// set back to zero so that the retry sees the block as it was.
boolean decode_mcu_AC_refine(j_decompress_ptr cinfo, JBLOCKROW* MCU_data) {
    phuff_entropy_decoder* entropy = decoderOf(cinfo);
    const int Se = cinfo->Se;
    const int p1 = 1 << cinfo->Al;
    const int m1 = -p1;  // -1 in the bit being refined
    if (!restartIfDue(cinfo, MCU_data)) return 0;
    if (entropy->pub.insufficient_data) return passOver(entropy);

    JBLOCKROW block = MCU_data[0];
    if (!block) return 0;
    unsigned int EOBRUN = entropy->saved.EOBRUN;
    const d_derived_tbl* tbl = entropy->ac_derived_tbl;
    if (EOBRUN == 0 && !tbl) return 0;

    bitread_working_state br;
    if (!bitread_load_state(cinfo, entropy->bitstate, br)) return 0;
    JBLOCK before;
    std::memcpy(before, *block, sizeof(JBLOCK));
    BitReader rd(br);
    JCOEF* const coefs = *block;

    int num_newnz = 0;
    int newnz_pos[DCTSIZE2];
    auto undo = [&]() -> boolean {
        while (num_newnz > 0) coefs[newnz_pos[--num_newnz]] = 0;
        return 0;
    };
    // The zigzag positions from..Se.
    auto band = [&](int from) -> uint64_t {
        if (from > Se) return 0;
        const uint64_t upTo = Se == DCTSIZE2 - 1 ? ~uint64_t{0} : (uint64_t{1} << (Se + 1)) - 1;
        return upTo & (~uint64_t{0} << from);
    };
    // Bit k set where the coefficient at zigzag position k of the band is
    // nonzero; kept up to date as coefficients become nonzero.
    uint64_t nonzero = zigzagNonZero(coefs) & band(cinfo->Ss);
    // Correction bits for the coefficients of mask, in zigzag order, one
    // bit each, refilling where checkBitBuffer(1) would (when none is
    // left). False on suspension.
    auto correctAll = [&](uint64_t mask) -> bool {
        while (mask != 0) {
            if (!rd.ensure(1)) return false;
            do {
                JCOEF* thiscoef = coefs + jpeg_natural_order[std::countr_zero(mask)];
                mask &= mask - 1;
                correct(thiscoef, rd.takeBit(), p1, m1);
            } while (mask != 0 && rd.bits > 0);
        }
        return true;
    };
    // Correction bits for the nonzero coefficients from k on, passing r
    // still-zero ones: k is left at the zero coefficient after those (or
    // past Se). False on suspension.
    auto pass = [&](int& k, int r) -> bool {
        const uint64_t rest = band(k);
        uint64_t zeros = ~nonzero & rest;
        for (; r > 0 && zeros != 0; r--) zeros &= zeros - 1;
        const int stop = zeros != 0 ? std::countr_zero(zeros) : Se + 1;
        const uint64_t before = stop >= DCTSIZE2 ? ~uint64_t{0} : (uint64_t{1} << stop) - 1;
        k = stop;
        return correctAll(nonzero & rest & before);
    };

    int k = cinfo->Ss;
    if (EOBRUN == 0) {
        for (; k <= Se; k++) {
            int s = 0;
            int r = 0;
            bool ok = true;
            bool decoded = false;
            if (rd.refillForLook(tbl, s, ok)) {
                // The code with its sign bit in one look-up where the
                // combined table has them: the same bits as the steps below.
                const int32_t e = tbl->fast_is_dc ? 0 : rd.fastEntry(tbl);
                if (rd.usable(e) && !(e & FAST_CODE_ONLY)) {
                    const int run = (e >> 4) & 15;
                    if (e & FAST_ZERO_SIZE) {
                        rd.drop(e & 15);
                        s = run << 4;
                    } else if ((e >> 16) == 1 || (e >> 16) == -1) {
                        rd.drop(e & 15);
                        r = run;
                        s = (e >> 16) > 0 ? p1 : m1;
                        decoded = true;
                    } else if (!rd.lookStep(tbl, s)) {
                        return undo();
                    }
                } else if (!rd.lookStep(tbl, s)) {
                    return undo();
                }
            } else if (!ok) {
                return undo();
            }
            if (!decoded) {
                r = s >> 4;
                s &= 15;
                if (s) {
                    if (s != 1) {  // new coefficients have size 1
                        jpegWarn(cinfo, JWRN_HUFF_BAD_CODE);
                        br.data_fault = true;
                        break;
                    }
                    if (!rd.ensure(1)) return undo();
                    s = rd.takeBit() ? p1 : m1;
                } else if (r != 15) {
                    EOBRUN = 1u << r;
                    if (r) {
                        if (!rd.ensure(r)) return undo();
                        EOBRUN += static_cast<unsigned int>(rd.take(r));
                    }
                    break;  // the rest of the band is handled as an EOB run
                }
                // s is 0 for ZRL: sixteen still-zero coefficients are passed.
            }

            // Pass nonzero coefficients (one correction bit each) and r
            // still-zero ones; stop at the zero one that becomes nonzero.
            if (!pass(k, r)) return undo();
            if (s) {
                if (k > Se) {
                    // The band ended before the zero coefficient that was
                    // to become nonzero.
                    br.data_fault = true;
                    break;
                }
                const int pos = jpeg_natural_order[k];
                coefs[pos] = static_cast<JCOEF>(s);
                newnz_pos[num_newnz++] = pos;
                nonzero |= uint64_t{1} << k;
            }
        }
    }

    if (EOBRUN > 0 && !br.data_ended) {
        // The band's remaining nonzero coefficients get their correction
        // bits; the block counts as one of the run.
        if (!correctAll(nonzero & band(k))) return undo();
        EOBRUN--;
    }
    rd.put();
    if (br.data_fault) {
        std::memcpy(*block, before, sizeof(JBLOCK));
        if (br.data_ended || cinfo->Al > 0) return abandonSegment(cinfo, entropy, br);
    }

    bitread_save_state(cinfo, entropy->bitstate, br);
    entropy->saved.EOBRUN = EOBRUN;
    entropy->restarts_to_go--;
    return 1;
}

// True when the scan's components and MCU layout can be walked safely.
bool scanLayoutUsable(j_decompress_ptr cinfo, const phuff_entropy_decoder* entropy) {
    const int comps = cinfo->comps_in_scan;
    if (comps < 1 || comps > MAX_COMPS_IN_SCAN || !cinfo->coef_bits) return false;
    for (int ci = 0; ci < comps; ci++) {
        const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
        if (!compptr) return false;
        if (compptr->component_index < 0 || compptr->component_index >= entropy->coef_bits_components) return false;
    }
    const int blocks = cinfo->blocks_in_MCU;
    if (blocks < 1 || blocks > D_MAX_BLOCKS_IN_MCU) return false;
    for (int blkn = 0; blkn < blocks; blkn++) {
        if (cinfo->MCU_membership[blkn] < 0 || cinfo->MCU_membership[blkn] >= comps) return false;
    }
    return true;
}

void start_pass_phuff_decoder(j_decompress_ptr cinfo) {
    phuff_entropy_decoder* entropy = decoderOf(cinfo);
    const bool is_DC_band = cinfo->Ss == 0;

    bool bad = false;
    if (is_DC_band) {
        if (cinfo->Se != 0) bad = true;
    } else {
        if (cinfo->Ss < 0 || cinfo->Ss > cinfo->Se || cinfo->Se >= DCTSIZE2) bad = true;
        if (cinfo->comps_in_scan != 1) bad = true;  // AC scans have one component
    }
    // A refinement scan refines exactly one bit.
    if (cinfo->Ah != 0 && cinfo->Al != cinfo->Ah - 1) bad = true;
    if (cinfo->Al < 0 || cinfo->Al > 13 || cinfo->Ah < 0) bad = true;
    if (!bad && !scanLayoutUsable(cinfo, entropy)) bad = true;
    if (bad) {
        entropy->pub.decode_mcu = decode_mcu_skip_scan;
        return;
    }

    // Keep track of which bits of which coefficients earlier scans
    // supplied; an out-of-order progression is only warned about.
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const int cindex = cinfo->cur_comp_info[ci]->component_index;
        int* coef_bit_ptr = &cinfo->coef_bits[cindex][0];
        if (!is_DC_band && coef_bit_ptr[0] < 0) {  // AC before any DC
            jpegWarn(cinfo, JWRN_BOGUS_PROGRESSION, cindex, 0);
        }
        for (int coefi = cinfo->Ss; coefi <= cinfo->Se; coefi++) {
            const int expected = coef_bit_ptr[coefi] < 0 ? 0 : coef_bit_ptr[coefi];
            if (cinfo->Ah != expected) jpegWarn(cinfo, JWRN_BOGUS_PROGRESSION, cindex, coefi);
            coef_bit_ptr[coefi] = cinfo->Al;
        }
    }

    if (cinfo->Ah == 0) {
        entropy->pub.decode_mcu = is_DC_band ? decode_mcu_DC_first : decode_mcu_AC_first;
    } else {
        entropy->pub.decode_mcu = is_DC_band ? decode_mcu_DC_refine : decode_mcu_AC_refine;
    }

    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        const jpeg_component_info* compptr = cinfo->cur_comp_info[ci];
        if (is_DC_band) {
            if (cinfo->Ah == 0) {  // DC refinement needs no table
                const int tbl = compptr->dc_tbl_no;
                if (tbl >= 0 && tbl < NUM_HUFF_TBLS)
                    jpeg_make_d_derived_tbl(cinfo, 1, tbl, &entropy->derived_tbls[tbl]);
            }
        } else {
            const int tbl = compptr->ac_tbl_no;
            if (tbl >= 0 && tbl < NUM_HUFF_TBLS) {
                jpeg_make_d_derived_tbl(cinfo, 0, tbl, &entropy->derived_tbls[tbl]);
                entropy->ac_derived_tbl = entropy->derived_tbls[tbl];
            } else {
                entropy->ac_derived_tbl = nullptr;
            }
        }
        entropy->saved.last_dc_val[ci] = 0;
    }

    entropy->bitstate.bits_left = 0;
    entropy->bitstate.get_buffer = 0;
    entropy->pub.insufficient_data = 0;
    entropy->saved.EOBRUN = 0;
    entropy->restarts_to_go = cinfo->restart_interval;
}

}  // namespace

void jinit_phuff_decoder(j_decompress_ptr cinfo) {
    if (!cinfo || !cinfo->mem) return;
    const int components = cinfo->num_components;
    if (components < 1 || components > MAX_COMPONENTS) return;
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);

    auto* entropy = static_cast<phuff_entropy_decoder*>(
        cinfo->mem->alloc_small(common, JPOOL_IMAGE, sizeof(phuff_entropy_decoder)));
    if (!entropy) return;
    // Which bit of each coefficient the scans so far have supplied: -1 for
    // none yet.
    auto* coef_bits = static_cast<int(*)[DCTSIZE2]>(
        cinfo->mem->alloc_small(common, JPOOL_IMAGE, static_cast<size_t>(components) * DCTSIZE2 * sizeof(int)));
    if (!coef_bits) return;

    *entropy = phuff_entropy_decoder{};
    entropy->pub.start_pass = start_pass_phuff_decoder;
    // Until a scan is started there is nothing to decode.
    entropy->pub.decode_mcu = decode_mcu_skip_scan;
    entropy->pub.insufficient_data = 0;
    for (int i = 0; i < NUM_HUFF_TBLS; i++) entropy->derived_tbls[i] = nullptr;
    entropy->ac_derived_tbl = nullptr;
    entropy->coef_bits_components = components;

    for (int ci = 0; ci < components; ci++) {
        for (int i = 0; i < DCTSIZE2; i++) coef_bits[ci][i] = -1;
    }
    cinfo->coef_bits = coef_bits;
    cinfo->entropy = &entropy->pub;
}

}  // namespace zol

// Derived Huffman decoding tables, the bit-buffer refill and bit-serial
// Huffman decoding, shared by the sequential and progressive decoders.
#include "codecs/jpeg/jpeg_huffman_tables.h"

#include <cstring>

namespace zol {

namespace {

// What the bit-level decoding (huffDecode, then the magnitude bits) makes
// of the HUFF_FAST_BITS bits in pattern, as a combined-table entry; 0 when
// it would need more bits, or would warn.
int32_t fastEntry(const d_derived_tbl* dtbl, bool isDC, unsigned int pattern) {
    int len = 0;
    int sym = 0;
    const unsigned int look = pattern >> (HUFF_FAST_BITS - HUFF_LOOKAHEAD);
    const int nb = dtbl->look_nbits[look];
    if (nb > 0 && nb <= HUFF_LOOKAHEAD) {
        len = nb;
        sym = dtbl->look_sym[look];
    } else {
        // As jpeg_huff_decode from HUFF_LOOKAHEAD + 1 bits.
        int l = HUFF_LOOKAHEAD + 1;
        INT32 code = static_cast<INT32>(pattern >> (HUFF_FAST_BITS - l));
        while (code > dtbl->maxcode[l]) {
            if (l == HUFF_FAST_BITS) return 0;  // longer than the pattern
            l++;
            code = static_cast<INT32>(pattern >> (HUFF_FAST_BITS - l));
        }
        if (!dtbl->pub) return 0;
        const INT32 index = code + dtbl->valoffset[l];
        if (index < 0 || index > 255) return 0;
        len = l;
        sym = dtbl->pub->huffval[index];
    }
    const int size = isDC ? sym : (sym & 15);
    if (isDC && size > 15) return 0;  // decodeDcDifference warns
    if (len + size > HUFF_FAST_BITS) {
        return FAST_CODE_ONLY | len | static_cast<int32_t>(static_cast<uint32_t>(sym) << 16);
    }
    const int32_t run = isDC ? 0 : (sym >> 4);
    if (size == 0) return isDC ? len : (FAST_ZERO_SIZE | (run << 4) | len);
    const int bits =
        static_cast<int>((pattern >> (HUFF_FAST_BITS - len - size)) & ((1u << size) - 1u));
    const int value = huffExtend(bits, size);
    return static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | (run << 4) | (len + size);
}

void buildFastTable(d_derived_tbl* dtbl, bool isDC) {
    for (unsigned int pattern = 0; pattern < (1u << HUFF_FAST_BITS); pattern++) {
        dtbl->fast[pattern] = fastEntry(dtbl, isDC, pattern);
    }
    dtbl->fast_is_dc = isDC;
}

// The derivation proper, once pub is set; false at a fault.
bool deriveTable(JHUFF_TBL* htbl, d_derived_tbl* dtbl);

}  // namespace

boolean jpeg_make_d_derived_tbl(j_decompress_ptr cinfo, boolean isDC, int tblno, d_derived_tbl** pdtbl) {
    if (!cinfo || !pdtbl) return 0;
    if (tblno < 0 || tblno >= NUM_HUFF_TBLS) return 0;
    JHUFF_TBL* htbl = isDC ? cinfo->dc_huff_tbl_ptrs[tblno] : cinfo->ac_huff_tbl_ptrs[tblno];
    if (!htbl) return 0;

    if (!*pdtbl) {
        if (!cinfo->mem) return 0;
        void* space =
            cinfo->mem->alloc_small(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(d_derived_tbl));
        if (!space) return 0;
        // Starts as a table without codes, so that one whose first
        // derivation stops at a fault still decodes safely: every code
        // comes out as a bad code.
        std::memset(space, 0, sizeof(d_derived_tbl));
        d_derived_tbl* fresh = static_cast<d_derived_tbl*>(space);
        for (int l = 1; l <= 16; l++) fresh->maxcode[l] = -1;
        fresh->maxcode[17] = 0xFFFFFL;
        *pdtbl = fresh;
    }
    d_derived_tbl* dtbl = *pdtbl;
    dtbl->pub = htbl;
    const bool complete = deriveTable(htbl, dtbl);
    // Also after a fault: the combined table follows what was left.
    buildFastTable(dtbl, isDC != 0);
    return complete ? 1 : 0;
}

namespace {

bool deriveTable(JHUFF_TBL* htbl, d_derived_tbl* dtbl) {
    // Code lengths in symbol order (T.81 Figure C.1), 0-terminated.
    char huffsize[257];
    unsigned int huffcode[257];
    int p = 0;
    for (int l = 1; l <= 16; l++) {
        int i = htbl->bits[l];
        if (p + i > 256) return 0;  // more than 256 symbols
        while (i--) huffsize[p++] = static_cast<char>(l);
    }
    huffsize[p] = 0;

    // The codes themselves (Figure C.2). After the codes of a length, code
    // is one more than the last of them and must still fit in that length:
    // no code may be all ones.
    unsigned int code = 0;
    int si = huffsize[0];
    p = 0;
    while (huffsize[p]) {
        while (static_cast<int>(huffsize[p]) == si) {
            huffcode[p++] = code;
            code++;
        }
        if (code >= (1u << si)) return 0;
        code <<= 1;
        si++;
    }

    // Decoding limits per length (Figure F.15).
    p = 0;
    for (int l = 1; l <= 16; l++) {
        if (htbl->bits[l]) {
            dtbl->valoffset[l] = static_cast<INT32>(p) - static_cast<INT32>(huffcode[p]);
            p += htbl->bits[l];
            dtbl->maxcode[l] = static_cast<INT32>(huffcode[p - 1]);
        } else {
            dtbl->maxcode[l] = -1;
        }
    }
    dtbl->maxcode[17] = 0xFFFFFL;

    // Look-up tables: every HUFF_LOOKAHEAD-bit pattern that starts with a
    // code of at most HUFF_LOOKAHEAD bits gives that code's length and
    // symbol; the other patterns keep length 0.
    std::memset(dtbl->look_nbits, 0, sizeof(dtbl->look_nbits));
    p = 0;
    for (int l = 1; l <= HUFF_LOOKAHEAD; l++) {
        for (int i = 1; i <= static_cast<int>(htbl->bits[l]); i++, p++) {
            int lookbits = static_cast<int>(huffcode[p]) << (HUFF_LOOKAHEAD - l);
            for (int ctr = 1 << (HUFF_LOOKAHEAD - l); ctr > 0; ctr--) {
                dtbl->look_nbits[lookbits] = l;
                dtbl->look_sym[lookbits] = htbl->huffval[p];
                lookbits++;
            }
        }
    }

    // DC symbols are deliberately not range-checked here (see
    // decodeDcDifference).
    return true;
}

}  // namespace

namespace {

enum class ByteResult { Read, Suspended, Exhausted };

// One byte of the working state's input, refilling through the data source
// when the buffer is empty. A source that returns true with nothing in its
// buffer counts as exhausted.
ByteResult nextByte(bitread_working_state* state, int& byte) {
    if (state->bytes_in_buffer == 0) {
        j_decompress_ptr cinfo = state->cinfo;
        jpeg_source_mgr* src = cinfo->src;
        if (!src || !src->fill_input_buffer || !src->fill_input_buffer(cinfo)) return ByteResult::Suspended;
        state->next_input_byte = src->next_input_byte;
        state->bytes_in_buffer = src->bytes_in_buffer;
        if (state->bytes_in_buffer == 0 || !state->next_input_byte) {
            state->bytes_in_buffer = 0;
            return ByteResult::Exhausted;
        }
    }
    state->bytes_in_buffer--;
    byte = *state->next_input_byte++;
    return ByteResult::Read;
}

}  // namespace

boolean jpeg_fill_bit_buffer(bitread_working_state* state, int nbits) {
    j_decompress_ptr cinfo = state->cinfo;
    // Work on a copy so that a suspension leaves the caller's state as it was.
    bitread_working_state work = *state;

    if (cinfo->unread_marker == 0) {
        while (work.bits_left < MIN_GET_BITS) {
            int c = 0;
            ByteResult r = nextByte(&work, c);
            if (r == ByteResult::Suspended) return 0;
            if (r == ByteResult::Exhausted) break;
            if (c == 0xFF) {
                // Fill bytes 0xFF may precede the byte that says what this is.
                do {
                    r = nextByte(&work, c);
                } while (r == ByteResult::Read && c == 0xFF);
                if (r == ByteResult::Suspended) return 0;
                if (r == ByteResult::Exhausted) break;
                if (c == 0) {
                    c = 0xFF;  // stuffed zero: one data byte 0xFF
                } else if (c >= 0xC0) {
                    // A marker (RSTn and EOI included): it stays pending and
                    // no more data is read until it has been dealt with.
                    cinfo->unread_marker = c;
                    break;
                } else {
                    // Not a marker this decoder knows inside entropy data:
                    // dropped together with its 0xFF run. This request ends
                    // here; the next one reads on after the code byte.
                    jpegTrace(cinfo, 1, JTRC_UNSUPPORTED_MARKER, c);
                    work.data_fault = true;
                    break;
                }
            }
            work.get_buffer = (work.get_buffer << 8) | static_cast<bit_buf_type>(c);
            work.bits_left += 8;
        }
    }

    // A request the buffered bits cannot meet is met with zero bits; what
    // was buffered is thrown away.
    if (nbits > work.bits_left) {
        jpegWarn(cinfo, JWRN_HIT_MARKER);
        work.get_buffer = 0;
        work.bits_left = MIN_GET_BITS;
        work.data_fault = true;
        work.data_ended = true;
    }

    *state = work;
    return 1;
}

int jpeg_huff_decode(bitread_working_state* state, const d_derived_tbl* htbl, int min_bits) {
    int l = min_bits < 1 ? 1 : (min_bits > 16 ? 16 : min_bits);
    if (!checkBitBuffer(*state, l)) return -1;
    INT32 code = getBits(*state, l);

    // One more bit while the code is longer than l (T.81 Figure F.16); a
    // code of 17 bits ends the search.
    while (l <= 16 && code > htbl->maxcode[l]) {
        code <<= 1;
        if (!checkBitBuffer(*state, 1)) return -1;
        code |= getBits(*state, 1);
        l++;
    }

    if (l > 16 || !htbl->pub) {
        jpegWarn(state->cinfo, JWRN_HUFF_BAD_CODE);
        state->data_fault = true;
        return 0;  // a zero is the safest result
    }
    const INT32 index = code + htbl->valoffset[l];
    if (index < 0 || index > 255) {
        // Only a table left half-derived by a fault can lead here.
        jpegWarn(state->cinfo, JWRN_HUFF_BAD_CODE);
        state->data_fault = true;
        return 0;
    }
    return htbl->pub->huffval[index];
}

}  // namespace zol

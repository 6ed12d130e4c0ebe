// What the sequential and the progressive Huffman decoders share: the
// derived decoding table built from a JHUFF_TBL, the bit-reader state and
// its refill routine, and the bit-level helpers both decoders use.
//
// The bit reader keeps up to 32 bits in a buffer and refills it to at least
// 25 bits. Entropy-coded data ends, for one request, at 0xFF followed by a
// code byte: 0xC0..0xFE becomes the pending marker (cinfo->unread_marker),
// 0x01..0xBF is dropped (trace 126) and reading goes on after it next time.
// A request that cannot be met from the buffered bits then discards them and
// is served from 25 zero bits (warning 117). No out-of-data state is kept:
// every later request is served the same way, so MCUs after the end of the
// data decode from zero bits. The working state records (data_fault) that
// a request was served from zero bits, that a code byte was dropped, or
// that a code was not in the table; the sequential decoder pays no heed,
// the progressive one leaves the MCU and the rest of the segment alone.
#pragma once

#include "codecs/jpeg/jpeg_internal.h"

namespace zol {

// Codes up to this many bits are decoded with one table look-up.
constexpr int HUFF_LOOKAHEAD = 8;

// The combined look-up table (d_derived_tbl::fast) is indexed by this many
// bits and used only while at least that many are buffered.
constexpr int HUFF_FAST_BITS = 10;
static_assert(HUFF_FAST_BITS > HUFF_LOOKAHEAD && HUFF_FAST_BITS <= 16);

// Entries of the combined table. 0: nothing is known, the bit-level
// decoding decides. Otherwise the low four bits are how many bits the entry
// accounts for, and:
// - FAST_CODE_ONLY set: the code alone, its symbol in bits 16..23;
// - else, for an AC table: the run in bits 4..7, FAST_ZERO_SIZE set for a
//   symbol of size 0 (EOB, ZRL and the like), otherwise the code and its
//   magnitude bits, the coefficient value in bits 16..31 (signed);
// - else, for a DC table: the code and its magnitude bits, the difference
//   in bits 16..31 (signed).
constexpr int32_t FAST_ZERO_SIZE = 0x100;
constexpr int32_t FAST_CODE_ONLY = 0x200;

// Decoding form of one Huffman table.
struct d_derived_tbl {
    // Largest code of each length, -1 when the length has no codes;
    // maxcode[17] is a sentinel the decoders never need (they stop at 16).
    INT32 maxcode[18];
    // Symbol index of a code of length l is code + valoffset[l].
    INT32 valoffset[17];
    // The table this one was derived from, for its huffval[] list.
    JHUFF_TBL* pub;
    // Indexed by the next HUFF_LOOKAHEAD bits: the length of the code they
    // start with (0 when it is longer than HUFF_LOOKAHEAD) and its symbol.
    int look_nbits[1 << HUFF_LOOKAHEAD];
    UINT8 look_sym[1 << HUFF_LOOKAHEAD];
    // Indexed by the next HUFF_FAST_BITS bits: what the bit-level decoding
    // through the fields above (and pub->huffval) makes of them, where that
    // needs no more bits than these (see FAST_CODE_ONLY). Rebuilt from those
    // fields whenever a derivation changes them, also one stopped at a fault.
    int32_t fast[1 << HUFF_FAST_BITS];
    // The class fast[] was built for (its entries differ between DC and
    // AC). The progressive decoder keeps both classes in one slot, so a
    // scan can meet a table last derived for the other class.
    bool fast_is_dc;
};

// Derives table tblno of the DC (isDC) or AC class into *pdtbl, allocating
// it in the image pool (as a table without codes) when *pdtbl is null.
// - tblno outside 0..3, or no such table defined: builds nothing; *pdtbl is
//   left as it was (absent, or as an earlier scan left it).
// - more than 256 symbols, or a code that does not fit its length (which
//   includes an all-ones code): the
//   derivation stops at the fault, leaving what it had built so far (pub
//   already points at the new table) and the rest as it was.
// - DC symbols are not range-checked; the decoders deal with categories
//   above 15 where they meet them.
// Returns true when the table was derived completely.
boolean jpeg_make_d_derived_tbl(j_decompress_ptr cinfo, boolean isDC, int tblno, d_derived_tbl** pdtbl);

// ---------------------------------------------------------------- bit reader

using bit_buf_type = uint32_t;
constexpr int BIT_BUF_SIZE = 32;
// A refill reads until at least this many bits are buffered.
constexpr int MIN_GET_BITS = BIT_BUF_SIZE - 7;

// Bit-reader state kept in the decoder between MCUs.
struct bitread_perm_state {
    bit_buf_type get_buffer;  // the low bits_left bits are unread data
    int bits_left;
};

// Working copy used while one MCU is decoded; saved back only when the MCU
// is complete, so a suspended MCU is decoded again from the same position.
struct bitread_working_state {
    const JOCTET* next_input_byte;
    size_t bytes_in_buffer;
    bit_buf_type get_buffer;
    int bits_left;
    j_decompress_ptr cinfo;
    // Set by the refill and the bit-serial decoding when what they hand
    // out is not the stream's data: zero bits served for a request the data
    // could not meet, a dropped 0xFF code byte, a code the table lacks.
    bool data_fault;
    // Set with data_fault when zero bits were served: the data has ended
    // (rather than being damaged).
    bool data_ended;
};

// Loads the working state from the data source and the kept state; false
// when there is no usable data source.
inline boolean bitread_load_state(j_decompress_ptr cinfo, const bitread_perm_state& perm, bitread_working_state& br) {
    if (!cinfo->src) return 0;
    br.cinfo = cinfo;
    br.next_input_byte = cinfo->src->next_input_byte;
    br.bytes_in_buffer = cinfo->src->bytes_in_buffer;
    br.get_buffer = perm.get_buffer;
    br.bits_left = perm.bits_left;
    br.data_fault = false;
    br.data_ended = false;
    return 1;
}

inline void bitread_save_state(j_decompress_ptr cinfo, bitread_perm_state& perm, const bitread_working_state& br) {
    cinfo->src->next_input_byte = br.next_input_byte;
    cinfo->src->bytes_in_buffer = br.bytes_in_buffer;
    perm.get_buffer = br.get_buffer;
    perm.bits_left = br.bits_left;
}

// Refills the buffer by the rule above so that at least nbits (0..25) bits
// are available. False only when the data source suspends
// (fill_input_buffer returned false); the working state is then not
// updated.
boolean jpeg_fill_bit_buffer(bitread_working_state* state, int nbits);

// Bit-serial decoding of a code at least min_bits long (1..16). Returns the
// symbol, or -1 when the data source suspends. A code longer than 16 bits,
// or one that leads outside the symbol list, gives warning 118 and
// symbol 0.
int jpeg_huff_decode(bitread_working_state* state, const d_derived_tbl* htbl, int min_bits);

// jpeg_fill_bit_buffer with its common case inline: no marker pending and
// the bytes the refill reads (enough for MIN_GET_BITS bits, at most four)
// already in the input buffer and none of them 0xFF. Anything else goes to
// jpeg_fill_bit_buffer from the unchanged state, so the result is the same.
inline bool fillBitBuffer(bitread_working_state& br, int nbits) {
    if (br.bits_left < MIN_GET_BITS && br.bytes_in_buffer >= 4 && br.cinfo->unread_marker == 0) {
        const JOCTET* p = br.next_input_byte;
        bit_buf_type buffer = br.get_buffer;
        int bits = br.bits_left;
        do {
            const bit_buf_type c = *p;
            if (c == 0xFF) return jpeg_fill_bit_buffer(&br, nbits);
            ++p;
            buffer = (buffer << 8) | c;
            bits += 8;
        } while (bits < MIN_GET_BITS);
        br.bytes_in_buffer -= static_cast<size_t>(p - br.next_input_byte);
        br.next_input_byte = p;
        br.get_buffer = buffer;
        br.bits_left = bits;
        return true;
    }
    return jpeg_fill_bit_buffer(&br, nbits);
}

// Makes sure nbits (0..25) bits are buffered; false on suspension.
inline bool checkBitBuffer(bitread_working_state& br, int nbits) {
    return br.bits_left >= nbits || fillBitBuffer(br, nbits);
}

// Takes the next nbits (0..16) bits; checkBitBuffer must have succeeded.
inline int getBits(bitread_working_state& br, int nbits) {
    if (nbits <= 0) return 0;
    br.bits_left -= nbits;
    return static_cast<int>((br.get_buffer >> br.bits_left) & ((1u << nbits) - 1u));
}

inline int peekBits(const bitread_working_state& br, int nbits) {
    return static_cast<int>((br.get_buffer >> (br.bits_left - nbits)) & ((1u << nbits) - 1u));
}

inline void dropBits(bitread_working_state& br, int nbits) { br.bits_left -= nbits; }

// Decodes one Huffman-coded symbol into s: the look-up table for codes up
// to HUFF_LOOKAHEAD bits, bit-serial decoding beyond. htbl must not be
// null. False on suspension.
inline bool huffDecode(bitread_working_state& br, const d_derived_tbl* htbl, int& s) {
    int nb = 1;
    if (br.bits_left < HUFF_LOOKAHEAD) {
        if (!fillBitBuffer(br, 0)) return false;
        if (br.bits_left < HUFF_LOOKAHEAD) {
            s = jpeg_huff_decode(&br, htbl, nb);
            return s >= 0;
        }
    }
    const int look = peekBits(br, HUFF_LOOKAHEAD);
    nb = htbl->look_nbits[look];
    if (nb > 0 && nb <= HUFF_LOOKAHEAD) {
        dropBits(br, nb);
        s = htbl->look_sym[look];
        return true;
    }
    s = jpeg_huff_decode(&br, htbl, HUFF_LOOKAHEAD + 1);
    return s >= 0;
}

// The value of the s-bit magnitude x of category s (1..16): the upper half
// of the range is positive, the lower half negative.
inline int huffExtend(int x, int s) { return x < (1 << (s - 1)) ? x - ((1 << s) - 1) : x; }

// Decodes a DC difference: the category symbol, then that many magnitude
// bits. A category above 15 cannot come from 8-bit data; it gives
// warning 118 and a difference of 0 without reading magnitude bits.
// False on suspension.
inline bool decodeDcDifference(bitread_working_state& br, const d_derived_tbl* dctbl, int& diff) {
    int s = 0;
    if (!huffDecode(br, dctbl, s)) return false;
    if (s > 15) {
        jpegWarn(br.cinfo, JWRN_HUFF_BAD_CODE);
        s = 0;
    }
    if (s) {
        if (!checkBitBuffer(br, s)) return false;
        s = huffExtend(getBits(br, s), s);
    }
    diff = s;
    return true;
}

// a + b with two's-complement wrap-around: DC predictions of garbage data
// may run past the int range; the low 16 bits, which are all that is
// stored, are those of the exact sum.
inline int wrappingAdd(int a, int b) {
    return static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b));
}

}  // namespace zol

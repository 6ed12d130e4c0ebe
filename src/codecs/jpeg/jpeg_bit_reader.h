// The bit reader of jpeg_huffman_tables.h with its fields held in locals
// while one MCU is decoded, so that they can stay in registers; they are
// written back to the working state only around the calls that take it
// (the refill's slow way, bit-serial decoding). Every step is the one the
// helpers of jpeg_huffman_tables.h take, on the same bits, with refills at
// the same moments, so that where the data ends or turns out damaged is
// met by the same MCU. Used by the sequential and the progressive decoder.
#pragma once

#include "codecs/jpeg/jpeg_huffman_tables.h"

namespace zol {

struct BitReader {
    bitread_working_state* home;
    j_decompress_ptr cinfo;
    const JOCTET* next;
    size_t avail;
    bit_buf_type buffer;
    int bits;

    explicit BitReader(bitread_working_state& br)
        : home(&br),
          cinfo(br.cinfo),
          next(br.next_input_byte),
          avail(br.bytes_in_buffer),
          buffer(br.get_buffer),
          bits(br.bits_left) {}

    void put() const {
        home->next_input_byte = next;
        home->bytes_in_buffer = avail;
        home->get_buffer = buffer;
        home->bits_left = bits;
    }
    void get() {
        next = home->next_input_byte;
        avail = home->bytes_in_buffer;
        buffer = home->get_buffer;
        bits = home->bits_left;
    }

    bool slowFill(int nbits) {
        put();
        const bool ok = jpeg_fill_bit_buffer(home, nbits) != 0;
        get();
        return ok;
    }

    // fillBitBuffer, with the bytes it reads taken in one go: the refill
    // reads whole bytes until MIN_GET_BITS bits are buffered, which is
    // (32 - bits) / 8 of them.
    bool fill(int nbits) {
        if (bits < MIN_GET_BITS && avail >= 4 && cinfo->unread_marker == 0) {
            const uint32_t word = (uint32_t{next[0]} << 24) | (uint32_t{next[1]} << 16) |
                                  (uint32_t{next[2]} << 8) | uint32_t{next[3]};
            const int count = (BIT_BUF_SIZE - bits) >> 3;  // 1..4
            const int unused = 8 * (4 - count);
            // A byte 0xFF among the first count bytes (the test may also
            // flag one that is not, which only costs the slow way).
            const uint32_t inverted = ~word;
            const uint32_t ffBytes = (inverted - 0x01010101u) & ~inverted & 0x80808080u;
            if ((ffBytes >> unused) != 0) return slowFill(nbits);
            buffer = static_cast<bit_buf_type>((uint64_t{buffer} << (8 * count)) | (word >> unused));
            bits += 8 * count;
            next += count;
            avail -= static_cast<size_t>(count);
            return true;
        }
        return slowFill(nbits);
    }

    // checkBitBuffer, getBits, peekBits, dropBits.
    bool ensure(int nbits) { return bits >= nbits || fill(nbits); }
    int take(int nbits) {
        if (nbits <= 0) return 0;
        bits -= nbits;
        return static_cast<int>((buffer >> bits) & ((1u << nbits) - 1u));
    }
    // One bit; ensure(1) must have succeeded.
    unsigned int takeBit() {
        bits -= 1;
        return (buffer >> bits) & 1u;
    }
    int peek(int nbits) const { return static_cast<int>((buffer >> (bits - nbits)) & ((1u << nbits) - 1u)); }
    void drop(int nbits) { bits -= nbits; }

    int slowDecode(const d_derived_tbl* htbl, int min_bits) {
        put();
        const int s = jpeg_huff_decode(home, htbl, min_bits);
        get();
        return s;
    }

    // The combined-table entry for the next HUFF_FAST_BITS bits, the ones
    // not yet buffered taken as zeros; usable only when it accounts for no
    // more bits than are buffered (usable()).
    int32_t fastEntry(const d_derived_tbl* htbl) const {
        constexpr uint64_t mask = (uint64_t{1} << HUFF_FAST_BITS) - 1;
        return htbl->fast[((uint64_t{buffer} << HUFF_FAST_BITS) >> bits) & mask];
    }
    bool usable(int32_t e) const {
        const int taken = e & 15;
        return taken != 0 && taken <= bits;
    }

    // The symbol by huffDecode's steps. With at least HUFF_LOOKAHEAD bits
    // buffered no refill comes first, and then a usable combined-table
    // entry for those bits gives the same code as those steps without
    // needing a bit more than it accounts for; lookStep() is the rest.
    bool lookStep(const d_derived_tbl* htbl, int& s) {
        const int look = peek(HUFF_LOOKAHEAD);
        const int nb = htbl->look_nbits[look];
        if (nb > 0 && nb <= HUFF_LOOKAHEAD) {
            drop(nb);
            s = htbl->look_sym[look];
            return true;
        }
        s = slowDecode(htbl, HUFF_LOOKAHEAD + 1);
        return s >= 0;
    }

    // What makes huffDecode's steps start with at least HUFF_LOOKAHEAD bits
    // buffered: its refill. False when the refill suspends or still leaves
    // fewer, the symbol then decoded bit by bit into s (ok false on
    // suspension).
    bool refillForLook(const d_derived_tbl* htbl, int& s, bool& ok) {
        if (bits >= HUFF_LOOKAHEAD) return true;
        ok = fill(0);
        if (!ok) return false;
        if (bits >= HUFF_LOOKAHEAD) return true;
        s = slowDecode(htbl, 1);
        ok = s >= 0;
        return false;
    }

    // huffDecode: the symbol alone. False on suspension.
    bool decodeSymbol(const d_derived_tbl* htbl, int& s) {
        bool ok = true;
        if (refillForLook(htbl, s, ok)) return lookStep(htbl, s);
        return ok;
    }
};

}  // namespace zol

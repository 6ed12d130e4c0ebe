// Optimal Huffman tables from symbol counts, limited to 16-bit codes.
//
// The classic construction: repeatedly merge the two least frequent
// subtrees, counting for every symbol how often it was merged (its code
// length). Symbol 256 is a reserved pseudo-symbol with count 1, which
// makes sure no real symbol gets the all-ones code of its length. Lengths
// above 16 are then shortened by moving pairs of leaves up the tree, and
// the pseudo-symbol's code is dropped.
#include <cstring>

#include "codecs/jpeg/jpeg_compress_private.h"

namespace zol {

namespace {
constexpr int MAX_CLEN = 32;  // longest code length the merging can give
}

void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]) {
    if (!htbl || !freq) return jpegCompressFail(cinfo);
    UINT8 bits[MAX_CLEN + 1];
    int codesize[257];
    int others[257];  // next symbol in the same subtree, or -1
    std::memset(bits, 0, sizeof(bits));
    std::memset(codesize, 0, sizeof(codesize));
    for (int& other : others) other = -1;
    freq[256] = 1;

    for (;;) {
        // The smallest nonzero count, ties going to the larger symbol...
        int c1 = -1;
        long v = 1000000000L;
        for (int i = 0; i <= 256; ++i) {
            if (freq[i] && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        }
        // ...and the next smallest.
        int c2 = -1;
        v = 1000000000L;
        for (int i = 0; i <= 256; ++i) {
            if (freq[i] && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        }
        if (c2 < 0) break;  // one tree left

        freq[c1] += freq[c2];
        freq[c2] = 0;
        // Every symbol of both subtrees is one level deeper; c2's chain is
        // appended to c1's.
        codesize[c1]++;
        while (others[c1] >= 0) {
            c1 = others[c1];
            codesize[c1]++;
        }
        others[c1] = c2;
        codesize[c2]++;
        while (others[c2] >= 0) {
            c2 = others[c2];
            codesize[c2]++;
        }
    }

    for (int i = 0; i <= 256; ++i) {
        if (!codesize[i]) continue;
        if (codesize[i] > MAX_CLEN) return jpegCompressFail(cinfo);
        bits[codesize[i]]++;
    }

    // Shorten codes above 16 bits: take two leaves of the longest length
    // (siblings), move one of them up beside a leaf of a shorter length j,
    // which then becomes a node with two leaves at length j+1.
    int i = MAX_CLEN;
    for (; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (j > 0 && bits[j] == 0) j--;
            if (j == 0) return jpegCompressFail(cinfo);  // not a tree
            bits[i] -= 2;
            bits[i - 1]++;
            bits[j + 1] += 2;
            bits[j]--;
        }
    }
    // Drop the pseudo-symbol, which has the longest code.
    while (i > 0 && bits[i] == 0) i--;
    if (i > 0) bits[i]--;

    std::memcpy(htbl->bits, bits, sizeof(htbl->bits));
    // Symbols by increasing code length, then by value.
    int p = 0;
    for (int len = 1; len <= MAX_CLEN; ++len) {
        for (int j = 0; j <= 255; ++j) {
            if (codesize[j] == len) htbl->huffval[p++] = static_cast<UINT8>(j);
        }
    }
    htbl->sent_table = 0;
}


}  // namespace zol

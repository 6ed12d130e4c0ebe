// Scheme 32773, "PackBits", encoding. Every row is packed on its own: runs
// of three or more equal bytes (two at the start of a row or after a run)
// become one repeated byte, everything else literal groups of up to 128.
#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

void packRow(const uint8_t* row, size_t n, std::vector<uint8_t>& out) {
    size_t i = 0;
    size_t literalStart = 0;  // first byte of the literal group being gathered
    auto flushLiterals = [&](size_t end) {
        while (literalStart < end) {
            const size_t take = end - literalStart > 128 ? 128 : end - literalStart;
            out.push_back(uint8_t(take - 1));
            out.insert(out.end(), row + literalStart, row + literalStart + take);
            literalStart += take;
        }
    };
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        const bool inLiteral = literalStart < i;
        if (run >= 3 || (run == 2 && !inLiteral)) {
            flushLiterals(i);
            out.push_back(uint8_t(1 - int(run)));
            out.push_back(row[i]);
            i += run;
            literalStart = i;
        } else {
            i += run;
        }
    }
    flushLiterals(n);
}

}  // namespace

void tiffPackBitsEncode(const uint8_t* data, size_t size, size_t rowSize, std::vector<uint8_t>& out) {
    if (rowSize == 0) rowSize = size;
    for (size_t at = 0; at < size; at += rowSize) packRow(data + at, size - at < rowSize ? size - at : rowSize, out);
}

}  // namespace zol

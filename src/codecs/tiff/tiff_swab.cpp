// Byte swapping of stored values and bit reversal of raw data whose fill
// order is least significant bit first.
#include "codecs/tiff/tiff_internal.h"

namespace zol {

void tiffSwabArrayOfShort(uint16_t* values, size_t n) {
    for (size_t i = 0; i < n; ++i) values[i] = tiffSwab16(values[i]);
}

void tiffSwabArrayOfLong(uint32_t* values, size_t n) {
    for (size_t i = 0; i < n; ++i) values[i] = tiffSwab32(values[i]);
}

void tiffReverseBits(uint8_t* data, size_t n) {
    static const auto table = [] {
        std::array<uint8_t, 256> t{};
        for (unsigned v = 0; v < 256; ++v) {
            unsigned r = 0;
            for (unsigned b = 0; b < 8; ++b)
                if (v & (1u << b)) r |= 0x80u >> b;
            t[v] = uint8_t(r);
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i) data[i] = table[data[i]];
}

}  // namespace zol

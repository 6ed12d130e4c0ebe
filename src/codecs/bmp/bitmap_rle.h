// Expansion of run-length encoded bitmap data (8 and 4 bits per pixel) into
// bottom-up bitmap rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zol {

struct RleTarget {
    uint8_t* bits;          // first (bottom) row
    size_t size;            // bytes of pixel memory; nothing is written at or past it
    uint32_t rowBytes;      // stored row length
    uint32_t height;
};

// Both stop at the end-of-bitmap escape or when the data runs out; what
// they do not reach keeps its value.
void expandRle8(const uint8_t* data, size_t length, const RleTarget& target);
void expandRle4(const uint8_t* data, size_t length, const RleTarget& target);

}  // namespace zol

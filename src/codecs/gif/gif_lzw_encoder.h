// The variable-length-code LZW compressor of the GIF writer: codes of 3 to
// 12 bits packed least significant bit first into sub-blocks of at most 254
// bytes, with a clear code whenever the 4096-entry code space runs out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zol {

class CxFile;

// Open-addressed table of the strings seen so far; 5003 is prime, so every
// probe step visits each slot.
constexpr int gifLzwHashSize = 5003;
constexpr int gifLzwMaxBits = 12;
constexpr int gifLzwCodeLimit = 1 << gifLzwMaxBits;  // 4096
constexpr int gifLzwPacketLimit = 254;

struct GifLzwEncoder {
    CxFile* file = nullptr;
    // Code space.
    int initialBits = 0;
    int clearCode = 0;
    int endCode = 0;
    int nextFree = 0;
    int currentBits = 0;
    int maxCode = 0;
    bool clearFlag = false;
    // Dictionary: key (pixel << 12) + prefix code, -1 when the slot is empty.
    std::vector<int32_t> keys = std::vector<int32_t>(gifLzwHashSize, -1);
    std::vector<uint16_t> codes = std::vector<uint16_t>(gifLzwHashSize, 0);
    // String being matched; negative until the first pixel.
    int prefix = -1;
    // Bits not yet forming a whole byte, and the sub-block being filled.
    uint32_t accumulator = 0;
    int pendingBits = 0;
    std::array<uint8_t, gifLzwPacketLimit> packet{};
    int packetLength = 0;
};

// Prepares the encoder for one image whose data begins with the given
// minimum code size byte (2 to 8) and sends the first clear code.
void gifLzwBegin(GifLzwEncoder& lzw, CxFile& file, int minCodeSize);
// Feeds the next colour-table index, in picture order.
void gifLzwPixel(GifLzwEncoder& lzw, uint8_t index);
// Sends the pending string and the end code, writes the last sub-block and
// flushes the file; false when the file then reports an error.
bool gifLzwEnd(GifLzwEncoder& lzw);

}  // namespace zol

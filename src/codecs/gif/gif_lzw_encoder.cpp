#include "codecs/gif/gif_lzw_encoder.h"

#include <algorithm>

#include "codecs/io/cx_file.h"

namespace zol {

namespace {

int maxCodeFor(int bits) { return (1 << bits) - 1; }

void resetDictionary(GifLzwEncoder& lzw) { std::fill(lzw.keys.begin(), lzw.keys.end(), -1); }

void writePacket(GifLzwEncoder& lzw) {
    if (lzw.packetLength == 0) return;
    lzw.file->PutC(static_cast<unsigned char>(lzw.packetLength));
    lzw.file->Write(lzw.packet.data(), 1, static_cast<size_t>(lzw.packetLength));
    lzw.packetLength = 0;
}

void putByte(GifLzwEncoder& lzw, uint8_t byte) {
    lzw.packet[static_cast<size_t>(lzw.packetLength++)] = byte;
    if (lzw.packetLength >= gifLzwPacketLimit) writePacket(lzw);
}

// Width bookkeeping after a code went out: back to the initial width after
// a clear, one bit wider once the next free code no longer fits.
void adjustWidth(GifLzwEncoder& lzw) {
    if (lzw.clearFlag) {
        lzw.currentBits = lzw.initialBits;
        lzw.maxCode = maxCodeFor(lzw.currentBits);
        lzw.clearFlag = false;
    } else if (lzw.nextFree > lzw.maxCode) {
        ++lzw.currentBits;
        lzw.maxCode = lzw.currentBits == gifLzwMaxBits ? gifLzwCodeLimit : maxCodeFor(lzw.currentBits);
    }
}

void sendCode(GifLzwEncoder& lzw, int code) {
    lzw.accumulator |= static_cast<uint32_t>(code) << lzw.pendingBits;
    lzw.pendingBits += lzw.currentBits;
    while (lzw.pendingBits >= 8) {
        putByte(lzw, static_cast<uint8_t>(lzw.accumulator));
        lzw.accumulator >>= 8;
        lzw.pendingBits -= 8;
    }
    adjustWidth(lzw);
}

// The first slot is (pixel << 4) ^ prefix with pixel <= 255 and prefix <= 4095.
static_assert(((0xFF << 4) | (gifLzwCodeLimit - 1)) < gifLzwHashSize);

// The slot holding key, or the empty slot where it belongs. A stored key of
// zero (pixel 0 after prefix 0) also ends a probe, as an empty slot does.
// The step lies in 1..5002 and 5003 is prime, so a probe passes every slot;
// fewer than 4096 are ever filled, so it always meets an empty one.
int findSlot(const GifLzwEncoder& lzw, int32_t key, int slot) {
    if (lzw.keys[static_cast<size_t>(slot)] == key || lzw.keys[static_cast<size_t>(slot)] < 0) return slot;
    const int step = slot == 0 ? 1 : gifLzwHashSize - slot;
    do {
        slot -= step;
        if (slot < 0) slot += gifLzwHashSize;
        if (lzw.keys[static_cast<size_t>(slot)] == key) return slot;
    } while (lzw.keys[static_cast<size_t>(slot)] > 0);
    return slot;
}

}  // namespace

void gifLzwBegin(GifLzwEncoder& lzw, CxFile& file, int minCodeSize) {
    lzw.file = &file;
    lzw.initialBits = minCodeSize + 1;
    lzw.clearCode = 1 << minCodeSize;
    lzw.endCode = lzw.clearCode + 1;
    lzw.nextFree = lzw.clearCode + 2;
    lzw.currentBits = lzw.initialBits;
    lzw.maxCode = maxCodeFor(lzw.currentBits);
    lzw.clearFlag = false;
    resetDictionary(lzw);
    lzw.prefix = -1;
    lzw.accumulator = 0;
    lzw.pendingBits = 0;
    lzw.packetLength = 0;
    sendCode(lzw, lzw.clearCode);
}

void gifLzwPixel(GifLzwEncoder& lzw, uint8_t index) {
    if (lzw.prefix < 0) {
        lzw.prefix = index;
        return;
    }
    const int32_t key = (int32_t{index} << gifLzwMaxBits) + lzw.prefix;
    const int slot = findSlot(lzw, key, (int{index} << 4) ^ lzw.prefix);
    if (lzw.keys[static_cast<size_t>(slot)] == key) {
        lzw.prefix = lzw.codes[static_cast<size_t>(slot)];
        return;
    }
    sendCode(lzw, lzw.prefix);
    if (lzw.nextFree < gifLzwCodeLimit) {
        lzw.codes[static_cast<size_t>(slot)] = static_cast<uint16_t>(lzw.nextFree++);
        lzw.keys[static_cast<size_t>(slot)] = key;
    } else {
        resetDictionary(lzw);
        lzw.nextFree = lzw.clearCode + 2;
        lzw.clearFlag = true;
        sendCode(lzw, lzw.clearCode);
    }
    lzw.prefix = index;
}

bool gifLzwEnd(GifLzwEncoder& lzw) {
    if (lzw.prefix >= 0) sendCode(lzw, lzw.prefix);
    sendCode(lzw, lzw.endCode);
    while (lzw.pendingBits > 0) {
        putByte(lzw, static_cast<uint8_t>(lzw.accumulator));
        lzw.accumulator >>= 8;
        lzw.pendingBits -= 8;
    }
    lzw.pendingBits = 0;
    lzw.accumulator = 0;
    writePacket(lzw);
    lzw.file->Flush();
    return lzw.file->Error() == 0;
}

}  // namespace zol

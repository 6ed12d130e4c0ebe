#include "codecs/raw/raw_demand.h"

#include <cstdio>

namespace zol {

namespace {

constexpr uint64_t mib = uint64_t{1} << 20;
constexpr uint64_t samplesPerCompressedByte = 64;

// Bits of one flat sample: as many as the white level needs, 8 to 16.
unsigned sampleBits(uint32_t maximum) {
    unsigned bits = 8;
    while (bits < 16 && (uint64_t{1} << bits) <= maximum) ++bits;
    return bits;
}

uint64_t rawSamples(const RawDemand& d) {
    return d.rawWidth * d.rawHeight * (d.colourFilter || d.colours == 0 ? 1 : d.colours);
}

}  // namespace

uint64_t rawDecodeBytes(const RawDemand& d) {
    const uint64_t rawBuffer = d.rawWidth * d.rawHeight * (d.colourFilter ? 2 : 8);
    const uint64_t pixels = d.width * d.height;
    const uint64_t bitmapRow = (d.width * 3 + 3) / 4 * 4;
    return d.inputBytes + rawBuffer + pixels * 8 + pixels * 3 + bitmapRow * d.height;
}

std::string checkRawDemand(const RawDemand& d) {
    char text[256];
    const uint64_t bytes = rawDecodeBytes(d);
    const bool holdsItsData = d.inputBytes >= rawSamples(d) / 4;
    const uint64_t budget = holdsItsData ? rawCameraFileBudget : rawDecodeBudget;
    if (bytes > budget) {
        std::snprintf(text, sizeof text,
                      "the %llu x %llu picture would need %llu MiB to decode, more than the %llu MiB a decode may use",
                      static_cast<unsigned long long>(d.width), static_cast<unsigned long long>(d.height),
                      static_cast<unsigned long long>((bytes + mib - 1) / mib),
                      static_cast<unsigned long long>(budget / mib));
        return text;
    }
    const uint64_t samples = rawSamples(d);
    const uint64_t least = d.flatData ? samples * sampleBits(d.maximum) / 8 / 2 : samples / samplesPerCompressedByte;
    if (d.inputBytes < least) {
        std::snprintf(text, sizeof text,
                      "the file (%llu bytes) is too small for the %llu x %llu raw data it declares (at least %llu "
                      "bytes): the picture would be made up",
                      static_cast<unsigned long long>(d.inputBytes), static_cast<unsigned long long>(d.rawWidth),
                      static_cast<unsigned long long>(d.rawHeight), static_cast<unsigned long long>(least));
        return text;
    }
    return {};
}

}  // namespace zol

// Undoing the Predictor of LZW and Deflate data: horizontal differencing (2)
// of 8-, 16- and 32-bit samples, and the floating-point predictor (3), whose
// rows hold the bytes of each sample spread over byte planes, most
// significant plane first, differenced byte by byte.
#include <bit>
#include <cstring>
#include <vector>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

unsigned stride(const TiffDirectory& td) {
    return td.planarConfig == PLANARCONFIG_CONTIG ? td.samplesPerPixel : 1;
}

template <typename T>
void horizontalAccumulate(uint8_t* row, size_t rowSize, unsigned step) {
    const size_t n = rowSize / sizeof(T);
    for (size_t i = step; i < n; ++i) {
        T a, b;
        std::memcpy(&a, row + (i - step) * sizeof(T), sizeof(T));
        std::memcpy(&b, row + i * sizeof(T), sizeof(T));
        b = T(a + b);
        std::memcpy(row + i * sizeof(T), &b, sizeof(T));
    }
}

// 8-bit samples, `Step` to a pixel: the running sums stay in registers
// instead of each byte waiting for the store of the one before it.
template <unsigned Step>
void byteAccumulate(uint8_t* row, size_t rowSize) {
    if (rowSize < Step) return;
    uint8_t sum[Step];
    std::memcpy(sum, row, Step);
    const size_t pixels = rowSize / Step;
    uint8_t* p = row + Step;
    for (size_t i = 1; i < pixels; ++i, p += Step)
        for (unsigned c = 0; c < Step; ++c) p[c] = sum[c] = uint8_t(sum[c] + p[c]);
    // A row that is not whole pixels ends in part of one.
    for (size_t i = pixels * Step; i < rowSize; ++i) row[i] = uint8_t(row[i] + row[i - Step]);
}

void bytesAccumulate(uint8_t* row, size_t rowSize, unsigned step) {
    switch (step) {
        case 1: byteAccumulate<1>(row, rowSize); break;
        case 2: byteAccumulate<2>(row, rowSize); break;
        case 3: byteAccumulate<3>(row, rowSize); break;
        case 4: byteAccumulate<4>(row, rowSize); break;
        default: horizontalAccumulate<uint8_t>(row, rowSize, step); break;
    }
}

void floatingPointAccumulate(uint8_t* row, size_t rowSize, unsigned step, unsigned bytes) {
    for (size_t i = step; i < rowSize; ++i) row[i] = uint8_t(row[i] + row[i - step]);
    const size_t count = rowSize / bytes;
    std::vector<uint8_t> planes(row, row + rowSize);
    for (size_t s = 0; s < count; ++s)
        for (unsigned b = 0; b < bytes; ++b) {
            // Plane 0 holds the most significant bytes.
            const unsigned dest = std::endian::native == std::endian::little ? bytes - 1 - b : b;
            row[s * bytes + dest] = planes[b * count + s];
        }
}

}  // namespace

bool tiffPredictorSetup(TIFF& tif) {
    const TiffDirectory& td = tif.dir;
    const char* module = tif.name.c_str();
    switch (td.predictor) {
        case PREDICTOR_NONE:
            return true;
        case PREDICTOR_HORIZONTAL:
            if (td.bitsPerSample != 8 && td.bitsPerSample != 16 && td.bitsPerSample != 32) {
                TIFFError(module, "Horizontal differencing \"Predictor\" not supported with %d-bit samples",
                          td.bitsPerSample);
                return false;
            }
            return true;
        case PREDICTOR_FLOATINGPOINT:
            if (td.sampleFormat != SAMPLEFORMAT_IEEEFP) {
                TIFFError(module, "Floating point \"Predictor\" not supported with %d data format",
                          td.sampleFormat);
                return false;
            }
            if (td.bitsPerSample != 16 && td.bitsPerSample != 32 && td.bitsPerSample != 64) {
                TIFFError(module, "Floating point \"Predictor\" not supported with %d-bit samples",
                          td.bitsPerSample);
                return false;
            }
            return true;
        default:
            TIFFError(module, "\"Predictor\" value %d not supported", td.predictor);
            return false;
    }
}

void tiffPredictorDecode(TIFF& tif, uint8_t* data, size_t size, size_t rowSize) {
    const TiffDirectory& td = tif.dir;
    const unsigned step = stride(td);
    for (size_t at = 0; at + rowSize <= size; at += rowSize) {
        uint8_t* row = data + at;
        if (td.predictor == PREDICTOR_HORIZONTAL) {
            if (td.bitsPerSample == 8)
                bytesAccumulate(row, rowSize, step);
            else if (td.bitsPerSample == 16)
                horizontalAccumulate<uint16_t>(row, rowSize, step);
            else if (td.bitsPerSample == 32)
                horizontalAccumulate<uint32_t>(row, rowSize, step);
        } else if (td.predictor == PREDICTOR_FLOATINGPOINT) {
            floatingPointAccumulate(row, rowSize, step, td.bitsPerSample / 8u);
        }
    }
}

}  // namespace zol

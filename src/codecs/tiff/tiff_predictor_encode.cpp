// Applying the Predictor before LZW or Deflate encoding: horizontal
// differencing (2) of 8-, 16- and 32-bit samples, each sample replaced by
// its difference from the same sample of the pixel before, row by row.
#include <cstring>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

template <typename T>
void horizontalDifference(uint8_t* row, size_t rowSize, unsigned step) {
    const size_t n = rowSize / sizeof(T);
    for (size_t i = n; i-- > step;) {
        T a, b;
        std::memcpy(&a, row + (i - step) * sizeof(T), sizeof(T));
        std::memcpy(&b, row + i * sizeof(T), sizeof(T));
        b = T(b - a);
        std::memcpy(row + i * sizeof(T), &b, sizeof(T));
    }
}

}  // namespace

bool tiffPredictorEncodeSetup(TIFF& tif) {
    if (tif.dir.predictor == PREDICTOR_FLOATINGPOINT) {
        TIFFError(tif.name.c_str(), "Floating point \"Predictor\" encoding is not built");
        return false;
    }
    return tiffPredictorSetup(tif);
}

void tiffPredictorEncode(TIFF& tif, uint8_t* data, size_t size, size_t rowSize) {
    const TiffDirectory& td = tif.dir;
    if (td.predictor != PREDICTOR_HORIZONTAL || rowSize == 0) return;
    const unsigned step = td.planarConfig == PLANARCONFIG_CONTIG ? td.samplesPerPixel : 1;
    for (size_t at = 0; at + rowSize <= size; at += rowSize) {
        uint8_t* row = data + at;
        if (td.bitsPerSample == 8)
            horizontalDifference<uint8_t>(row, rowSize, step);
        else if (td.bitsPerSample == 16)
            horizontalDifference<uint16_t>(row, rowSize, step);
        else if (td.bitsPerSample == 32)
            horizontalDifference<uint32_t>(row, rowSize, step);
    }
}

}  // namespace zol

#include "image/tiff_sample_rows.h"

#include <cstring>

#include "codecs/tiff/tiff_lab.h"
#include "image/cx_image.h"

namespace zol {

uint8_t TiffSampleByte(const uint8_t* row, size_t i, uint16_t bits) {
    switch (bits) {
        case 8: return row[i];
        case 16: {
            uint16_t v;
            std::memcpy(&v, row + 2 * i, 2);
            return static_cast<uint8_t>(v >> 8);
        }
        case 32: {
            uint32_t v;
            std::memcpy(&v, row + 4 * i, 4);
            return static_cast<uint8_t>(v >> 24);
        }
        default: break;
    }
    const uint64_t start = uint64_t(i) * bits;
    uint64_t value = 0;
    for (uint64_t bit = start; bit < start + bits; ++bit) value = (value << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    return static_cast<uint8_t>(bits > 8 ? value >> (bits - 8) : value);
}

void StoreTiffRow(CxImage& image, uint32_t row, const uint8_t* in, uint32_t width, uint16_t samples, uint16_t bits) {
    const uint32_t height = image.GetHeight();
    if (row >= height) return;
    const uint32_t y = height - 1 - row;  // the bitmap's rows run upwards
    uint8_t* out = image.GetBits(y);
    if (!out) return;
    uint8_t* alpha = image.AlphaIsValid() ? image.AlphaGetPointer() + size_t(y) * width : nullptr;
    const uint32_t depth = image.GetBpp();

    if (samples >= 3) {
        if (depth != 24) return;
        for (uint32_t x = 0; x < width; ++x) {
            const size_t s = size_t(x) * samples;
            const auto a = static_cast<int8_t>(TiffSampleByte(in, s + 1, bits));
            const auto b = static_cast<int8_t>(TiffSampleByte(in, s + 2, bits));
            const RgbQuad c = LabToRgb(TiffSampleByte(in, s, bits), a, b);
            out[3 * x] = c.rgbBlue;
            out[3 * x + 1] = c.rgbGreen;
            out[3 * x + 2] = c.rgbRed;
            if (alpha && samples >= 4) alpha[x] = TiffSampleByte(in, s + 3, bits);
        }
        return;
    }
    if (samples == 1 && bits == depth) {
        // Packed the way the bitmap packs them: the row as it is.
        std::memcpy(out, in, (size_t(width) * bits + 7) / 8);
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        const size_t s = size_t(x) * samples;
        image.SetPixelIndex(x, y, TiffSampleByte(in, s, bits));
        if (alpha && samples == 2) alpha[x] = TiffSampleByte(in, s + 1, bits);
    }
}

}  // namespace zol

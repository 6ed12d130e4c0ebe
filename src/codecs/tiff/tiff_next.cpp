// Scheme 32766, "NeXT": 2-bit grey rows, each starting with a code byte:
// 0x00 the row's bytes follow as they are; 0x40 a span: a 16-bit offset and
// a 16-bit count (big-endian, in bytes) and that many bytes, the rest of the
// row white (all ones); any other byte starts runs: every byte is a value
// (its top two bits) repeated as often as its low six bits say, until the
// row is full. A row the data cannot finish fails the strip with the rows
// before it.
#include <cstring>

#include "codecs/tiff/tiff_row_codec.h"

namespace zol {
namespace {

class NextCodec final : public TiffRowCodec {
public:
    bool setupDecode(TIFF& tif) override {
        if (tif.dir.bitsPerSample != 2) {
            TIFFError(tif.name.c_str(), "Unsupported BitsPerSample = %d", int(tif.dir.bitsPerSample));
            return false;
        }
        return true;
    }

private:
    bool decodeRow(TIFF& tif, const uint8_t*& p, const uint8_t* end, uint8_t* row, size_t rowBytes, uint32_t width,
                   unsigned long rowNumber) override {
        if (decodeCodes(p, end, row, rowBytes, width)) return true;
        TIFFError(tif.name.c_str(), "Not enough data for scanline %lu", rowNumber);
        return false;
    }

    static bool decodeCodes(const uint8_t*& p, const uint8_t* end, uint8_t* row, size_t rowBytes, uint32_t width) {
        if (p >= end) return false;
        const uint8_t code = *p++;
        if (code == 0x00) {
            if (size_t(end - p) < rowBytes) return false;
            std::memcpy(row, p, rowBytes);
            p += rowBytes;
            return true;
        }
        if (code == 0x40) {
            if (end - p < 4) return false;
            const size_t off = size_t(p[0]) << 8 | p[1];
            const size_t n = size_t(p[2]) << 8 | p[3];
            p += 4;
            if (size_t(end - p) < n || off + n > rowBytes) return false;
            std::memset(row, 0xff, rowBytes);
            std::memcpy(row + off, p, n);
            p += n;
            return true;
        }
        std::memset(row, 0, rowBytes);
        uint32_t x = 0;
        uint8_t b = code;
        for (;;) {
            const unsigned grey = b >> 6;
            for (unsigned k = b & 0x3fu; k > 0 && x < width; --k, ++x)
                row[x >> 2] |= uint8_t(grey << (6 - 2 * (x & 3u)));
            if (x >= width) return true;
            if (p >= end) return false;
            b = *p++;
        }
    }
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateNextCodec() { return std::make_unique<NextCodec>(); }

}  // namespace zol

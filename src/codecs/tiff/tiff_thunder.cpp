// Scheme 32809, "ThunderScan": 4-bit grey rows as byte codes, each row on
// its own, starting from the value 0. The top two bits of a byte say what it
// holds: 00 a run of the last value (count in the low six bits), 01 three
// 2-bit deltas (0, +1, none, -1), 10 two 3-bit deltas (0..3, none, -3..-1),
// 11 a raw value in the low four bits. A row takes codes until it is full;
// deltas left in its last byte are dropped. Output never leaves the row.
#include <cstring>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

constexpr int kNoDelta = 99;
constexpr int kDelta2[4] = {0, 1, kNoDelta, -1};
constexpr int kDelta3[8] = {0, 1, 2, 3, kNoDelta, -3, -2, -1};

class ThunderCodec final : public TiffCodec {
public:
    bool setupDecode(TIFF& tif) override {
        if (tif.dir.bitsPerSample != 4) {
            TIFFError(tif.name.c_str(),
                      "Wrong bitspersample value (%d), Thunder decoder only supports 4bits per sample.",
                      int(tif.dir.bitsPerSample));
            return false;
        }
        return true;
    }

    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override {
        const uint64_t rowBytes64 = tif.isTiled() ? tiffTileRowSize64(tif) : tiffScanlineSize64(tif);
        const uint32_t width = tif.isTiled() ? tif.dir.tileWidth : tif.dir.imageWidth;
        produced = 0;
        if (rowBytes64 == 0 || size % rowBytes64 != 0) {
            TIFFError(tif.name.c_str(), "Fractional scanlines cannot be read");
            return false;
        }
        const size_t rowBytes = size_t(rowBytes64);
        const uint8_t* p = in.data;
        const uint8_t* end = in.data + in.size;
        for (size_t line = 0; line < size / rowBytes; ++line) {
            uint8_t* row = out + line * rowBytes;
            std::memset(row, 0, rowBytes);
            uint32_t n = 0;  // pixels so far
            unsigned last = 0;
            auto put = [&](unsigned v) {
                if (n < width) {
                    row[n >> 1] |= uint8_t((n & 1u) ? v : v << 4);
                    ++n;
                }
            };
            while (n < width && p < end) {
                const uint8_t b = *p++;
                switch (b & 0xc0u) {
                    case 0x00:
                        for (unsigned k = b & 0x3fu; k > 0 && n < width; --k) put(last);
                        break;
                    case 0x40:
                        for (int shift = 4; shift >= 0; shift -= 2) {
                            const int d = kDelta2[(b >> shift) & 3u];
                            if (d == kNoDelta) continue;
                            last = unsigned(int(last) + d) & 0xfu;
                            put(last);
                        }
                        break;
                    case 0x80:
                        for (int shift = 3; shift >= 0; shift -= 3) {
                            const int d = kDelta3[(b >> shift) & 7u];
                            if (d == kNoDelta) continue;
                            last = unsigned(int(last) + d) & 0xfu;
                            put(last);
                        }
                        break;
                    default:
                        last = b & 0xfu;
                        put(last);
                        break;
                }
            }
            if (n < width)
                TIFFWarning(tif.name.c_str(), "Not enough data at scanline %lu (%lu != %lu)",
                            (unsigned long)(in.row + line), (unsigned long)n, (unsigned long)width);
            produced += rowBytes;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateThunderCodec() { return std::make_unique<ThunderCodec>(); }

}  // namespace zol

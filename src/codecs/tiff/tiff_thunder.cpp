// Scheme 32809, "ThunderScan": 4-bit grey rows as byte codes, each row on
// its own, starting from the value 0. The top two bits of a byte say what it
// holds: 00 a run of the last value (count in the low six bits), 01 three
// 2-bit deltas (0, +1, none, -1), 10 two 3-bit deltas (0..3, none, -3..-1),
// 11 a raw value in the low four bits. A row takes codes until it is full;
// deltas left in its last byte are dropped. Output never leaves the row.
#include <cstring>

#include "codecs/tiff/tiff_row_codec.h"

namespace zol {
namespace {

constexpr int kNoDelta = 99;
constexpr int kDelta2[4] = {0, 1, kNoDelta, -1};
constexpr int kDelta3[8] = {0, 1, 2, 3, kNoDelta, -3, -2, -1};

class ThunderCodec final : public TiffRowCodec {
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

private:
    bool decodeRow(TIFF& tif, const uint8_t*& p, const uint8_t* end, uint8_t* row, size_t rowBytes, uint32_t width,
                   unsigned long rowNumber) override {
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
        // A short row is kept: the rest of it stays 0.
        if (n < width)
            TIFFWarning(tif.name.c_str(), "Not enough data at scanline %lu (%lu != %lu)", rowNumber,
                        (unsigned long)n, (unsigned long)width);
        return true;
    }
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateThunderCodec() { return std::make_unique<ThunderCodec>(); }

}  // namespace zol

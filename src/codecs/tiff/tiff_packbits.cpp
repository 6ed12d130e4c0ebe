// Scheme 32773, "PackBits": byte runs (encoding in tiff_packbits_encode.cpp).
// A count byte n of 0..127 is followed by n + 1 literal bytes; -127..-1 by one
// byte repeated 1 - n times; -128 is nothing. Output never goes past the
// buffer.
#include <algorithm>
#include <cstring>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

class PackBitsCodec final : public TiffCodec {
public:
    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override {
        const uint8_t* p = in.data;
        const uint8_t* end = in.data + in.size;
        size_t o = 0;
        bool clipped = false;
        while (o < size && p < end) {
            const int n = int8_t(*p++);
            if (n >= 0) {
                size_t run = size_t(n) + 1;
                const size_t avail = size_t(end - p);
                if (run > avail) run = avail;
                if (run > size - o) {
                    run = size - o;
                    clipped = true;
                }
                std::memcpy(out + o, p, run);
                o += run;
                p += run;
            } else if (n != -128) {
                if (p >= end) break;
                size_t run = size_t(1 - n);
                if (run > size - o) {
                    run = size - o;
                    clipped = true;
                }
                std::memset(out + o, *p++, run);
                o += run;
            }
        }
        if (clipped)
            TIFFWarning(tif.name.c_str(), "Discarding bytes to avoid buffer overflow at scanline %lu",
                        (unsigned long)in.row);
        produced = o;
        if (o < size) {
            TIFFError(tif.name.c_str(), "Not enough data for scanline %lu", (unsigned long)in.row);
            return false;
        }
        return true;
    }

    bool setupEncode(TIFF&) override { return true; }

    // Rows are packed one by one.
    bool encode(TIFF& tif, const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
        tiffPackBitsEncode(data, size, size_t(tiffScanlineSize64(tif)), out);
        return true;
    }
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreatePackBitsCodec() { return std::make_unique<PackBitsCodec>(); }

}  // namespace zol

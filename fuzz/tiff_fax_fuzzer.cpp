// Feeds one input to the CCITT, ThunderScan, NeXT, SGILog and SGILog24 decoders: the first
// six bytes choose the scheme, its options, the fill order, the width and
// the rows of a one-strip TIFF built in memory around the rest of the input
// as the strip; then the strip, its scanlines and the RGBA picture are read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/io/cx_mem_file.h"
#include "codecs/tiff/tiff_lib.h"

namespace {

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}

// A little-endian TIFF: header, the strip, then the directory.
std::vector<uint8_t> build(uint16_t compression, uint16_t bits, uint16_t samples, uint32_t t4, uint16_t fillOrder,
                           uint16_t photometric, uint32_t width, uint32_t rows, const uint8_t* strip, size_t n) {
    std::vector<uint8_t> b = {'I', 'I', 42, 0};
    const uint32_t dir = uint32_t(8 + n + (n & 1));
    put32(b, dir);
    b.insert(b.end(), strip, strip + n);
    if (n & 1) b.push_back(0);
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    } entries[] = {
        {256, 4, width},       {257, 4, rows},        {258, 3, bits},     {259, 3, compression},
        {262, 3, photometric}, {266, 3, fillOrder},   {273, 4, 8},        {277, 3, samples},
        {278, 4, rows},        {279, 4, uint32_t(n)}, {292, 4, t4},
    };
    put16(b, uint16_t(sizeof entries / sizeof entries[0]));
    for (const Entry& e : entries) {
        put16(b, e.tag);
        put16(b, e.type);
        put32(b, 1);
        if (e.type == 3) {
            put16(b, uint16_t(e.value));
            put16(b, 0);
        } else {
            put32(b, e.value);
        }
    }
    put32(b, 0);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zol;
    if (size < 6) return 0;
    static const uint16_t schemes[] = {COMPRESSION_CCITTRLE, COMPRESSION_CCITTRLEW, COMPRESSION_CCITTFAX3,
                                       COMPRESSION_CCITTFAX4, COMPRESSION_THUNDERSCAN, COMPRESSION_NEXT,
                                       COMPRESSION_SGILOG, COMPRESSION_SGILOG24};
    const uint16_t compression = schemes[data[0] % (sizeof schemes / sizeof schemes[0])];
    const bool log = compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24;
    const uint16_t bits = compression == COMPRESSION_THUNDERSCAN ? 4 : compression == COMPRESSION_NEXT ? 2 : log ? 16 : 1;
    const uint32_t t4 = data[1] & 0x7u;
    const uint16_t fillOrder = (data[1] & 0x8u) ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB;
    uint16_t photometric = (data[1] & 0x10u) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
    if (log) photometric = (data[1] & 0x10u) ? PHOTOMETRIC_LOGLUV : PHOTOMETRIC_LOGL;
    const uint16_t samples = photometric == PHOTOMETRIC_LOGLUV ? 3 : 1;
    const uint32_t width = 1 + ((uint32_t(data[2]) | uint32_t(data[3]) << 8) % 6000);
    // At most a megapixel: larger pages only take longer under the sanitizers.
    const uint32_t rows = std::min(1 + (uint32_t(data[4]) | uint32_t(data[5] & 0x3) << 8), (uint32_t{1} << 20) / width);
    std::vector<uint8_t> file = build(compression, bits, samples, t4, fillOrder, photometric, width, rows, data + 6, size - 6);
    CxMemFile mem(file.data(), file.size());
    TIFFHandle tif(TIFFCxFileOpen(&mem, "r"));
    if (!tif) return 0;
    const tmsize_t stripSize = TIFFStripSize(tif.get());
    if (stripSize <= 0) return 0;
    std::vector<uint8_t> strip(static_cast<size_t>(stripSize));
    TIFFReadEncodedStrip(tif.get(), 0, strip.data(), stripSize);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif.get())));
    TIFFReadScanline(tif.get(), row.data(), rows - 1, 0);
    std::vector<uint32_t> raster(size_t(width) * rows);
    TIFFReadRGBAImage(tif.get(), width, rows, raster.data(), 1);
    volatile uint32_t sink = raster[0] + raster[raster.size() - 1] + strip[0];
    (void)sink;
    return 0;
}

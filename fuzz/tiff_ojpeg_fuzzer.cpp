// Feeds one input to the TIFF codec's old-style JPEG scheme: the input is a
// TIFF file (the seeds are the scheme's fixtures: interchange streams,
// table fields, strips of their own), of which only old-style JPEG pages
// are read: the scheme's fields, every strip forwards and a few backwards,
// scanlines, and the whole picture as RGBA with stop-on-error on and off.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/io/cx_mem_file.h"
#include "codecs/tiff/tiff_lib.h"

namespace {

using zol::TIFF;
using zol::tmsize_t;

constexpr uint64_t kMaxPixels = uint64_t(1) << 18;
constexpr tmsize_t kMaxBuffer = tmsize_t(1) << 20;

void readFields(TIFF* tif) {
    using namespace zol;
    uint16_t proc = 0, interval = 0;
    uint32_t offset = 0, length = 0, count = 0;
    const uint32_t* offsets = nullptr;
    const uint16_t* values = nullptr;
    volatile uint32_t sink = 0;
    TIFFGetField(tif, TIFFTAG_JPEGPROC, &proc);
    TIFFGetField(tif, TIFFTAG_JPEGIFOFFSET, &offset);
    TIFFGetField(tif, TIFFTAG_JPEGIFBYTECOUNT, &length);
    TIFFGetField(tif, TIFFTAG_JPEGRESTARTINTERVAL, &interval);
    for (ttag_t tag : {TIFFTAG_JPEGQTABLES, TIFFTAG_JPEGDCTABLES, TIFFTAG_JPEGACTABLES})
        if (TIFFGetField(tif, tag, &count, &offsets) && count > 0) sink = sink + offsets[count - 1];
    for (ttag_t tag : {TIFFTAG_JPEGLOSSLESSPREDICTORS, TIFFTAG_JPEGPOINTTRANSFORMS})
        if (TIFFGetField(tif, tag, &count, &values) && count > 0) sink = sink + values[count - 1];
    sink = sink + proc + interval + offset + length;
}

void readStrips(TIFF* tif, uint32_t height) {
    using namespace zol;
    const tmsize_t size = TIFFStripSize(tif);
    if (size <= 0 || size > kMaxBuffer) return;
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    const uint32_t n = TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < n && i < 16; ++i) TIFFReadEncodedStrip(tif, i, buf.data(), size);
    for (uint32_t i = n; i-- > 0 && i + 4 > n;) TIFFReadEncodedStrip(tif, i, buf.data(), size);
    const tmsize_t line = TIFFScanlineSize(tif);
    if (line <= 0 || line > kMaxBuffer) return;
    std::vector<uint8_t> row(static_cast<size_t>(line));
    for (uint32_t y = 0; y < height && y < 64; y += 3) TIFFReadScanline(tif, row.data(), y, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zol;
    CxMemFile file(const_cast<uint8_t*>(data), size);
    TIFFHandle tif(TIFFCxFileOpen(&file, "r"));
    if (!tif) return 0;
    const tdir_t pages = TIFFNumberOfDirectories(tif.get());
    volatile uint32_t sink = 0;
    for (tdir_t d = 0; d < pages && d < 4; ++d) {
        if (!TIFFSetDirectory(tif.get(), d)) continue;
        uint16_t compression = 0;
        if (!TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression) || compression != COMPRESSION_OJPEG) continue;
        uint32_t w = 0, h = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
        readFields(tif.get());
        readStrips(tif.get(), h);
        if (w == 0 || h == 0 || uint64_t(w) * h > kMaxPixels) continue;
        std::vector<uint32_t> raster(static_cast<size_t>(w) * h, 0);
        TIFFReadRGBAImage(tif.get(), w, h, raster.data(), 1);
        TIFFReadRGBAImage(tif.get(), w, h, raster.data(), 0);
        sink = sink + raster[0] + raster[raster.size() - 1];
    }
    return 0;
}

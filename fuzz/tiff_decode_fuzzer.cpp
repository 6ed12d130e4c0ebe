// Feeds one input to the TIFF codec over a memory file: opens it, selects
// every directory, reads a few strips or tiles and scanlines, and reads the
// whole picture as RGBA with stop-on-error off (as well as on, for the
// stripped routine's skipping).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/io/cx_mem_file.h"
#include "codecs/tiff/tiff_lib.h"

namespace {

using zol::TIFF;
using zol::tmsize_t;

constexpr uint64_t kMaxPixels = uint64_t(1) << 22;
constexpr tmsize_t kMaxBuffer = tmsize_t(1) << 24;

void readSome(TIFF* tif) {
    using namespace zol;
    const bool tiled = TIFFIsTiled(tif);
    const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    if (size <= 0 || size > kMaxBuffer) return;
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < n && i < 8; ++i) {
        if (tiled)
            TIFFReadEncodedTile(tif, i, buf.data(), size);
        else
            TIFFReadEncodedStrip(tif, i, buf.data(), size);
    }
    if (!tiled) {
        TIFFReadEncodedStrip(tif, n + 3, buf.data(), size);
        const tmsize_t line = TIFFScanlineSize(tif);
        if (line > 0 && line <= kMaxBuffer) {
            std::vector<uint8_t> row(static_cast<size_t>(line));
            for (uint32_t y = 0; y < 4; ++y) TIFFReadScanline(tif, row.data(), y * 5, 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zol;
    CxMemFile file(const_cast<uint8_t*>(data), size);
    TIFFHandle tif(TIFFCxFileOpen(&file, "r"));
    if (!tif) return 0;
    const tdir_t pages = TIFFNumberOfDirectories(tif.get());
    volatile uint32_t sink = 0;
    for (tdir_t d = 0; d < pages && d < 8; ++d) {
        if (!TIFFSetDirectory(tif.get(), d)) continue;
        uint32_t w = 0, h = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
        readSome(tif.get());
        if (w == 0 || h == 0 || uint64_t(w) * h > kMaxPixels) continue;
        std::vector<uint32_t> raster(static_cast<size_t>(w) * h, 0);
        TIFFReadRGBAImage(tif.get(), w, h, raster.data(), 0);
        if (uint64_t(w) * h <= 4096) TIFFReadRGBAImage(tif.get(), w, h, raster.data(), 1);
        sink = sink + raster[0] + raster[raster.size() - 1];
    }
    return 0;
}

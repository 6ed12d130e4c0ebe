// Feeds one input to the image object's TIFF page decode over a memory file:
// the first pages in turn, each on both paths the decode has (the RGBA read
// and the strip/tile read onto a palette bitmap), with the orientation
// turns, then walks the picture it reports. Pages declaring more pixels than
// a fuzzing run should allocate are left out before decoding.
#include <cstddef>
#include <cstdint>

#include "codecs/io/cx_mem_file.h"
#include "codecs/tiff/tiff_lib.h"
#include "image/cx_image.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 22;

// False when page `page` declares a picture too large to decode here.
bool smallEnough(const uint8_t* data, size_t size, zol::tdir_t page) {
    using namespace zol;
    CxMemFile file(const_cast<uint8_t*>(data), size);
    TIFFHandle tif(TIFFCxFileOpen(&file, "rh"));
    if (!tif) return true;
    if (!TIFFSetDirectory(tif.get(), page)) return true;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    return uint64_t(w) * h <= kMaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zol;
    volatile uint32_t sink = 0;
    int32_t pages = 1;
    for (int32_t page = 0; page < pages && page < 4; ++page) {
        if (!smallEnough(data, size, tdir_t(page))) continue;
        CxMemFile file(const_cast<uint8_t*>(data), size);
        CxImage image;
        image.SetFrameIndex(page);
        const bool decoded = image.Decode(file, FORMAT_TIF);
        pages = image.GetFrameCount();
        if (!decoded || !image.HasBitmap()) continue;
        for (uint32_t y = 0; y < image.GetHeight(); y += 7)
            for (uint32_t x = 0; x < image.GetWidth(); x += 5) {
                const RgbQuad c = image.GetPixelColor(x, y);
                sink = sink + c.rgbRed + c.rgbBlue + image.AlphaGet(x, y);
            }
    }
    return 0;
}

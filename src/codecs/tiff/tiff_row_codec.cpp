#include "codecs/tiff/tiff_row_codec.h"

namespace zol {

bool TiffRowCodec::decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) {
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
        if (!decodeRow(tif, p, end, out + line * rowBytes, rowBytes, width, (unsigned long)(in.row + line)))
            return false;
        produced += rowBytes;
    }
    return true;
}

}  // namespace zol

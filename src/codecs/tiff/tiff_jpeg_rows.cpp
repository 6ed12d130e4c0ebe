#include "codecs/tiff/tiff_jpeg_rows.h"

#include <algorithm>
#include <cstring>

namespace zol {

bool tiffJpegReadRows(j_decompress_ptr cinfo, size_t rowBytes, std::vector<uint8_t>& row, uint8_t* out, size_t size,
                      size_t& produced) {
    if (rowBytes == 0 || rowBytes > size_t(-1) / 2) return false;
    const size_t jpegRow = size_t(cinfo->output_width) * size_t(std::max(cinfo->output_components, 0));
    row.assign(std::max(rowBytes, jpegRow), 0);
    while (produced < size) {
        if (cinfo->output_scanline >= cinfo->output_height) return false;
        const size_t take = std::min(rowBytes, size - produced);
        const bool direct = jpegRow == rowBytes && take == rowBytes;
        JSAMPROW rows[1] = {direct ? out + produced : row.data()};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) return false;
        if (!direct) {
            if (jpegRow < rowBytes) std::memset(row.data() + jpegRow, 0, rowBytes - jpegRow);
            std::memcpy(out + produced, row.data(), take);
        }
        produced += take;
    }
    return true;
}

bool tiffJpegReadBlockRows(j_decompress_ptr cinfo, TiffJpegRawPacker& packer, uint32_t width, unsigned h, unsigned v,
                           std::vector<uint8_t>& row, uint8_t* out, size_t size, size_t& produced) {
    packer.start(cinfo, width, h, v);
    const size_t rowBytes = packer.blockRowBytes();
    if (rowBytes == 0) return false;
    row.assign(rowBytes, 0);
    while (produced < size) {
        const size_t take = std::min(rowBytes, size - produced);
        uint8_t* dst = take == rowBytes ? out + produced : row.data();
        if (!packer.next(cinfo, dst)) return false;
        if (dst != out + produced) std::memcpy(out + produced, dst, take);
        produced += take;
    }
    return true;
}

}  // namespace zol

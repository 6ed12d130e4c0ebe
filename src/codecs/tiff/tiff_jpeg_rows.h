// Filling a strip or tile buffer from a started JPEG decompressor, shared by
// the JPEG and old-style JPEG schemes: whole rows of colour samples, or rows
// of subsampled YCbCr sampling blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/jpeg/jpeg_lib.h"
#include "codecs/tiff/tiff_jpeg_raw.h"

namespace zol {

// Rows of rowBytes bytes by jpeg_read_scanlines until size bytes are
// produced. A row the stream is narrower than is completed with zeros; rows
// of the buffer's own size go straight to it, others through row. False
// when the decompressor gives no more rows.
bool tiffJpegReadRows(j_decompress_ptr cinfo, size_t rowBytes, std::vector<uint8_t>& row, uint8_t* out, size_t size,
                      size_t& produced);

// Rows of sampling blocks (width pixels, h × v luma sampling) from a
// decompressor started in raw-data mode, packed by packer.
bool tiffJpegReadBlockRows(j_decompress_ptr cinfo, TiffJpegRawPacker& packer, uint32_t width, unsigned h, unsigned v,
                           std::vector<uint8_t>& row, uint8_t* out, size_t size, size_t& produced);

}  // namespace zol

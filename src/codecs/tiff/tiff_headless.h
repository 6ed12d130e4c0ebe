// The picture of a TIFF file that has lost its directory (cut before it, as
// writers put it after the image data): the data from offset 8 read as
// consecutive strips, and the layout inferred from the data itself.
#pragma once

#include <cstdint>
#include <vector>

namespace zol {

class CxFile;

struct HeadlessTiffLayout {
    uint16_t scheme = 1;   // 1 (raw bytes), 5 (LZW) or 8 (Deflate)
    uint32_t streams = 0;  // LZW or Deflate streams found one after another
    uint32_t rowBytes = 0;
    uint16_t samples = 0;  // 1, 3 or 4 samples of 8 bits
    bool predictor = false;  // the horizontal predictor was undone
    uint32_t width = 0;
    uint32_t height = 0;
    double agreement = 0;  // mean difference of consecutive rows' samples
    double nextBest = 0;   // the same for the best layout not of its family
};

// The samples of the picture, rows top first, width × samples bytes each,
// into rows; false when the data is not long enough or no layout agrees
// clearly better than the others. At most maxDecoded bytes are decoded
// (and as many of the file read).
bool DecodeHeadlessTiff(CxFile& file, uint64_t maxDecoded, HeadlessTiffLayout& layout, std::vector<uint8_t>& rows);

}  // namespace zol

// The strip loop of the schemes that code every row on its own (NeXT,
// ThunderScan): a strip or tile is taken as whole rows, each decoded by the
// scheme from where the previous row's codes ended.
#pragma once

#include "codecs/tiff/tiff_internal.h"

namespace zol {

class TiffRowCodec : public TiffCodec {
public:
    // Fails with "Fractional scanlines cannot be read" unless size is whole
    // rows; stops at the first row decodeRow refuses, with the rows before
    // it produced.
    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) final;

protected:
    // One row of rowBytes bytes (width pixels) from the codes at p onward,
    // p left after them. rowNumber is the row in the picture, for messages.
    // False, with the scheme's own message, fails the strip.
    virtual bool decodeRow(TIFF& tif, const uint8_t*& p, const uint8_t* end, uint8_t* row, size_t rowBytes,
                           uint32_t width, unsigned long rowNumber) = 0;
};

}  // namespace zol

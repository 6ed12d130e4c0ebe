// The data format of the SGILog and SGILog24 schemes (TIFFTAG_SGILOGDATAFMT),
// kept by each scheme's codec: SGILOGDATAFMT_RAW (the default) hands out the
// stored fields as 16-bit samples in the machine's byte order, in the layout
// the files declare (16-bit samples, 1 for LogL, 3 for LogLuv);
// SGILOGDATAFMT_8BIT hands out 8-bit grey (LogL) or RGB (LogLuv) and makes
// the directory's samples 8-bit as it is chosen.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "codecs/tiff/tiff_internal.h"

namespace zol {

struct SgiLogDataFormat {
    int value = SGILOGDATAFMT_RAW;

    bool eightBit() const { return value == SGILOGDATAFMT_8BIT; }
    // Bytes of one pixel as handed out.
    size_t pixelBytes(bool luv) const {
        if (eightBit()) return luv ? 3 : 1;
        return luv ? 6 : 2;
    }
    // TiffCodec::setField/getField for the field (-1 for any other tag).
    // Setting refuses unknown formats ("Unknown data format %d for LogLuv
    // compression") and reshapes the directory's samples.
    int set(TIFF& tif, ttag_t tag, va_list ap);
    int get(ttag_t tag, va_list ap) const;
    // Raw samples only in the layout the files declare: "Unsupported %s
    // layout (%d bits, %d samples) for raw data" with the scheme's name.
    bool layoutFits(TIFF& tif, const char* scheme) const;
};

// One raw 16-bit sample, stored so that the reader's byte swapping of 16-bit
// samples for a file of the other byte order leaves it in the machine's
// order.
void sgiLogPutRaw16(const TIFF& tif, uint8_t* at, uint32_t v);

}  // namespace zol

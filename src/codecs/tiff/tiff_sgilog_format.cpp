// The SGILog schemes' data format field (tiff_sgilog_format.h).
#include "codecs/tiff/tiff_sgilog_format.h"

#include <cstring>

namespace zol {

int SgiLogDataFormat::set(TIFF& tif, ttag_t tag, va_list ap) {
    if (tag != TIFFTAG_SGILOGDATAFMT) return -1;
    const int fmt = va_arg(ap, int);
    if (fmt != SGILOGDATAFMT_RAW && fmt != SGILOGDATAFMT_8BIT) {
        TIFFError(tif.name.c_str(), "Unknown data format %d for LogLuv compression", fmt);
        return 0;
    }
    value = fmt;
    // The directory's samples as this format hands them out.
    TiffDirectory& td = tif.dir;
    td.sampleFormat = SAMPLEFORMAT_UINT;
    td.bitsPerSample = eightBit() ? 8 : 16;
    td.samplesPerPixel = td.photometric == PHOTOMETRIC_LOGLUV ? 3 : 1;
    return 1;
}

int SgiLogDataFormat::get(ttag_t tag, va_list ap) const {
    if (tag != TIFFTAG_SGILOGDATAFMT) return -1;
    *va_arg(ap, int*) = value;
    return 1;
}

bool SgiLogDataFormat::layoutFits(TIFF& tif, const char* scheme) const {
    const TiffDirectory& td = tif.dir;
    const uint16_t samples = td.photometric == PHOTOMETRIC_LOGLUV ? 3 : 1;
    if (value == SGILOGDATAFMT_RAW && (td.bitsPerSample != 16 || td.samplesPerPixel != samples)) {
        TIFFError(tif.name.c_str(), "Unsupported %s layout (%d bits, %d samples) for raw data", scheme,
                  int(td.bitsPerSample), int(td.samplesPerPixel));
        return false;
    }
    return true;
}

void sgiLogPutRaw16(const TIFF& tif, uint8_t* at, uint32_t v) {
    const uint16_t w = tif.isSwabbed() ? tiffSwab16(uint16_t(v)) : uint16_t(v);
    std::memcpy(at, &w, 2);
}

}  // namespace zol

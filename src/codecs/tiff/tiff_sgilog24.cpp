// Scheme 34677, "SGILog24": Greg Ward's 24-bit LogLuv encoding for the LogLuv
// (32845) photometric, decoding only. Pixels are stored uncompressed, three
// bytes each, most significant first: a 10-bit log luminance in the top bits,
// then a 14-bit index into the table of u'v' cells (tiff_logluv.h). The
// encoding has no luminance-only form: LogL directories are refused.
//
// Data formats (tiff_sgilog_format.h): raw (the default) hands out three
// 16-bit samples per pixel, the luminance code, the cell index and 0; 8-bit
// hands out RGB for display (the RGBA reader asks for it). A row the data
// cannot fill fails the strip after the rows before it; the cut row keeps the
// pixels that arrived, the rest black.
#include <algorithm>
#include <cstdarg>

#include "codecs/tiff/tiff_internal.h"
#include "codecs/tiff/tiff_logluv.h"
#include "codecs/tiff/tiff_sgilog_format.h"

namespace zol {
namespace {

class SgiLog24Codec final : public TiffCodec {
public:
    bool setupDecode(TIFF& tif) override {
        if (tif.dir.photometric != PHOTOMETRIC_LOGLUV) {
            TIFFError(tif.name.c_str(), "Inappropriate photometric interpretation %d for SGILog24 compression",
                      int(tif.dir.photometric));
            return false;
        }
        return format_.layoutFits(tif, "SGILog24");
    }

    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override {
        produced = 0;
        const uint32_t width = tif.isTiled() ? tif.dir.tileWidth : tif.dir.imageWidth;
        const size_t rowBytes = size_t(width) * format_.pixelBytes(true);
        if (rowBytes == 0 || size % rowBytes != 0) {
            TIFFError(tif.name.c_str(), "Fractional scanlines cannot be read");
            return false;
        }
        const uint8_t* p = in.data;
        size_t left = in.size;
        for (size_t line = 0; line < size / rowBytes; ++line) {
            const size_t have = std::min<size_t>(width, left / 3);
            uint8_t* row = out + line * rowBytes;
            for (size_t i = 0; i < width; ++i) {
                uint32_t word = 0;
                if (i < have) {
                    word = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                    p += 3;
                }
                emitPixel(tif, word, row, i);
            }
            left -= have * 3;
            produced = (line + 1) * rowBytes;
            if (have < width) {
                TIFFError(tif.name.c_str(), "Not enough data at row %lu (short %lu pixels)",
                          (unsigned long)(in.row + line), (unsigned long)(width - have));
                return false;
            }
        }
        return true;
    }

    int setField(TIFF& tif, ttag_t tag, va_list ap) override { return format_.set(tif, tag, ap); }
    int getField(TIFF&, ttag_t tag, va_list ap) override { return format_.get(tag, ap); }

private:
    void emitPixel(const TIFF& tif, uint32_t word, uint8_t* row, size_t i) const {
        if (format_.eightBit()) {
            logLuv24ToRgb(word, row + 3 * i);
            return;
        }
        sgiLogPutRaw16(tif, row + 6 * i, word >> 14);
        sgiLogPutRaw16(tif, row + 6 * i + 2, word & 0x3fffu);
        sgiLogPutRaw16(tif, row + 6 * i + 4, 0);
    }

    SgiLogDataFormat format_;
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateSgiLog24Codec() { return std::make_unique<SgiLog24Codec>(); }

}  // namespace zol

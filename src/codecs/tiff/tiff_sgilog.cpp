// Scheme 34676, "SGILog": Greg Ward's LogLuv encodings for the LogL (32844)
// and LogLuv (32845) photometrics, decoding only.
//
// - LogL16: a sign bit and a 15-bit log luminance Le, Y = 2^((Le + 0.5) / 256
//   - 64) (Le 0 is black).
// - LogLuv32: LogL16, then 8-bit u' and v' indices, u' = (ue + 0.5) / 410,
//   v' = (ve + 0.5) / 410.
// Each row is stored as byte planes (most significant first: two for LogL,
// four for LogLuv), each plane run-length coded: a byte n of 128 or more is
// a run of n - 126 copies of the next byte, a smaller n that many literal
// bytes. A run or literal never fills past the row.
//
// Data formats (tiff_sgilog_format.h): raw (the default) hands out LogL as
// one sample (the 16-bit word), LogLuv as three (the 16-bit L word, ue, ve);
// 8-bit hands out grey or RGB for display (the RGBA reader asks for it; the
// conversions are in tiff_logluv.cpp).
#include <algorithm>
#include <cstdarg>
#include <new>

#include "codecs/tiff/tiff_internal.h"
#include "codecs/tiff/tiff_logluv.h"
#include "codecs/tiff/tiff_sgilog_format.h"

namespace zol {
namespace {

class SgiLogCodec final : public TiffCodec {
public:
    bool setupDecode(TIFF& tif) override {
        const TiffDirectory& td = tif.dir;
        if (td.photometric != PHOTOMETRIC_LOGL && td.photometric != PHOTOMETRIC_LOGLUV) {
            TIFFError(tif.name.c_str(), "Inappropriate photometric interpretation %d for SGILog compression",
                      int(td.photometric));
            return false;
        }
        return format_.layoutFits(tif, "SGILog");
    }

    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override {
        produced = 0;
        const bool luv = tif.dir.photometric == PHOTOMETRIC_LOGLUV;
        const uint32_t width = tif.isTiled() ? tif.dir.tileWidth : tif.dir.imageWidth;
        const size_t pixelBytes = format_.pixelBytes(luv);
        const size_t rowBytes = size_t(width) * pixelBytes;
        if (rowBytes == 0 || size % rowBytes != 0) {
            TIFFError(tif.name.c_str(), "Fractional scanlines cannot be read");
            return false;
        }
        const unsigned planes = luv ? 4 : 2;
        try {
            words_.assign(width, 0);
        } catch (const std::bad_alloc&) {
            TIFFError(tif.name.c_str(), "No space for SGILog translation buffer");
            return false;
        }
        const uint8_t* p = in.data;
        const uint8_t* end = in.data + in.size;
        for (size_t line = 0; line < size / rowBytes; ++line) {
            std::fill(words_.begin(), words_.end(), 0u);
            for (unsigned plane = 0; plane < planes; ++plane) {
                const unsigned shift = 8 * (planes - 1 - plane);
                uint32_t x = 0;
                while (x < width && p < end) {
                    const uint8_t n = *p++;
                    if (n >= 128) {
                        if (p >= end) break;
                        const uint32_t v = uint32_t(*p++) << shift;
                        for (uint32_t k = n - 126u; k > 0 && x < width; --k) words_[x++] |= v;
                    } else {
                        for (uint32_t k = n; k > 0 && x < width && p < end; --k) words_[x++] |= uint32_t(*p++) << shift;
                    }
                }
                if (x < width) {
                    TIFFError(tif.name.c_str(), "Not enough data at row %lu (short %lu pixels)",
                              (unsigned long)(in.row + line), (unsigned long)(width - x));
                    emitRow(tif, luv, out + line * rowBytes);
                    produced = (line + 1) * rowBytes;
                    return false;
                }
            }
            emitRow(tif, luv, out + line * rowBytes);
            produced = (line + 1) * rowBytes;
        }
        return true;
    }

    int setField(TIFF& tif, ttag_t tag, va_list ap) override { return format_.set(tif, tag, ap); }
    int getField(TIFF&, ttag_t tag, va_list ap) override { return format_.get(tag, ap); }

private:
    // One row out of words_.
    void emitRow(const TIFF& tif, bool luv, uint8_t* row) const {
        const size_t n = words_.size();
        if (format_.eightBit()) {
            for (size_t i = 0; i < n; ++i) {
                if (luv)
                    logLuv32ToRgb(words_[i], row + 3 * i);
                else
                    row[i] = logLuvToByte(logL16ToY(words_[i]));
            }
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            if (luv) {
                sgiLogPutRaw16(tif, row + 6 * i, words_[i] >> 16);
                sgiLogPutRaw16(tif, row + 6 * i + 2, (words_[i] >> 8) & 0xffu);
                sgiLogPutRaw16(tif, row + 6 * i + 4, words_[i] & 0xffu);
            } else {
                sgiLogPutRaw16(tif, row + 2 * i, words_[i]);
            }
        }
    }

    SgiLogDataFormat format_;
    std::vector<uint32_t> words_;
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateSgiLogCodec() { return std::make_unique<SgiLogCodec>(); }

}  // namespace zol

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
// Data formats (TIFFTAG_SGILOGDATAFMT): SGILOGDATAFMT_RAW (the default)
// hands out the stored indices as 16-bit samples in the machine's byte
// order, as the files declare them: LogL one sample (the 16-bit word),
// LogLuv three (the 16-bit L word, ue, ve); SGILOGDATAFMT_8BIT hands out
// 8-bit grey (LogL) or RGB (LogLuv) for display, and makes the directory's
// samples 8-bit as it is chosen: XYZ through the matrix of the CCIR 709
// primaries with an equal-energy white, then 256 * sqrt(value), 0 at or
// below 0 and 255 at or above 1 (the RGBA reader asks for it).
#include <cmath>
#include <cstdarg>
#include <algorithm>
#include <cstring>

#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

// 2^((Le + 0.5) / 256 - 64), signed; 0 for Le 0.
double logLToY(uint32_t p16) {
    const uint32_t le = p16 & 0x7fffu;
    if (le == 0) return 0.0;
    const double y = std::exp2((double(le) + 0.5) / 256.0 - 64.0);
    return (p16 & 0x8000u) ? -y : y;
}

uint8_t toByte(double v) {
    if (v <= 0.0) return 0;
    if (v >= 1.0) return 255;
    return uint8_t(int(256.0 * std::sqrt(v)));
}

void logLuv32ToRgb(uint32_t p, uint8_t rgb[3]) {
    const double Y = logLToY(p >> 16);
    // No colour without luminance: black for zero and negative values, as
    // tiff2rgba draws them.
    if (Y <= 0.0) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    const double u = (double((p >> 8) & 0xffu) + 0.5) / 410.0;
    const double v = (double(p & 0xffu) + 0.5) / 410.0;
    const double s = 6.0 * u - 16.0 * v + 12.0;
    // Chromaticity and XYZ kept in single precision, as tiff2rgba's values
    // show (the one pixel of all u'v' indices that double precision puts on
    // the other side of a step).
    const float x = float(9.0 * u / s), y = float(4.0 * v / s);
    const float Yf = float(Y);
    const float X = float(double(x) / y * Yf), Z = float((1.0 - x - y) / y * Yf);
    rgb[0] = toByte(2.690 * X - 1.276 * Yf - 0.414 * Z);
    rgb[1] = toByte(-1.022 * X + 1.978 * Yf + 0.044 * Z);
    rgb[2] = toByte(0.061 * X - 0.224 * Yf + 1.163 * Z);
}

class SgiLogCodec final : public TiffCodec {
public:
    bool setupDecode(TIFF& tif) override {
        const TiffDirectory& td = tif.dir;
        if (td.photometric != PHOTOMETRIC_LOGL && td.photometric != PHOTOMETRIC_LOGLUV) {
            TIFFError(tif.name.c_str(), "Inappropriate photometric interpretation %d for SGILog compression",
                      int(td.photometric));
            return false;
        }
        const uint16_t samples = td.photometric == PHOTOMETRIC_LOGLUV ? 3 : 1;
        if (format_ == SGILOGDATAFMT_RAW && (td.bitsPerSample != 16 || td.samplesPerPixel != samples)) {
            TIFFError(tif.name.c_str(), "Unsupported SGILog layout (%d bits, %d samples) for raw data",
                      int(td.bitsPerSample), int(td.samplesPerPixel));
            return false;
        }
        return true;
    }

    bool decode(TIFF& tif, const TiffDecodeInput& in, uint8_t* out, size_t size, size_t& produced) override {
        produced = 0;
        const bool luv = tif.dir.photometric == PHOTOMETRIC_LOGLUV;
        const uint32_t width = tif.isTiled() ? tif.dir.tileWidth : tif.dir.imageWidth;
        const size_t pixelBytes = outputBytes(luv);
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

    int setField(TIFF& tif, ttag_t tag, va_list ap) override {
        if (tag != TIFFTAG_SGILOGDATAFMT) return -1;
        const int fmt = va_arg(ap, int);
        if (fmt != SGILOGDATAFMT_RAW && fmt != SGILOGDATAFMT_8BIT) {
            TIFFError(tif.name.c_str(), "Unknown data format %d for LogLuv compression", fmt);
            return 0;
        }
        format_ = fmt;
        applyShape(tif);
        return 1;
    }

    int getField(TIFF&, ttag_t tag, va_list ap) override {
        if (tag != TIFFTAG_SGILOGDATAFMT) return -1;
        *va_arg(ap, int*) = format_;
        return 1;
    }

private:
    size_t outputBytes(bool luv) const {
        if (format_ == SGILOGDATAFMT_8BIT) return luv ? 3 : 1;
        return luv ? 6 : 2;
    }

    // The directory's samples as this data format hands them out.
    void applyShape(TIFF& tif) const {
        TiffDirectory& td = tif.dir;
        const bool luv = td.photometric == PHOTOMETRIC_LOGLUV;
        td.sampleFormat = SAMPLEFORMAT_UINT;
        td.bitsPerSample = format_ == SGILOGDATAFMT_8BIT ? 8 : 16;
        td.samplesPerPixel = luv ? 3 : 1;
    }

    // One row out of words_. Raw samples go out so that the reader's byte
    // swapping of 16-bit samples for a file of the other byte order leaves
    // them in the machine's order.
    void emitRow(const TIFF& tif, bool luv, uint8_t* row) const {
        const size_t n = words_.size();
        if (format_ == SGILOGDATAFMT_8BIT) {
            for (size_t i = 0; i < n; ++i) {
                if (luv)
                    logLuv32ToRgb(words_[i], row + 3 * i);
                else
                    row[i] = toByte(logLToY(words_[i]));
            }
            return;
        }
        auto put = [&](uint8_t* at, uint32_t v) {
            const uint16_t w = tif.isSwabbed() ? tiffSwab16(uint16_t(v)) : uint16_t(v);
            std::memcpy(at, &w, 2);
        };
        for (size_t i = 0; i < n; ++i) {
            if (luv) {
                put(row + 6 * i, words_[i] >> 16);
                put(row + 6 * i + 2, (words_[i] >> 8) & 0xffu);
                put(row + 6 * i + 4, words_[i] & 0xffu);
            } else {
                put(row + 2 * i, words_[i]);
            }
        }
    }

    int format_ = SGILOGDATAFMT_RAW;
    std::vector<uint32_t> words_;
};

}  // namespace

std::unique_ptr<TiffCodec> tiffCreateSgiLogCodec() { return std::make_unique<SgiLogCodec>(); }

}  // namespace zol

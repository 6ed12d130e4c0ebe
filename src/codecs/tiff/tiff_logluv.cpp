// LogLuv pixels to luminance, XYZ and 8-bit RGB (tiff_logluv.h).
#include "codecs/tiff/tiff_logluv.h"

#include <cmath>

#include "codecs/tiff/tiff_logluv24_cells.h"

namespace zol {
namespace {

void xyzToRgb(float X, float Y, float Z, uint8_t rgb[3]) {
    rgb[0] = logLuvToByte(2.690 * X - 1.276 * Y - 0.414 * Z);
    rgb[1] = logLuvToByte(-1.022 * X + 1.978 * Y + 0.044 * Z);
    rgb[2] = logLuvToByte(0.061 * X - 0.224 * Y + 1.163 * Z);
}

}  // namespace

double logL16ToY(uint32_t p16) {
    const uint32_t le = p16 & 0x7fffu;
    if (le == 0) return 0.0;
    const double y = std::exp2((double(le) + 0.5) / 256.0 - 64.0);
    return (p16 & 0x8000u) ? -y : y;
}

double logL10ToY(uint32_t p10) {
    const uint32_t le = p10 & 0x3ffu;
    if (le == 0) return 0.0;
    return std::exp2((double(le) + 0.5) / 64.0 - 12.0);
}

uint8_t logLuvToByte(double v) {
    if (!(v > 0.0)) return 0;  // NaN too
    if (v >= 1.0) return 255;
    return uint8_t(int(256.0 * std::sqrt(v)));
}

void logLuv32ToRgb(uint32_t p, uint8_t rgb[3]) {
    const double Y = logL16ToY(p >> 16);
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
    xyzToRgb(X, Yf, Z, rgb);
}

bool logLuv24CellUv(uint32_t index, double& u, double& v) {
    if (index >= kLogLuv24Cells) return false;
    // The last row whose first cell is at or before the index.
    unsigned lo = 0, hi = kLogLuv24Rows;
    while (hi - lo > 1) {
        const unsigned mid = (lo + hi) / 2;
        if (kLogLuv24Table[mid].first <= index)
            lo = mid;
        else
            hi = mid;
    }
    const LogLuv24Row& row = kLogLuv24Table[lo];
    // The table's constants are single precision, the arithmetic double:
    // tiffcp's float XYZ of every index come out bit for bit this way.
    u = double(row.ustart) + (double(index - row.first) + 0.5) * double(kLogLuv24CellSize);
    v = double(kLogLuv24VStart) + (double(lo) + 0.5) * double(kLogLuv24CellSize);
    return true;
}

void logLuv24ToXyz(uint32_t p, float xyz[3]) {
    const double Y = logL10ToY(p >> 14);
    if (Y <= 0.0) {
        xyz[0] = xyz[1] = xyz[2] = 0.0f;
        return;
    }
    double u = 0.0, v = 0.0;
    if (!logLuv24CellUv(p & 0x3fffu, u, v)) {
        // Past the table: the equal-energy white point, X = Y = Z.
        xyz[0] = xyz[1] = xyz[2] = float(Y);
        return;
    }
    const double s = 6.0 * u - 16.0 * v + 12.0;
    const double x = 9.0 * u / s, y = 4.0 * v / s;
    xyz[0] = float(x / y * Y);
    xyz[1] = float(Y);
    xyz[2] = float((1.0 - x - y) / y * Y);
}

void logLuv24ToRgb(uint32_t p, uint8_t rgb[3]) {
    float xyz[3];
    logLuv24ToXyz(p, xyz);
    xyzToRgb(xyz[0], xyz[1], xyz[2], rgb);
}

}  // namespace zol

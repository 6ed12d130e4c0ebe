#include "codecs/tiff/tiff_lab.h"

#include <algorithm>
#include <cmath>

namespace zol {

namespace {

// Linear light to the sRGB curve, scaled to a byte.
uint8_t companded(double c) {
    const double v = c > 0.00304 ? 1.055 * std::pow(c, 0.41667) - 0.055 : 12.92 * c;
    return static_cast<uint8_t>(std::clamp(v * 255.0, 0.0, 255.0));
}

}  // namespace

RgbQuad LabToRgb(uint8_t L, int8_t a, int8_t b) {
    const double fy = (L / 2.55 + 16.0) / 116.0;
    const double fx = fy + a * 0.002;
    const double fz = fy - b * 0.005;
    const double X = fx * fx * fx * 0.95047;
    const double Y = fy * fy * fy;
    const double Z = fz * fz * fz * 1.0883;
    const double r = 3.240479 * X - 1.53715 * Y - 0.498535 * Z;
    const double g = -0.969256 * X + 1.875992 * Y + 0.041556 * Z;
    const double bl = 0.055648 * X - 0.204043 * Y + 1.057311 * Z;
    return RgbQuad{companded(bl), companded(g), companded(r), 0};
}

}  // namespace zol

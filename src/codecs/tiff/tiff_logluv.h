// Greg Ward's LogLuv pixel encodings turned into luminance, XYZ and the 8-bit
// values the RGBA reader draws; shared by the SGILog (34676) and SGILog24
// (34677) schemes.
//
// - LogL16: a sign bit and a 15-bit log luminance Le, Y = 2^((Le + 0.5) / 256
//   - 64) (Le 0 is black).
// - LogLuv32: LogL16, then 8-bit u' and v' indices, u' = (ue + 0.5) / 410,
//   v' = (ve + 0.5) / 410.
// - LogLuv24: a 10-bit log luminance Le, Y = 2^((Le + 0.5) / 64 - 12) (Le 0
//   is black), then a 14-bit index into the u'v' cells of
//   tiff_logluv24_cells.h; an index past the cells means the equal-energy
//   white point (u' 4/19, v' 9/19).
// Display: u'v' to xy to XYZ (X and Z in single precision), XYZ through the
// matrix of the CCIR 709 primaries with an equal-energy white, then 256 *
// sqrt(value), 0 at or below 0 (and for NaN) and 255 at or above 1; no luminance is black.
#pragma once

#include <cstdint>

namespace zol {

double logL16ToY(uint32_t p16);  // signed
double logL10ToY(uint32_t p10);
// 8-bit display value of a linear one.
uint8_t logLuvToByte(double v);

void logLuv32ToRgb(uint32_t p, uint8_t rgb[3]);

// The u'v' centre of a LogLuv24 cell; false for an index past the table.
bool logLuv24CellUv(uint32_t index, double& u, double& v);
// p: the 24-bit pixel, luminance in bits 14..23.
void logLuv24ToXyz(uint32_t p, float xyz[3]);
void logLuv24ToRgb(uint32_t p, uint8_t rgb[3]);

}  // namespace zol

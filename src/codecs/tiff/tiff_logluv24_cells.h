// The table of u'v' cells behind the 14-bit chromaticity index of 24-bit
// LogLuv pixels: squares of side 0.0035 in rows of constant v' from v' =
// 0.016940 up, each row with its own first u' and number of cells, indices
// counted row by row from the bottom. The table itself is generated
// (tiff_logluv24_cells.cpp).
#pragma once

#include <cstdint>

namespace zol {

struct LogLuv24Row {
    float ustart;    // u' of the row's left edge
    uint16_t count;  // cells in the row
    uint16_t first;  // index of the row's first cell
};

inline constexpr unsigned kLogLuv24Rows = 163;
inline constexpr uint32_t kLogLuv24Cells = 16289;  // indices from here on are past the table
inline constexpr float kLogLuv24CellSize = 0.0035f;
inline constexpr float kLogLuv24VStart = 0.016940f;

extern const LogLuv24Row kLogLuv24Table[kLogLuv24Rows];

}  // namespace zol

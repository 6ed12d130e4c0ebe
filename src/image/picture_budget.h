// How much memory the pictures of one run may take, and the check every
// buffer sized from a file's header goes through before it is allocated.
#pragma once

#include <cstdint>

namespace zol {

// The memory one recovery run may give to the picture it is working on:
// every buffer the picture needs at once on its way from the decoder to the
// output (the decoder's rows, strips and raster, the bitmap, the parser's
// copy, the copy loaded back for conversion and the converter's reduced
// copy). With the engine's own code and its host around it a run then stays
// under 600 MiB. Frames and pages are taken one at a time, so the budget
// holds for a whole multi-frame file too.
constexpr uint64_t PICTURE_MEMORY_BUDGET = uint64_t{512} << 20;

// The most bytes a pixel costs at once on the most demanding path: a colour
// TIFF page in one strip holds its bitmap (3 bytes a pixel), the RGBA raster
// (4) and the decoded strip (3) together; a progressive JPEG holds its
// coefficients (up to 6) and the bitmap (3). Every other moment of a run
// holds less (the parser's copy and the copy loaded for conversion are
// never alive together with the decoder's buffers).
constexpr uint64_t PEAK_BYTES_PER_PIXEL = 10;

// Whether a picture of width x height pixels fits the budget, so that a
// run can take it all the way to the output.
constexpr bool PictureFitsBudget(uint64_t width, uint64_t height) {
    return width * height <= PICTURE_MEMORY_BUDGET / PEAK_BYTES_PER_PIXEL;
}

// Logs that a picture of width x height pixels was refused because it does
// not fit the budget; who names what was refused ("GIF frame", "bitmap").
void LogBudgetRefusal(const char* who, uint64_t width, uint64_t height);

}  // namespace zol

// How much memory the picture of one run may take, and the check every
// buffer sized from a file's header goes through before it is allocated.
#pragma once

#include <cstdint>

namespace zol {

class Logger;

// The memory one recovery run may give to the picture it is working on:
// every buffer the picture needs at once on its way from the decoder to the
// output. With the engine's own code and its host around it a run then stays
// under 600 MiB. Frames and pages are taken one at a time, so the budget
// holds for a whole multi-frame file too.
constexpr uint64_t PICTURE_MEMORY_BUDGET = uint64_t{512} << 20;

// What a pixel costs at once on every path, in bytes: the 24-bit bitmap (3)
// and the parser's copy (3) while the picture is extracted, or the parser's
// copy, the copy loaded back for conversion and the converter's 8-bit
// reduction (3 + 3 + 1) while it is converted. About 76 megapixels fit.
constexpr uint64_t PICTURE_BYTES_PER_PIXEL = 7;
// Decoders that hold more while they decode: a progressive (or otherwise
// multi-scan) JPEG keeps every coefficient (up to 6 bytes a pixel) beside
// the bitmap; a colour TIFF page is read as an RGBA raster (4) beside the
// bitmap, and its strip of decoded rows can be the whole page (3).
constexpr uint64_t MULTISCAN_JPEG_BYTES_PER_PIXEL = 9;
constexpr uint64_t RGBA_TIFF_BYTES_PER_PIXEL = 10;

// A file that holds at least a byte for every DATA_PIXELS_PER_BYTE pixels of
// its picture carries the picture's data (every photograph and scan does;
// a few hundred bytes declaring gigapixels do not). Its cost then grows with
// the file, not with what its header claims, and an intact 100-megapixel
// scan or panorama must still come back: such a picture may use the larger
// budget. A 32-bit process has 2 GiB of addresses in all.
constexpr uint64_t DATA_PIXELS_PER_BYTE = 64;
constexpr uint64_t LARGE_PICTURE_MEMORY_BUDGET = (sizeof(void*) >= 8 ? uint64_t{3072} : uint64_t{1024}) << 20;

// The budget for a picture of width x height pixels from a file of
// inputBytes (0: not known).
constexpr uint64_t PictureBudget(uint64_t width, uint64_t height, uint64_t inputBytes) {
    return inputBytes > 0 && inputBytes >= width * height / DATA_PIXELS_PER_BYTE ? LARGE_PICTURE_MEMORY_BUDGET
                                                                               : PICTURE_MEMORY_BUDGET;
}

// Whether a picture of width x height pixels, costing bytesPerPixel at its
// peak, fits the budget of a file of inputBytes.
constexpr bool PictureFitsBudget(uint64_t width, uint64_t height,
                                 uint64_t bytesPerPixel = PICTURE_BYTES_PER_PIXEL, uint64_t inputBytes = 0) {
    return width * height <= PictureBudget(width, height, inputBytes) / bytesPerPixel;
}

// Logs that a picture of width x height pixels was refused because it does
// not fit the budget; who names the refusing routine ("GifFrame::Decode()").
void LogBudgetRefusal(Logger& log, const char* who, uint64_t width, uint64_t height, uint64_t inputBytes = 0);

}  // namespace zol

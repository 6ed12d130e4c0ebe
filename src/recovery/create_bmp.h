// Writes a parser's pixels as the intermediate bitmap beside the output.
#pragma once

#include <cstdint>

#include "codecs/bmp/bitmap_writer.h"
#include "platform/text.h"
#include "run/run_context.h"

namespace zol {

constexpr size_t bitmapPathCapacity = 512;

// Room that stays free beside each bitmap written: the converted output is
// written next to it, and the disk is not the engine's alone.
constexpr uint64_t FREE_SPACE_MARGIN = uint64_t{64} << 20;

// Bytes of the intermediate bitmap of a width x height picture.
uint64_t BitmapFileSize(uint32_t width, uint32_t height);

// Whether that bitmap and the margin fit the free space of outputPath's
// folder (a folder whose free space cannot be told is taken to have room).
// When they do not, logs "CreateBmp(): not enough free space ..." with the
// sizes and returns false.
bool BitmapFitsFreeSpace(Logger& log, const WString& outputPath, uint32_t width, uint32_t height);

// The bitmap takes outputPath's directory and stem ("stem_(frame)" when the
// file holds several frames) with the extension "bmp"; its path goes into
// bitmapPath (bitmapPathCapacity characters) when one is given. Returns 0,
// -3 (no pixels), -5 (not written, among others when it would not fit the
// free space) or -1000 (the run's token was raised). Logs to the run's log.
int CreateBmp(const RunContext& run, const WString& outputPath, const BitmapRows& rows, uint32_t width,
              uint32_t height, int frameNumber, WChar* bitmapPath, bool singleFrame);
// The same from top-down RGB pixels.
inline int CreateBmp(const RunContext& run, const WString& outputPath, const uint8_t* pixels, uint32_t width,
                     uint32_t height, int frameNumber, WChar* bitmapPath, bool singleFrame) {
    return CreateBmp(run, outputPath, BitmapRows::topDownRgb(pixels), width, height, frameNumber, bitmapPath,
                     singleFrame);
}

}  // namespace zol

#include "engine/dispatch.h"

#include "recovery/recovery_routines.h"

namespace zol {

namespace {

DispatchEntry table[] = {
    {fidGif, "DetectFormat returned 'fidGif'", nullptr, ZOL_W("GIF image"), RecoverGIF},
    {fidJpeg, "DetectFormat returned 'fidJpeg'", nullptr, ZOL_W("JPEG image"), RecoverJpeg},
    {fidTiff, nullptr, "DetectFormat returned 'fidTiff'", ZOL_W("TIFF image"), RecoverTIFF},
    {fidBMP, nullptr, "DetectFormat returned 'fidBMP'", ZOL_W("Windows bitmap"), RecoverBMP},
    {fidPNG, nullptr, "DetectFormat returned 'fidPNG'", ZOL_W("Portable Network Graphics file"), RecoverPNG},
    {fidUnknown, "Trying to recover picture as RAW", nullptr, ZOL_W("RAW image"), RecoverRAW},
};

}  // namespace

std::span<DispatchEntry> dispatchTable() { return table; }

const DispatchEntry& dispatchEntryFor(FormatId format) {
    for (const DispatchEntry& entry : table) {
        if (entry.format == format) return entry;
    }
    return table[std::size(table) - 1];
}

}  // namespace zol

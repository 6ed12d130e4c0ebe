// The info header of a bitmap in any of the layouts writers produce (the
// 40-byte header and its longer successors, OS/2 1.x and 2.x), read into
// the 40-byte header the image object is created from, with the repairs of
// implausible fields that a damaged 40-byte header gets.
#pragma once

#include <cstdint>
#include <optional>

#include "codecs/bmp/bitmap_types.h"
#include "codecs/io/cx_file.h"

namespace zol {

struct BitmapLayout {
    BitmapInfoHeader info;            // repaired; the height is positive
    bool topDown = false;             // rows stored top row first
    uint32_t paletteOffset = 54;      // from the start of the bitmap
    uint32_t paletteEntries = 0;      // colour table entries stored in the file
    uint32_t paletteEntryBytes = 4;   // 3 in an OS/2 1.x bitmap
    uint32_t masks[3] = {};           // red, green, blue bit fields as stored (compression 3 and 6)
};

// Reads the 40-byte info header at the file's position and repairs what is
// implausible in it. A negative height (rows stored top row first) is made
// positive and reported through topDown, unless the pixels are run-length
// encoded. False when it cannot be read or stays unusable.
bool ReadBitmapInfo(CxFile* file, BitmapInfoHeader* header, bool* topDown = nullptr);

// Reads the info header of the bitmap that starts at `start`, whose file
// header gives `pixelOffset`. An OS/2 header is taken as such only when its
// own layout is plausible; any other header is read as 40 bytes.
std::optional<BitmapLayout> readBitmapLayout(CxFile& file, int64_t start, uint32_t pixelOffset);

}  // namespace zol

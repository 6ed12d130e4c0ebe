// Bitmap files written: the image object's bitmap as it is in memory, and
// the intermediate bitmap, an uncompressed 24-bit Windows bitmap written
// from top-down RGB pixels, or from the rows of a 24-bit bitmap in memory,
// which already have the file's layout. Both start with the same headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/bmp/bitmap_types.h"
#include "platform/text.h"
#include "run/cancel_token.h"

namespace zol {

class CxFile;

// The headers, the colour table (paletteBytes, none when palette is null)
// and info.biSizeImage bytes of pixel rows as they are stored; false when a
// write fails.
bool EncodeBitmap(CxFile& file, const BitmapInfoHeader& info, const RgbQuad* palette, uint32_t paletteBytes,
                  const uint8_t* bits);

// Bytes assembled before each write to the file.
constexpr size_t WRITE_BUFFER_SIZE = 0x200000;

enum class BitmapTarget {
    replace,  // the host named this file: an existing one is replaced
    fresh,    // a file beside the host's output: an existing one is kept
};

// WriteBmpFile's results.
constexpr int bitmapWritten = 0;
constexpr int bitmapNotCreated = 1;   // the file cannot be created
constexpr int bitmapNameTaken = 2;    // a fresh bitmap's name exists already
constexpr int bitmapWriteFailed = 3;  // a write or the close failed (a full disk): the file is removed
constexpr int bitmapCancelled = 4;    // the cancellation token stopped it: the file is removed

// Bytes handed to the file at once when the rows are written from memory
// as they are.
constexpr size_t DIRECT_WRITE_SIZE = 0x800000;

// The pixels a bitmap is written from: top-down R, G, B triplets without
// row padding (stride 0), or bottom-up B, G, R rows `stride` bytes apart,
// the bottom row first (a 24-bit image object's own rows).
struct BitmapRows {
    const uint8_t* data = nullptr;
    size_t stride = 0;

    static BitmapRows topDownRgb(const uint8_t* pixels) { return {pixels, 0}; }
    static BitmapRows bottomUpBgr(const uint8_t* bottomRow, size_t stride) { return {bottomRow, stride}; }
    bool empty() const { return data == nullptr; }
};

// Writes the whole bitmap or leaves no file behind, polling cancel for each
// row. Throws RunError{rcOutOfMemory}, before any file is created, when its
// buffer cannot be had.
int WriteBmpFile(const BitmapRows& rows, uint32_t width, uint32_t height, const WString& path, BitmapTarget target,
                 CancelToken cancel = {});
inline int WriteBmpFile(const uint8_t* pixels, uint32_t width, uint32_t height, const WString& path,
                        BitmapTarget target, CancelToken cancel = {}) {
    return WriteBmpFile(BitmapRows::topDownRgb(pixels), width, height, path, target, cancel);
}

}  // namespace zol

// The intermediate bitmap: an uncompressed 24-bit Windows bitmap written
// from top-down RGB pixels.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace zol {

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
constexpr int bitmapCancelled = 4;    // the break flag stopped it: the file is removed

// Writes the whole bitmap or leaves no file behind. Throws the integer -6,
// before any file is created, when its buffer cannot be had.
int WriteBmpFile(const uint8_t* pixels, uint32_t width, uint32_t height, const WString& path, BitmapTarget target);

}  // namespace zol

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

// WriteBmpFile's result when a fresh bitmap's name is taken.
constexpr int bitmapNameTaken = 2;

// 0 when written (or stopped by the break flag), 1 when the file cannot be
// created, bitmapNameTaken when a fresh bitmap's name exists already. Throws
// the integer -6, before any file is created, when its buffer cannot be had.
int WriteBmpFile(const uint8_t* pixels, uint32_t width, uint32_t height, const WString& path, BitmapTarget target);

}  // namespace zol

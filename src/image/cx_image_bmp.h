// The Windows bitmap codec: a decoder that repairs implausible headers and
// keeps whatever pixel data a damaged file still holds, and a plain writer.
#pragma once

#include "image/cx_image.h"

namespace zol {

class CxImageBMP : public CxImage {
public:
    CxImageBMP() : CxImage(FORMAT_BMP) {}
    bool Decode(CxFile& file);
    bool Encode(CxFile& file);
};

// Reads the 40-byte info header at the file's position and repairs what is
// implausible in it. False when it cannot be read or stays unusable.
bool ReadBitmapInfo(CxFile* file, BitmapInfoHeader* header);

}  // namespace zol

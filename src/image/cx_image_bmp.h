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

}  // namespace zol

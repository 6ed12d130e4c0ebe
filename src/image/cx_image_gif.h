// The GIF codec class of the image object.
#pragma once

#include "image/cx_image.h"

namespace zol {

class CxImageGIF : public CxImage {
public:
    CxImageGIF() : CxImage(FORMAT_GIF) {}
    bool Decode(CxFile& file);
    bool Encode(CxFile& file);
};

}  // namespace zol

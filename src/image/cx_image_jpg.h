// The JPEG codec class of the image object.
#pragma once

#include "image/cx_image.h"

namespace zol {

class CxImageJPG : public CxImage {
public:
    CxImageJPG() : CxImage(FORMAT_JPG) {}
    bool Decode(CxFile& file);
    bool Encode(CxFile& file);
};

}  // namespace zol

// The TIFF codec class of the image object.
#pragma once

#include "image/cx_image.h"

namespace zol {

class CxImageTIF : public CxImage {
public:
    CxImageTIF() : CxImage(FORMAT_TIF) {}
    bool Decode(CxFile& file);
    bool Encode(CxFile& file);
};

}  // namespace zol

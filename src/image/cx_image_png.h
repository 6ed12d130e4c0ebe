// The PNG codec class of the image object.
#pragma once

#include "image/cx_image.h"

namespace zol {

class CxImagePNG : public CxImage {
public:
    CxImagePNG() : CxImage(FORMAT_PNG) {}
    bool Decode(CxFile& file);
    bool Encode(CxFile& file);
    // As Encode(CxFile&); a null file fails with "null file handler".
    bool Encode(CxFile* file);
};

}  // namespace zol

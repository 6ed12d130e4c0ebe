// The RAW codec class of the image object.
#pragma once

#include "image/cx_image.h"

namespace zol {

class CxImageRAW : public CxImage {
public:
    CxImageRAW() : CxImage(FORMAT_RAW) {}
    bool Decode(CxFile& file);
    bool Encode(CxFile& file);
};

}  // namespace zol

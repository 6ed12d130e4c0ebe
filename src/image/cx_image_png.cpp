#include "image/cx_image_png.h"

namespace zol {

// No PNG codec is built in yet.
bool CxImagePNG::Decode(CxFile&) {
    SetLastError("PNG decoder not available");
    return false;
}

bool CxImagePNG::Encode(CxFile&) {
    SetLastError("PNG encoder not available");
    return false;
}

}  // namespace zol

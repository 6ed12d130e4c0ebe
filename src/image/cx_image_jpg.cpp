#include "image/cx_image_jpg.h"

namespace zol {

// No JPEG codec is built in yet.
bool CxImageJPG::Decode(CxFile&) {
    SetLastError("JPEG decoder not available");
    return false;
}

bool CxImageJPG::Encode(CxFile&) {
    SetLastError("JPEG encoder not available");
    return false;
}

}  // namespace zol

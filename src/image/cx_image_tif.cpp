#include "image/cx_image_tif.h"

namespace zol {

// No TIFF codec is built in yet.
bool CxImageTIF::Decode(CxFile&) {
    SetLastError("TIFF decoder not available");
    return false;
}

bool CxImageTIF::Encode(CxFile&) {
    SetLastError("TIFF encoder not available");
    return false;
}

}  // namespace zol

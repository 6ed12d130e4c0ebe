#include "image/cx_image_gif.h"

namespace zol {

// No GIF codec is built in yet.
bool CxImageGIF::Decode(CxFile&) {
    SetLastError("GIF decoder not available");
    return false;
}

bool CxImageGIF::Encode(CxFile&) {
    SetLastError("GIF encoder not available");
    return false;
}

}  // namespace zol

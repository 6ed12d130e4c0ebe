#include "image/cx_image_gif.h"

namespace zol {

// No GIF decoder is built in yet.
bool CxImageGIF::Decode(CxFile&) {
    SetLastError("GIF decoder not available");
    return false;
}

}  // namespace zol

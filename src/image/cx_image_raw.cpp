#include "image/cx_image_raw.h"

namespace zol {

// No RAW codec is built in yet.
bool CxImageRAW::Decode(CxFile&) {
    SetLastError("RAW decoder not available");
    return false;
}

bool CxImageRAW::Encode(CxFile&) {
    SetLastError("RAW encoder not available");
    return false;
}

}  // namespace zol

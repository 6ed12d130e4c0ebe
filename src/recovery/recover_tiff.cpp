#include "diagnostics/logger.h"
#include "engine/retcodes.h"
#include "recovery/recovery_routines.h"

namespace zol {

// No TIFF decoder is built in yet: nothing is recovered.
int RecoverTIFF(const WString&, const WString&, int32_t) {
    engineLog().WriteLine("RecoverTIFF(): no TIFF decoder available");
    return rcNotRecovered;
}

}  // namespace zol

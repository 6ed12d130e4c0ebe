#include "diagnostics/logger.h"
#include "engine/retcodes.h"
#include "recovery/recovery_routines.h"

namespace zol {

// No JPEG decoder is built in yet: nothing is recovered.
int RecoverJpeg(const WString&, const WString&, int32_t) {
    engineLog().WriteLine("RecoverJpeg(): no JPEG decoder available");
    return rcNotRecovered;
}

}  // namespace zol

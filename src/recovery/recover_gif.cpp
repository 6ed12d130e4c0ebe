#include "diagnostics/logger.h"
#include "engine/retcodes.h"
#include "recovery/recovery_routines.h"

namespace zol {

// No GIF decoder is built in yet: nothing is recovered.
int RecoverGIF(const WString&, const WString&, int32_t) {
    engineLog().WriteLine("RecoverGIF(): no GIF decoder available");
    return rcNotRecovered;
}

}  // namespace zol

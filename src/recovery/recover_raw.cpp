#include "diagnostics/logger.h"
#include "engine/retcodes.h"
#include "recovery/recovery_routines.h"

namespace zol {

// No camera RAW decoder is built in yet: nothing is recovered.
int RecoverRAW(const WString&, const WString&) {
    engineLog().WriteLine("RecoverRAW(): no camera RAW decoder available");
    return rcNotRecovered;
}

}  // namespace zol

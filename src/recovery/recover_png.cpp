#include "diagnostics/logger.h"
#include "engine/retcodes.h"
#include "recovery/recovery_routines.h"

namespace zol {

// No PNG decoder is built in yet: nothing is recovered.
int RecoverPNG(const WString&, const WString&, int32_t) {
    engineLog().WriteLine("RecoverPNG(): no PNG decoder available");
    return rcNotRecovered;
}

}  // namespace zol

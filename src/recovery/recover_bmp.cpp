#include "diagnostics/logger.h"
#include "engine/retcodes.h"
#include "recovery/recovery_routines.h"

namespace zol {

// No bitmap decoder is built in yet: nothing is recovered.
int RecoverBMP(const WString&, const WString&) {
    engineLog().WriteLine("RecoverBMP(): no bitmap decoder available");
    return rcNotRecovered;
}

}  // namespace zol

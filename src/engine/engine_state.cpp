/*
 * Holds the engine's single settings object and the break flag used when the host supplies none.
 */
#include "engine/engine_state.h"

#include <atomic>

namespace zol {

namespace {
EngineState theEngineState;
unsigned char ownBreakFlag = 0;
}  // namespace

EngineState& engineState() { return theEngineState; }

bool engineReady() {
    const EngineState& s = theEngineState;
    // Null callbacks count too: only the setup calls themselves matter.
    return s.statusCallbackSet && s.progressCallbackSet && s.logPathSet;
}

void prepareBreakFlag() {
    if (!theEngineState.breakFlag) theEngineState.breakFlag = &ownBreakFlag;
    std::atomic_ref<unsigned char>(*theEngineState.breakFlag).store(0, std::memory_order_relaxed);
}

}  // namespace zol

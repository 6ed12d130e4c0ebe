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
    return s.statusCallbackSet && s.progressCallbackSet && s.logPathSet;
}

void prepareBreakFlag() {
    if (!theEngineState.breakFlag) theEngineState.breakFlag = &ownBreakFlag;
    std::atomic_ref<unsigned char>(*theEngineState.breakFlag).store(0, std::memory_order_relaxed);
}

bool breakRequested() {
    unsigned char* flag = theEngineState.breakFlag;
    // The host may set its byte from another thread at any time.
    return flag && std::atomic_ref<unsigned char>(*flag).load(std::memory_order_relaxed) != 0;
}

}  // namespace zol

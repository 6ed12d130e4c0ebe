// Which routine recovers each detected format, with its log lines and the
// report's "Type" value.
#pragma once

#include <cstdint>
#include <span>

#include "engine/format_detection.h"
#include "platform/text.h"
#include "run/run_context.h"

namespace zol {

using DispatchRoutine = int (*)(const RunContext& run);

struct DispatchEntry {
    FormatId format;         // fidUnknown: every format without an entry of its own
    const char* logBefore;   // written before the routine runs, or null
    const char* logAfter;    // written after it returns, or null
    const WChar* typeText;   // the report's "Type" value
    DispatchRoutine routine;
};

// The table the driver consults; its last entry takes every other format.
std::span<DispatchEntry> dispatchTable();

const DispatchEntry& dispatchEntryFor(FormatId format);

}  // namespace zol

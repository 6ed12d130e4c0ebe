// The run a benchmark hands the engine's parts: the engine's log and
// report, no progress, never cancelled.
#pragma once

#include "diagnostics/logger.h"
#include "diagnostics/vx_report.h"
#include "run/run_context.h"
#include "run/status_sink.h"

namespace bench {

struct BenchRun {
    zol::SilentStatus status;
    zol::RunContext run{.log = zol::engineLog(),
                        .report = zol::engineReport(),
                        .status = status,
                        .cancel = {},
                        .outputExtension = {},
                        .keepBitmap = 0,
                        .inputPath = {},
                        .resultPath = {}};

    BenchRun() = default;
    BenchRun(const BenchRun&) = delete;
    BenchRun& operator=(const BenchRun&) = delete;
};

}  // namespace bench

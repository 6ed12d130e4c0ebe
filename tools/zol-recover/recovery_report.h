// The report the engine keeps after each run, copied out of its arrays.
#ifndef ZOL_HOST_RECOVERY_REPORT_H
#define ZOL_HOST_RECOVERY_REPORT_H

#include <string>
#include <vector>

#include "engine_library.h"

namespace zol::host {

struct ReportRow {
    std::string name;
    std::string value;
    std::string code;
    std::string description;
};

struct RecoveryReport {
    std::string status;           // code column of the summary row
    std::vector<ReportRow> rows;  // the items after the summary row
};

// Calls the engine's RecoveryReport and converts every string to UTF-8.
// A column that ends early (or is missing) reads as empty strings.
RecoveryReport read_recovery_report(const EngineExports &engine);

}  // namespace zol::host

#endif

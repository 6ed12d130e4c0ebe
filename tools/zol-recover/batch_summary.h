// The counts printed at the end of a batch.
#ifndef ZOL_HOST_BATCH_SUMMARY_H
#define ZOL_HOST_BATCH_SUMMARY_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "file_outcome.h"

namespace zol::host {

enum class OutcomeGroup { Recovered, PartlyRecovered, Failed };

// Recovered: result 0 and a full report status (3). Partly: result 0 with
// status 1 or 2. Failed: any other result. A result 0 with a status the
// engine does not document counts as recovered.
OutcomeGroup group_of(const FileOutcome &outcome);

// The value of the report's "Type" row, or empty.
std::string detected_type(const FileOutcome &outcome);

struct BatchSummary {
    std::size_t files = 0;
    std::size_t recovered = 0;
    std::size_t partly = 0;
    std::size_t failed = 0;
    std::map<int, std::size_t> failed_by_result;
    std::map<std::string, std::size_t> by_type;  // "" for files without a type
    std::size_t not_started = 0;                  // an interrupted batch's remaining files

    static BatchSummary of(const std::vector<FileOutcome> &outcomes);

    // The lines for stderr, ending in a newline.
    std::string text() const;
};

}  // namespace zol::host

#endif

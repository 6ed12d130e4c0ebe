// What happened to one input file, and the line that tells the user.
#ifndef ZOL_HOST_FILE_OUTCOME_H
#define ZOL_HOST_FILE_OUTCOME_H

#include <string>
#include <vector>

#include "recovery_report.h"

namespace zol::host {

struct FileOutcome {
    std::string input;                 // as given on the command line
    int result = 0;                    // FileRecover's return value
    std::vector<std::string> written;  // new files, sorted, with their directory
    RecoveryReport report;
    std::string problem;  // printed before the line ("no such file"), else empty
    std::string failure;  // why the host gave up on the file (its worker died), else empty
};

// "recovered", "not recovered", ... or "error N" for an unknown code.
std::string result_text(int result);

// failure when set, else result_text(result).
std::string outcome_text(const FileOutcome &outcome);

// "0 a.jpg -> /out/x.png" or "-3 b.jpg: not recovered (nothing written)".
std::string outcome_line(const FileOutcome &outcome);

}  // namespace zol::host

#endif

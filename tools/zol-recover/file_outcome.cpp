#include "file_outcome.h"

#include "zol/zol.h"

namespace zol::host {
namespace {

std::string joined(const std::vector<std::string> &names) {
    std::string out;
    for (const auto &name : names) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

}  // namespace

std::string result_text(int result) {
    switch (result) {
        case ZOL_SUCCESS: return "recovered";
        case ZOL_FAILED: return "failed";
        case ZOL_NOT_RECOVERED: return "not recovered";
        case ZOL_UNKNOWN_FORMAT: return "unknown format";
        case ZOL_BITMAP_FAILED: return "bitmap failed";
        case ZOL_OUT_OF_MEMORY: return "out of memory";
        case ZOL_CANCELLED: return "cancelled";
        default: return "error " + std::to_string(result);
    }
}

std::string outcome_text(const FileOutcome &outcome) {
    return outcome.failure.empty() ? result_text(outcome.result) : outcome.failure;
}

std::string outcome_line(const FileOutcome &outcome) {
    std::string line = std::to_string(outcome.result) + " " + outcome.input;
    if (outcome.result != ZOL_SUCCESS || outcome.written.empty()) {
        line += ": " + outcome_text(outcome);
    }
    line += outcome.written.empty() ? " (nothing written)" : " -> " + joined(outcome.written);
    return line;
}

}  // namespace zol::host

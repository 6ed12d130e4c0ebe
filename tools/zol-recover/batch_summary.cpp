#include "batch_summary.h"

#include <algorithm>

#include "zol/zol.h"

namespace zol::host {
namespace {

constexpr std::size_t kLabelWidth = 22;

struct Line {
    std::string label;  // indented
    std::string count;  // empty for a heading
};

void add(std::vector<Line> &lines, const std::string &label, std::size_t count, int indent) {
    lines.push_back({std::string(static_cast<std::size_t>(indent), ' ') + label, std::to_string(count)});
}

// Labels padded to one width so the counts form a column.
std::string layout(const std::vector<Line> &lines) {
    std::size_t width = kLabelWidth;
    for (const Line &line : lines) {
        if (!line.count.empty()) width = std::max(width, line.label.size());
    }
    std::string out;
    for (const Line &line : lines) {
        out += line.label;
        if (!line.count.empty()) out += std::string(width - line.label.size() + 1, ' ') + line.count;
        out += '\n';
    }
    return out;
}

}  // namespace

OutcomeGroup group_of(const FileOutcome &outcome) {
    if (outcome.result != ZOL_SUCCESS) return OutcomeGroup::Failed;
    if (outcome.report.status == "1" || outcome.report.status == "2") return OutcomeGroup::PartlyRecovered;
    return OutcomeGroup::Recovered;
}

std::string detected_type(const FileOutcome &outcome) {
    const auto &rows = outcome.report.rows;
    const auto it = std::find_if(rows.begin(), rows.end(), [](const ReportRow &r) { return r.name == "Type"; });
    return it == rows.end() ? std::string() : it->value;
}

BatchSummary BatchSummary::of(const std::vector<FileOutcome> &outcomes) {
    BatchSummary s;
    for (const FileOutcome &outcome : outcomes) {
        ++s.files;
        switch (group_of(outcome)) {
            case OutcomeGroup::Recovered: ++s.recovered; break;
            case OutcomeGroup::PartlyRecovered: ++s.partly; break;
            case OutcomeGroup::Failed:
                ++s.failed;
                ++s.failed_by_result[outcome.result];
                break;
        }
        ++s.by_type[detected_type(outcome)];
    }
    return s;
}

std::string BatchSummary::text() const {
    std::vector<Line> lines;
    lines.push_back({"Summary: " + std::to_string(files) + (files == 1 ? " file" : " files"), ""});
    add(lines, "recovered", recovered, 2);
    add(lines, "partly recovered", partly, 2);
    add(lines, "failed", failed, 2);
    for (const auto &[result, count] : failed_by_result) {
        add(lines, std::to_string(result) + " " + result_text(result), count, 4);
    }
    if (not_started > 0) add(lines, "not started", not_started, 2);
    if (!by_type.empty()) {
        lines.push_back({"  by type", ""});
        for (const auto &[type, count] : by_type) add(lines, type.empty() ? "(none)" : type, count, 4);
    }
    return layout(lines);
}

}  // namespace zol::host

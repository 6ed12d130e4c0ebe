#include "batch_output.h"

#include "terminal_text.h"
#include "zol/zol.h"

namespace zol::host {

BatchOutput::BatchOutput(std::size_t file_count, std::FILE *line_out, bool quiet)
    : file_count_(file_count), line_out_(line_out), quiet_(quiet) {}

void BatchOutput::add(std::size_t index, FileOutcome outcome) {
    if (outcome.result != ZOL_SUCCESS || !outcome.problem.empty()) all_recovered_ = false;
    done_.insert_or_assign(index, std::move(outcome));
    while (next_ < file_count_) {
        const auto it = done_.find(next_);
        if (it == done_.end()) break;
        print(it->second);
        printed_.insert(done_.extract(it));
        ++next_;
    }
}

void BatchOutput::flush() {
    for (auto &[index, outcome] : done_) print(outcome);
    printed_.merge(done_);
}

std::vector<FileOutcome> BatchOutput::outcomes() const {
    std::vector<FileOutcome> all;
    all.reserve(printed_.size() + done_.size());
    std::map<std::size_t, const FileOutcome *> ordered;
    for (const auto &[index, outcome] : printed_) ordered[index] = &outcome;
    for (const auto &[index, outcome] : done_) ordered[index] = &outcome;
    for (const auto &[index, outcome] : ordered) all.push_back(*outcome);
    return all;
}

void BatchOutput::print(const FileOutcome &outcome) {
    if (!outcome.problem.empty()) {
        std::fprintf(stderr, "zol-recover: %s: %s\n", escaped(outcome.input).c_str(), escaped(outcome.problem).c_str());
        std::fflush(stderr);
    }
    if (quiet_) return;
    std::fprintf(line_out_, "%s\n", escaped(outcome_line(outcome)).c_str());
    std::fflush(line_out_);
}

}  // namespace zol::host

// The per-file lines of a batch, in input order whatever order the files
// finish in, and the outcomes kept for --json, --html and the summary.
#ifndef ZOL_HOST_BATCH_OUTPUT_H
#define ZOL_HOST_BATCH_OUTPUT_H

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "file_outcome.h"

namespace zol::host {

class BatchOutput {
public:
    // Lines go to line_out unless quiet; problems always go to stderr.
    BatchOutput(std::size_t file_count, std::FILE *line_out, bool quiet);

    // Takes the outcome of file index and prints every line that is now
    // due; later files wait for the earlier ones.
    void add(std::size_t index, FileOutcome outcome);

    // Prints what still waits behind files that never ran (an
    // interrupted batch), still in input order.
    void flush();

    // Everything taken so far, in input order.
    std::vector<FileOutcome> outcomes() const;

    bool all_recovered() const { return all_recovered_; }

private:
    void print(const FileOutcome &outcome);

    std::size_t file_count_;
    std::FILE *line_out_;
    bool quiet_;
    std::size_t next_ = 0;                     // the next index to print
    std::map<std::size_t, FileOutcome> done_;  // finished, waiting for earlier ones
    std::map<std::size_t, FileOutcome> printed_;
    bool all_recovered_ = true;
};

}  // namespace zol::host

#endif

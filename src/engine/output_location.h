// The output format setting and the generated output name.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/text.h"

namespace zol {

// Turns a mask such as "*.jpg" into the output extension and keep-bitmap flag.
void SetOutputFormatMask(const WString& mask);

// True when path exists and is a directory.
bool IsDirectory(const WString& path);

// Reserves a free, dated name for the recovery of inputPath in directory and
// copies it into buffer (capacity in wide characters). The name is claimed
// by creating it, empty: it stays this run's until the picture is written
// into it, and the run removes it again when nothing was (ClaimedOutput).
// False when no name can be reserved or the name does not fit; no existing
// file is touched.
bool BuildRecoveredPath(const WString& directory, const WString& inputPath, WChar* buffer, size_t capacity,
                        bool keepInputExtension);

// A name claimed by BuildRecoveredPath: removed when the run ends and it is
// still empty, as nothing was written into it.
class ClaimedOutput {
public:
    ClaimedOutput() = default;
    explicit ClaimedOutput(WString path) : path_(std::move(path)) {}
    ClaimedOutput(const ClaimedOutput&) = delete;
    ClaimedOutput& operator=(const ClaimedOutput&) = delete;
    ~ClaimedOutput();

private:
    WString path_;
};

}  // namespace zol

// Where the directories of one TIFF file are, found once and kept for all
// its pages.
#pragma once

#include <cstdint>
#include <vector>

namespace zol {

// Filled by the TIFF decode of the first page that is given one, used by
// the decodes of the later pages of the same file: reading page k then
// costs one directory read instead of a walk along k directories and a
// count of all of them, so a file of N pages costs O(N), not O(N²). The
// owner (the TIFF parser) keeps it for one file; the file's size tells a
// different file apart.
struct TiffDirectoryIndex {
    bool filled = false;
    int64_t fileSize = 0;
    std::vector<uint64_t> offsets;  // of every directory in chain order
    // No directory was found at all: page 0 is the data read without one,
    // a partial recovery at best.
    bool headless = false;
    bool headlessFailed = false;  // ... and gave no picture (not tried again)
    // Where the first directory was found from where the header pointed
    // (0 when the header's chain was kept): the directories' values stored
    // outside their entries moved with it.
    int64_t valueShift = 0;
};

}  // namespace zol

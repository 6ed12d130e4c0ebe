// Which files LibRaw is given at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zol {

// LibRaw 0.20's parsers trust what a file declares: a TIFF directory or a
// tag value beyond the end of the input, or an unexpected CFA pattern, can
// make them write outside their storage and crash the process (see
// tiff_structure.h). So LibRaw sees only:
// - TIFF-shaped files (tiffShapedHeader) whose directories pass
//   checkTiffStructure, and
// - files that carry the signature of a camera format of their own
//   (cameraSignature), taken on the signature.
// Anything else, including camera files that LibRaw would know only by
// their size, is refused; refused is the text saying why, empty when the
// file may be opened.
struct RawScreening {
    std::string refused;
    bool accepted() const { return refused.empty(); }
};

RawScreening screenRawInput(const uint8_t* bytes, size_t size);

}  // namespace zol

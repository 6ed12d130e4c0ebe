// A structural check of a TIFF-shaped file before LibRaw's directory parser
// sees it: LibRaw trusts directory sizes, value offsets and counts, and
// some of its tag handlers write past their storage on values it does not
// expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zol {

// The byte orders and magic numbers of the TIFF-structured camera files
// LibRaw parses as TIFF: "II*\0" / "MM\0*" (TIFF, DNG, NEF, CR2, ARW, PEF,
// ...), "IIU\0" (Panasonic RW2), "IIRO", "IIRS", "MMOR" (Olympus ORF).
bool tiffShapedHeader(const uint8_t* bytes, size_t size);

// Walks the directory chain from the header's first directory, and every
// SubIFDs (330), EXIF (34665), GPS (34853) and interoperability (40965)
// directory it points to, and checks that:
// - every directory (count, entries, next offset) lies inside the file, no
//   directory is reached twice, and there are at most 512 of them, nested
//   at most 4 deep;
// - every entry has a TIFF type (1 to 13), and its values, when they do not
//   fit in the entry, lie inside the file;
// - directory pointers are LONG or IFD values;
// - a CFAPattern (33422) of 36 values comes right after a CFARepeatPatternDim
//   (33421) of 6 x 6: LibRaw 0.20 overruns its pattern storage on any other
//   36-value pattern.
// Returns an empty text when all of this holds, else what is wrong. The
// header must be one tiffShapedHeader accepts.
std::string checkTiffStructure(const uint8_t* bytes, size_t size);

}  // namespace zol

// Camera RAW formats that LibRaw recognises by a signature of their own,
// not by a TIFF header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zol {

// The format whose signature the file's first bytes carry ("Fujifilm RAF",
// "Canon CRW", ...), or null. The formats: Fujifilm RAF ("FUJIFILM" at 0),
// Minolta MRW ("\0MRM" at 0), Sigma X3F ("FOVb" at 0), Canon CRW ("II" or
// "MM", then "HEAPCCDR" at 6), Canon CR3 ("ftypcrx " at 4), Phase One IIQ
// ("IIII" or "MMMM" at 0), Nokia ("NOKIARAW" at 0), ARRI ("ARRI" at 0) and
// Contax N ("ARECOYK" at 0). TIFF-structured formats are not among them
// (see tiff_structure.h).
const char* cameraSignature(const uint8_t* bytes, size_t size);

}  // namespace zol

// The input file in memory, as LibRaw's buffer opener reads it.
#pragma once

#include <libraw_types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zol {

class CxFile;

// The bytes of a file from its first one; LibRaw reads them in place, so
// they must outlive the LibRaw state they were opened in.
struct RawInput {
    std::unique_ptr<uint8_t[]> bytes;  // never null once read, even for an empty file
    size_t size = 0;
};

enum class RawInputResult {
    Read,         // as much of the file as it gives, which may be less than its size
    NoFile,       // the file reports no size
    OutOfMemory,  // larger than limit bytes, or no memory to hold it
};

// Reads the whole file from its first byte, whatever its position; the
// position is left where reading ended.
RawInputResult readRawInput(CxFile& file, uint64_t limit, RawInput& input);

// Files larger than this are not held in memory: LibRaw would refuse an
// allocation that large itself (its default limit).
inline constexpr uint64_t rawInputLimit = static_cast<uint64_t>(LIBRAW_MAX_ALLOC_MB_DEFAULT) << 20;

}  // namespace zol

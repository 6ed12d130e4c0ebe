#include "codecs/raw/raw_input.h"

#include <cstdio>
#include <limits>
#include <new>

#include "codecs/io/cx_file.h"

namespace zol {

RawInputResult readRawInput(CxFile& file, uint64_t limit, RawInput& input) {
    input = RawInput{};
    const int64_t size = file.Size();
    if (size < 0) return RawInputResult::NoFile;
    const auto bytes = static_cast<uint64_t>(size);
    if (bytes > limit || bytes >= std::numeric_limits<size_t>::max()) return RawInputResult::OutOfMemory;
    const auto count = static_cast<size_t>(bytes);
    input.bytes.reset(new (std::nothrow) uint8_t[count == 0 ? 1 : count]);
    if (!input.bytes) return RawInputResult::OutOfMemory;
    if (count > 0 && file.Seek(0, SEEK_SET)) input.size = file.Read(input.bytes.get(), 1, count);
    return RawInputResult::Read;
}

}  // namespace zol

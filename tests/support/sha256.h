// SHA-256 (FIPS 180-4) for comparing decoded pictures with recorded digests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zol::test {

// Lower-case hexadecimal digest of size bytes at data.
std::string sha256Hex(const void* data, size_t size);

}  // namespace zol::test

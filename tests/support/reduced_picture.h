// What the engine's GIF output holds for a recovered bitmap: the picture
// reduced to 8 bits on the fixed table, as red, green, blue rows top first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zol::test {

std::vector<uint8_t> reducedTo8Bits(const std::filesystem::path& bitmap);

}  // namespace zol::test

// The block bytes of the GIF stream that the writer, the image object's
// decoder and the recovery scanner all meet.
#pragma once

#include <cstdint>

namespace zol::gif {

inline constexpr uint8_t imageSeparator = 0x2C;
inline constexpr uint8_t extensionIntroducer = 0x21;
inline constexpr uint8_t trailer = 0x3B;
inline constexpr uint8_t graphicControlLabel = 0xF9;
inline constexpr uint8_t commentLabel = 0xFE;
inline constexpr uint8_t applicationLabel = 0xFF;

}  // namespace zol::gif

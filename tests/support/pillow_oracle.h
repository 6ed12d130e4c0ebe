// Reads a picture file with Debian's Pillow, as an outside check on what the
// engine wrote. Tests skip when /usr/bin/python3 has no Pillow.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zol::test {

struct DecodedPicture {
    int width = 0;
    int height = 0;
    int frames = 0;
    std::string format;            // Pillow's name: "PNG", "GIF", "JPEG", "BMP"
    std::vector<uint8_t> rgb;      // first frame, top row first, red green blue
};

bool pillowAvailable();
// Nothing when Pillow cannot read the file.
std::optional<DecodedPicture> decodeWithPillow(const std::filesystem::path& path, int frame = 0);

}  // namespace zol::test

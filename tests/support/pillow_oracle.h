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
    int durationMs = -1;           // the frame's delay, -1 when the file names none
    int disposal = -1;             // a GIF frame's disposal method, -1 otherwise
    std::vector<uint8_t> rgb;      // the frame, top row first, red green blue
};

bool pillowAvailable();
// Frame `frame` of the file (as Pillow composes it for animations);
// nothing when Pillow cannot read it.
std::optional<DecodedPicture> decodeWithPillow(const std::filesystem::path& path, int frame = 0);

}  // namespace zol::test

// A decode by the system's libpng, the independent reader the writer tests
// check their files with. Kept free of both libraries' headers, whose png_
// names clash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zol::test::png {

struct OraclePicture {
    bool ok = false;  // libpng read the whole file without an error
    std::string error;
    std::vector<std::string> warnings;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0, channels = 0;
    // Samples top row first, one byte per sample (depths below 8 unpacked
    // to a byte per pixel; 16-bit samples as two bytes, high byte first).
    std::vector<uint8_t> samples;
    size_t rowBytes = 0;  // of samples

    struct Rgb {
        uint8_t red, green, blue;
        friend bool operator==(const Rgb&, const Rgb&) = default;
    };
    std::vector<Rgb> palette;
    std::vector<uint8_t> trns;  // palette pictures' alpha entries

    bool hasBkgd = false;
    uint8_t bkgdIndex = 0;
    uint16_t bkgdRed = 0, bkgdGreen = 0, bkgdBlue = 0, bkgdGray = 0;
    bool hasPhys = false;
    uint32_t physX = 0, physY = 0;
    int physUnit = 0;
};

OraclePicture decodeWithSystemLibpng(const std::string& file);

}  // namespace zol::test::png

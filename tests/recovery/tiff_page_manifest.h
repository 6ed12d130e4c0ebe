// The pages TIFF recovery should bring back (tests/data/tiff/recovery/
// manifest.txt, made by scripts/make-tiff-recovery-fixtures.py), and the
// pixels of a decoded page in the form the manifest digests.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/cx_image.h"
#include "test_support.h"

namespace zol::test::tiffpage {

struct Page {
    std::string file;  // under tests/data/tiff
    unsigned page = 0;
    uint32_t width = 0, height = 0;
    std::string digest;  // SHA-256 of R G B bytes, top row first
};

inline fs::path dataDir() { return fs::path(ZOL_TEST_DATA_DIR) / "tiff"; }

inline std::vector<Page> pages() {
    std::ifstream in(dataDir() / "recovery" / "manifest.txt");
    std::vector<Page> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Page p;
        fields >> p.file >> p.page >> p.width >> p.height >> p.digest;
        out.push_back(p);
    }
    return out;
}

// The image's pixels as R G B bytes, rows from the top.
inline std::string rgbTopDown(const CxImage& image) {
    std::string out;
    out.reserve(size_t(image.GetWidth()) * image.GetHeight() * 3);
    for (uint32_t y = 0; y < image.GetHeight(); ++y) {
        for (uint32_t x = 0; x < image.GetWidth(); ++x) {
            const RgbQuad c = image.GetPixelColor(x, int64_t{image.GetHeight()} - 1 - y);
            out += {static_cast<char>(c.rgbRed), static_cast<char>(c.rgbGreen), static_cast<char>(c.rgbBlue)};
        }
    }
    return out;
}

}  // namespace zol::test::tiffpage

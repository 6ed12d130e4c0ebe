#include "raw_test_support.h"

#include <fstream>
#include <sstream>

#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "sha256.h"

namespace zol::test {

fs::path rawFixture(const std::string& name) { return fs::path(ZOL_TEST_DATA_DIR) / "raw" / name; }

std::vector<RawReference> rawReferences() {
    std::vector<RawReference> references;
    std::ifstream manifest(rawFixture("manifest.txt"));
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        RawReference r;
        fields >> r.name >> r.width >> r.height >> r.sha256;
        references.push_back(r);
    }
    return references;
}

RawReference rawReference(const std::string& name) {
    for (const RawReference& r : rawReferences()) {
        if (r.name == name) return r;
    }
    ADD_FAILURE() << name << " is not in the manifest";
    return {};
}

std::string rgbDigest(const CxImage& image) {
    std::string rgb;
    if (image.GetBpp() != 24 || !image.HasBitmap()) return rgb;
    for (uint32_t y = image.GetHeight(); y-- > 0;) {
        const uint8_t* p = image.GetBits(y);
        for (uint32_t x = 0; x < image.GetWidth(); ++x, p += 3) {
            rgb += static_cast<char>(p[2]);
            rgb += static_cast<char>(p[1]);
            rgb += static_cast<char>(p[0]);
        }
    }
    return sha256Hex(rgb.data(), rgb.size());
}

ScratchLog::ScratchLog() : path_(dir_ / "engine.log") {
    engineLog().OpenFile(path_.string().c_str(), true);
    engineLog().Enable();
}

ScratchLog::~ScratchLog() { engineLog().CloseFile(); }

std::vector<std::string> ScratchLog::lines() const { return logMessages(path_); }

}  // namespace zol::test

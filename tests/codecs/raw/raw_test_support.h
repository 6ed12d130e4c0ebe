// The camera RAW fixtures of tests/data/raw and what their pictures are.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zol {
class CxImage;
}

namespace zol::test {

struct RawReference {
    std::string name;
    uint32_t width = 0, height = 0;
    std::string sha256;  // of the R, G, B pixels, top row first
};
inline void PrintTo(const RawReference& r, std::ostream* os) { *os << r.name; }

fs::path rawFixture(const std::string& name);
// The decodable fixtures with dcraw_emu's digests (manifest.txt).
std::vector<RawReference> rawReferences();
RawReference rawReference(const std::string& name);
// SHA-256 of a 24-bit image's pixels as R, G, B, top row first.
std::string rgbDigest(const CxImage& image);

// The engine log opened on a scratch file for tests that call a codec
// directly; closed again at the end.
class ScratchLog {
public:
    ScratchLog();
    ~ScratchLog();
    ScratchLog(const ScratchLog&) = delete;
    ScratchLog& operator=(const ScratchLog&) = delete;
    std::vector<std::string> lines() const;
    const fs::path& path() const { return path_; }

private:
    ScratchDir dir_;
    fs::path path_;
};

}  // namespace zol::test

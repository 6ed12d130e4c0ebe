// One picture as rows of 8-bit samples and the two PNG codecs' entry points,
// kept apart so that the peer's header and this engine's never meet in one
// file (both declare png_ names).
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Picture {
    unsigned width = 0, height = 0, channels = 0;  // 3: RGB, 4: RGBA
    std::vector<unsigned char> samples;            // top row first
};

// Both encoders write non-interlaced 8-bit RGB or RGBA with zlib's default
// level, every row's filter chosen among all five by the same heuristic.
std::string peerEncode(const Picture& p);
Picture peerDecode(const std::string& file);
std::string ourEncode(const Picture& p);
Picture ourDecode(const std::string& file);

}  // namespace bench

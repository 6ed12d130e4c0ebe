// One decoded picture and the two codecs' entry points, kept apart so that
// the peer's header and this engine's never meet in one file.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture peerDecode(const std::string& data);
size_t peerEncode(const Picture& p);
Picture ourDecode(const std::string& data);
size_t ourEncode(const Picture& p);

}  // namespace bench

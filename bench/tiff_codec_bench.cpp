// Times this engine's TIFF reader against Debian's libtiff in one process:
// the whole-image RGBA read and reading every strip, on each file given.
// Usage: tiff_codec_bench RUNS FILE.tif...
// Prints per file whether both readers give the same pixels and strip bytes,
// then one line per measurement with the median of RUNS runs in seconds and
// the ratio ours / peer (below 1: ours is faster).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "tiff_codecs.h"

namespace {

using bench::median;
using bench::readAll;

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

using namespace bench;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS FILE.tif...\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const std::string data = readAll(argv[i]);
        const Raster peer = peerReadRgba(data), ours = ourReadRgba(data);
        const bool sameRgba = !peer.pixels.empty() && peer.pixels == ours.pixels;
        const bool sameStrips = peerReadStrips(data) == ourReadStrips(data);
        std::printf("== %s: %ux%u, %zu bytes; RGBA %s, strips %s\n", baseName(argv[i]), peer.width, peer.height,
                    data.size(), sameRgba ? "equal" : "DIFFER", sameStrips ? "equal" : "DIFFER");
        const double peerRgba = median(runs, [&] { peerReadRgba(data); });
        const double ourRgba = median(runs, [&] { ourReadRgba(data); });
        std::printf("rgba    peer %.3f s  zol %.3f s  ratio %.2f\n", peerRgba, ourRgba, ourRgba / peerRgba);
        const double peerStrips = median(runs, [&] { peerReadStrips(data); });
        const double ourStrips = median(runs, [&] { ourReadStrips(data); });
        std::printf("strips  peer %.3f s  zol %.3f s  ratio %.2f\n", peerStrips, ourStrips, ourStrips / peerStrips);
    }
    return 0;
}

// Times this engine's TIFF reader against Debian's libtiff in one process:
// the whole-image RGBA read and reading every strip, on each file given.
// Usage: tiff_codec_bench RUNS FILE.tif...
// Prints per file whether both readers give the same pixels and strip bytes,
// then one line per measurement with the median of RUNS runs in seconds and
// the ratio ours / peer (below 1: ours is faster). The two readers take
// turns run by run, so that a load from elsewhere on the machine falls on
// both alike.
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

using bench::readAll;

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

struct Medians {
    double peer, ours;
};

// The median wall times of `runs` runs of each, the two taking turns.
template <class Peer, class Ours>
Medians takingTurns(int runs, Peer&& peer, Ours&& ours) {
    std::vector<double> p, o;
    auto time = [](auto& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int i = 0; i < runs; ++i) {
        p.push_back(time(peer));
        o.push_back(time(ours));
    }
    std::sort(p.begin(), p.end());
    std::sort(o.begin(), o.end());
    return {p[p.size() / 2], o[o.size() / 2]};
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
        const Medians rgba = takingTurns(runs, [&] { peerReadRgba(data); }, [&] { ourReadRgba(data); });
        std::printf("rgba    peer %.4f s  zol %.4f s  ratio %.2f\n", rgba.peer, rgba.ours, rgba.ours / rgba.peer);
        const Medians strips = takingTurns(runs, [&] { peerReadStrips(data); }, [&] { ourReadStrips(data); });
        std::printf("strips  peer %.4f s  zol %.4f s  ratio %.2f\n", strips.peer, strips.ours,
                    strips.ours / strips.peer);
        // The lines bench/run-all.sh reads: work|peer|ratio|peak (one process for both sides: none).
        std::printf("result|TIFF %s read whole as RGBA, in process|libtiff|%.2f|-\n", baseName(argv[i]),
                    rgba.ours / rgba.peer);
        std::printf("result|TIFF %s read strip by strip, in process|libtiff|%.2f|-\n", baseName(argv[i]),
                    strips.ours / strips.peer);
    }
    return 0;
}

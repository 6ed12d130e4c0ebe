// Times this engine's PNG codec against the system's libpng 1.6 in one
// process, on a synthetic 4000 x 3000 photo-like picture as RGB and as RGBA:
// decoding one file (written by libpng) to rows, and encoding the rows at
// zlib's default level with all five filters to choose from.
// Usage: png_codec_bench [RUNS]
// Prints, per picture, the medians of RUNS runs in seconds and the ratios
// zol/libpng, after checking that every decode gives the picture back.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_timing.h"
#include "png_codecs.h"

namespace {

using bench::median;

// Smooth shading, a few soft shapes and edges, fine texture and sensor-like
// noise: content that compresses about as well as a photograph does.
bench::Picture photoLike(unsigned width, unsigned height, unsigned channels) {
    bench::Picture p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.samples.resize(size_t{width} * height * channels);
    uint32_t state = 12345;
    const auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state & 7) - 4;
    };
    for (unsigned y = 0; y < height; ++y) {
        unsigned char* row = p.samples.data() + size_t{y} * width * channels;
        const double v = double(y) / height;
        for (unsigned x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double dx = u - 0.6, dy = v - 0.4;
            const double blob = std::exp(-(dx * dx + dy * dy) * 18.0);
            const double texture = 10.0 * std::sin(x * 0.21 + std::sin(y * 0.05) * 3.0) * std::cos(y * 0.17);
            const bool edge = (x / 400 + y / 300) % 3 == 0;
            const double base[3] = {40 + 150 * u + 60 * blob, 60 + 120 * v + 40 * blob,
                                    200 - 130 * u * v + (edge ? 30 : 0)};
            for (unsigned c = 0; c < 3; ++c) {
                const int value = int(base[c] + texture * (c + 1) / 3.0) + noise();
                row[x * channels + c] = static_cast<unsigned char>(std::clamp(value, 0, 255));
            }
            if (channels == 4) {
                const int alpha = int(255 * std::min(1.0, 1.6 * blob + 0.15 * (edge ? 1 : 0))) + noise() / 2;
                row[x * channels + 3] = static_cast<unsigned char>(std::clamp(alpha, 0, 255));
            }
        }
    }
    return p;
}

bool same(const bench::Picture& a, const bench::Picture& b) {
    return a.width == b.width && a.height == b.height && a.channels == b.channels && a.samples == b.samples;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    for (unsigned channels : {3u, 4u}) {
        const bench::Picture picture = photoLike(4000, 3000, channels);
        const std::string peerFile = bench::peerEncode(picture);
        const std::string ourFile = bench::ourEncode(picture);
        const bool decodesBack = same(bench::ourDecode(peerFile), picture) &&
                                 same(bench::peerDecode(ourFile), picture) &&
                                 same(bench::ourDecode(ourFile), picture) && same(bench::peerDecode(peerFile), picture);
        std::printf("== %ux%u %s, raw %.1f MB; files: libpng %.2f MB, zol %.2f MB (%s); every decode %s\n",
                    picture.width, picture.height, channels == 4 ? "RGBA" : "RGB", picture.samples.size() / 1e6,
                    peerFile.size() / 1e6, ourFile.size() / 1e6, ourFile == peerFile ? "identical" : "different",
                    decodesBack ? "gives the picture back" : "DIFFERS FROM THE PICTURE");
        const double peerDec = median(runs, [&] { bench::peerDecode(peerFile); });
        const double ourDec = median(runs, [&] { bench::ourDecode(peerFile); });
        std::printf("decode  libpng %.3f s  zol %.3f s  ratio %.2f\n", peerDec, ourDec, ourDec / peerDec);
        // The lines bench/run-all.sh reads: work|peer|ratio|peak (one process for both sides: none).
        const char* kind = channels == 4 ? "RGBA" : "RGB";
        std::printf("result|PNG decode in process, %ux%u %s|libpng|%.2f|-\n", picture.width, picture.height, kind,
                    ourDec / peerDec);
        const double peerEnc = median(runs, [&] { bench::peerEncode(picture); });
        const double ourEnc = median(runs, [&] { bench::ourEncode(picture); });
        std::printf("encode  libpng %.3f s  zol %.3f s  ratio %.2f\n", peerEnc, ourEnc, ourEnc / peerEnc);
        std::printf("result|PNG encode in process, %ux%u %s|libpng|%.2f|-\n", picture.width, picture.height, kind,
                    ourEnc / peerEnc);
    }
    return 0;
}

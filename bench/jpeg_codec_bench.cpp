// Times this engine's JPEG codec against the system's libjpeg in one
// process: decoding a file to RGB rows and encoding RGB rows at quality 100.
// Usage: jpeg_codec_bench FILE.jpg [RUNS]
// Prints one line per measurement with the median of RUNS runs in seconds,
// and after each a line for bench/run-all.sh.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "jpeg_codecs.h"

using namespace bench;

namespace {

std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.jpg [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string data = readAll(argv[1]);
    const Picture reference = peerDecode(data);
    const Picture ours = ourDecode(data);
    const bool same = ours.rgb == reference.rgb;
    std::printf("picture %ux%u, our decode %s the peer's\n", reference.width, reference.height,
                same ? "equals" : "DIFFERS FROM");
    const double peerDec = median(runs, [&] { peerDecode(data); });
    const double ourDec = median(runs, [&] { ourDecode(data); });
    std::printf("decode  peer %.3f s  zol %.3f s  ratio %.2f\n", peerDec, ourDec, ourDec / peerDec);
    // The lines bench/run-all.sh reads: work|peer|ratio|peak (one process for both sides: none).
    const char* peerName = std::getenv("JSIMD_FORCENONE") ? "libjpeg-turbo without SIMD" : "libjpeg-turbo";
    std::printf("result|JPEG decode in process, %s %ux%u|%s|%.2f|-\n", baseName(argv[1]).c_str(), reference.width,
                reference.height, peerName, ourDec / peerDec);
    const double peerEnc = median(runs, [&] { peerEncode(reference); });
    const double ourEnc = median(runs, [&] { ourEncode(reference); });
    std::printf("encode  peer %.3f s  zol %.3f s  ratio %.2f\n", peerEnc, ourEnc, ourEnc / peerEnc);
    std::printf("result|JPEG encode q100 in process, %s's picture|%s|%.2f|-\n", baseName(argv[1]).c_str(), peerName,
                ourEnc / peerEnc);
    return 0;
}

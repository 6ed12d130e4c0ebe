// Times colour reduction and each output converter of the engine on one
// picture: load the bitmap, then reduce it and save it as an 8-bit bitmap,
// or write it in one output format.
//   output_bench INPUT.bmp OUTDIR RUNS
// Prints one line per task: "task median-seconds".
//   output_bench --palette FILE.ppm
// Writes the fixed 256-colour table as a 256 x 1 picture, the remap target
// that makes the peer reduce exactly as the engine does.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_run.h"
#include "bench_timing.h"
#include "image/cx_image.h"
#include "image/standard_palettes.h"
#include "output/converter.h"

namespace {

using zol::CxImage;
using zol::WString;

WString wide(const std::string& text) { return WString(text.begin(), text.end()); }

}  // namespace

int writePalette(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return 1;
    std::fprintf(file, "P6\n256 1\n255\n");
    for (uint32_t i = 0; i < 256; ++i) {
        const zol::RgbQuad c = zol::standardPaletteEntry(256, i);
        const unsigned char rgb[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
        std::fwrite(rgb, 1, 3, file);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--palette") return writePalette(argv[2]);
    if (argc != 4) {
        std::fprintf(stderr, "usage: output_bench INPUT.bmp OUTDIR RUNS\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::filesystem::path outDir = argv[2];
    const int runs = std::max(1, std::atoi(argv[3]));
    std::filesystem::create_directories(outDir);
    const bench::BenchRun benchRun;
    const zol::RunContext& run = benchRun.run;

    auto load = [&](CxImage& image) {
        if (!image.Load(wide(input), zol::FORMAT_BMP)) {
            std::fprintf(stderr, "cannot load %s\n", input.c_str());
            std::exit(1);
        }
    };
    std::printf("reduce8 %.4f\n", bench::median(runs, [&] {
                    CxImage image;
                    load(image);
                    image.DecreaseBpp(8, false, nullptr, 0);
                    image.Save(wide((outDir / "reduced.bmp").string()), zol::FORMAT_BMP);
                }));
    for (const char* extension : {".jpg", ".png", ".gif"}) {
        std::printf("%s %.4f\n", extension + 1, bench::median(runs, [&] {
                        std::filesystem::remove_all(outDir);
                        std::filesystem::create_directories(outDir);
                        CxImage image;
                        load(image);
                        auto converter = zol::CreateConverterForExtension(run, zol::FORMAT_BMP, wide(extension));
                        converter->ConvertOne(wide((outDir / "out.bmp").string()), zol::FORMAT_BMP, image);
                    }));
    }
    return 0;
}

// Every page of TIFF files of N directories decoded in turn by the TIFF
// parser, as a recovery run does it (page 0 by the constructor, then
// LoadPage for each later page), without the run's page cap. Prints the
// median time per file and the growth against the file of half as many
// directories: 2 when the cost grows linearly, 4 when it grows with N².
//   tiff_directories_bench RUNS FILE...   (files in increasing N)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_run.h"
#include "bench_timing.h"
#include "recovery/tiff_parser.h"

namespace {

zol::WString wide(const std::string& text) {
    zol::WString out;
    for (char c : text) out.push_back(static_cast<zol::WChar>(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS FILE...\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const bench::BenchRun benchRun;
    const zol::RunContext& run = benchRun.run;
    double previous = 0;
    double growth = 0;
    uint32_t last = 0, previous_pages = 0;
    std::printf("%-12s %8s %12s %8s\n", "directories", "pages", "median", "growth");
    for (int i = 2; i < argc; ++i) {
        uint32_t pages = 0;
        const double t = bench::median(runs, [&] {
            zol::CTiffParser parser(run, wide(argv[i]));
            pages = parser.PageCount();
            for (uint32_t n = 1; n < pages; ++n) parser.LoadPage(n);
        });
        if (previous > 0) {
            std::printf("%-12u %8u %10.3f s %8.2f\n", pages, pages, t, t / previous);
            growth = t / previous;
            previous_pages = last;
        } else {
            std::printf("%-12u %8u %10.3f s %8s\n", pages, pages, t, "-");
        }
        previous = t;
        last = pages;
    }
    // The line bench/run-all.sh reads: work|peer|ratio|peak. The "peer" is
    // the file of half as many directories: 2 is linear growth.
    if (growth > 0) {
        std::printf("result|TIFF parser, every page of %u directories|the same of %u (2 = linear)|%.2f|-\n", last,
                    previous_pages, growth);
    }
    return 0;
}

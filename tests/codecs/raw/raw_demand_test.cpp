// What an identified camera file would take to decode, and whether it can
// hold the data it declares.
#include <gtest/gtest.h>

#include <string>

#include "codecs/raw/raw_demand.h"

namespace zol::test {
namespace {

RawDemand bayer(uint64_t width, uint64_t height, uint64_t inputBytes, bool flat = true, uint32_t maximum = 4095) {
    RawDemand d;
    d.rawWidth = d.width = width;
    d.rawHeight = d.height = height;
    d.colourFilter = true;
    d.flatData = flat;
    d.maximum = maximum;
    d.inputBytes = inputBytes;
    return d;
}

struct DemandCase {
    const char* name;
    RawDemand demand;
    const char* refusal;  // a part of the text, or null when the decode may go on
};
void PrintTo(const DemandCase& c, std::ostream* os) { *os << c.name; }

RawDemand linear(uint64_t width, uint64_t height, uint32_t colours, uint64_t inputBytes) {
    RawDemand d = bayer(width, height, inputBytes, true, 65535);
    d.colourFilter = false;
    d.colours = colours;
    return d;
}

const DemandCase demandCases[] = {
    // A 24-megapixel 14-bit camera file, uncompressed and losslessly compressed.
    {"camera_24mp_flat", bayer(6000, 4000, 42'000'000, true, 16383), nullptr},
    {"camera_24mp_compressed", bayer(6000, 4000, 25'000'000, false), nullptr},
    // A file that does not hold its data gets 560 MiB: just under and just
    // over it, 31.28 and 38 megapixels, with less than a byte for four samples.
    {"just_fits_without_its_data", bayer(6800, 4600, 7'000'000, false), nullptr},
    {"too_large_without_its_data", bayer(7600, 5000, 9'000'000, false), "more than the 560 MiB a decode may use"},
    {"largest_sides", bayer(65535, 65535, 500), "more than the 560 MiB a decode may use"},
    // Camera files that hold their data: 45 megapixels come back, 61 too
    // where a process has more than 2 GiB of addresses.
    {"camera_45mp_compressed", bayer(8288, 5520, 45'000'000, false), nullptr},
    {"camera_61mp_flat", bayer(9600, 6376, 122'000'000, true, 16383),
     sizeof(void*) >= 8 ? nullptr : "MiB a decode may use"},
    {"beyond_any_camera", bayer(30000, 30000, 900'000'000, false), "MiB a decode may use"},
    // The data check: half of the flat samples must be there.
    {"flat_half_there", bayer(1000, 1000, 750'000), nullptr},
    {"flat_mostly_missing", bayer(1000, 1000, 749'999), "too small for the 1000 x 1000 raw data"},
    {"flat_8_bit", bayer(1000, 1000, 500'000, true, 255), nullptr},
    {"flat_8_bit_missing", bayer(1000, 1000, 499'999, true, 255), "at least 500000 bytes"},
    {"compressed_sparse", bayer(2000, 2000, 62'500, false), nullptr},
    {"compressed_from_nothing", bayer(2000, 2000, 490, false), "the picture would be made up"},
    // Without a colour filter every colour counts, and the raw buffer is wider.
    {"linear_rgb", linear(1000, 1000, 3, 3'000'000), nullptr},
    {"linear_rgb_missing", linear(1000, 1000, 3, 2'000'000), "too small"},
    {"linear_large_without_its_data", linear(6000, 6000, 3, 5'000'000), "more than the 560 MiB"},
};

class RawDemandCases : public testing::TestWithParam<DemandCase> {};

TEST_P(RawDemandCases, RefusesWithTheReason) {
    const DemandCase& c = GetParam();
    const std::string refusal = checkRawDemand(c.demand);
    if (!c.refusal) {
        EXPECT_TRUE(refusal.empty()) << refusal;
    } else {
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RawDemandCases, testing::ValuesIn(demandCases),
                         [](const testing::TestParamInfo<DemandCase>& info) { return std::string(info.param.name); });

// The estimate counts what a decode holds at once: input, raw buffer, the
// 16-bit image, LibRaw's output picture and the bitmap rows (padded to 4).
TEST(RawDemand, EstimateAddsTheBuffersOfOneDecode) {
    EXPECT_EQ(rawDecodeBytes(bayer(5, 3, 100)), 100 + 5 * 3 * 2 + 15 * 8 + 15 * 3 + 16 * 3);
    EXPECT_EQ(rawDecodeBytes(linear(5, 3, 3, 100)), 100 + 5 * 3 * 8 + 15 * 8 + 15 * 3 + 16 * 3);
}

}  // namespace
}  // namespace zol::test

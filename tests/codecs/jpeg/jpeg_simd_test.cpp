// The decoder's vector kernels against the scalar code they stand in for,
// on every level this processor has: the IDCT on random, sparse and
// extreme blocks under every quantization table of the fixtures and
// under extreme tables, the colour conversion on every YCbCr triple, the
// triangle filters and the red-blue swap on random rows of many (odd)
// widths, and whole fixtures decoded with each level against the scalar
// decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_simd.h"
#include "front_test_support.h"
#include "jpeg_backend_support.h"
#include "test_support.h"

namespace zol::test {
namespace {

namespace fs = std::filesystem;
using jpeg_simd::Kernels;
using jpeg_simd::Level;

std::vector<const Kernels*> availableKernels() {
    std::vector<const Kernels*> all;
    for (Level level : {Level::sse2, Level::avx2}) {
        // A null pointer means the level cannot be used here. The scalar level is not asked for,
        // so an empty list makes the calling test skip.
        if (const Kernels* k = jpeg_simd::kernelsFor(level)) all.push_back(k);
    }
    return all;
}

// Restores the default choice when a test that forced a level ends.
struct ForcedLevel {
    // The choice is shared by the whole process, so the guard has to outlive the set-up of
    // whatever is meant to use the level.
    explicit ForcedLevel(Level level) { jpeg_simd::forceLevel(level); }
    ~ForcedLevel() { jpeg_simd::resetLevel(); }
};

// ---------------------------------------------------------------- IDCT

using Block = std::array<JCOEF, DCTSIZE2>;
using Table = std::array<int, DCTSIZE2>;

class IdctBench {
public:
    // Gives the scalar IDCT the state it reads: a component, the range-limit table that clamps its
    // output, and the multipliers. dct_table points at the member table_, so compare changes
    // tables by assigning to it, and the bench has to stay where it was built.
    IdctBench() {
        obj_.setFrame(8, 8, {{1, 1}});
        obj_.makeRangeLimit();
        obj_.component(0).dct_table = table_.data();
    }
    // The block through the scalar IDCT and through the kernel, into
    // columns 8..15 of 24-wide rows; also checks the columns around.
    void compare(const Kernels& k, const Block& coefs, const Table& table) {
        // Must come before the scalar call, which finds its multipliers through the component and
        // not through an argument. The islow method takes raw quantiser values, so the table needs
        // no scaling.
        table_ = table;
        // Both buffers start as 0xA5 and whole rows are compared, so a write to columns 0 to 7 or
        // 16 to 23 makes the rows differ.
        SampleRows scalar(8, 24, 0xA5), vector(8, 24, 0xA5);
        // The scalar routine takes a pointer it may write through, so it works on a copy and the
        // kernel reads the caller's block unchanged.
        Block copy = coefs;
        jpeg_idct_islow(&obj_.cinfo, &obj_.component(0), copy.data(), scalar.rows(), 8);
        k.idct_islow(coefs.data(), table_.data(), vector.rows(), 8);
        for (int r = 0; r < 8; ++r) {
            if (scalar.row(r) != vector.row(r)) {
                ADD_FAILURE() << k.name << ": row " << r << " differs; first coefficients " << coefs[0] << ", "
                              << coefs[1] << ", " << coefs[8] << "; multipliers " << table[0] << ", " << table[1];
                // One count per block, however many of its rows differ. The test's loops stop at
                // five, which keeps a broken kernel from flooding the log.
                ++failures;
                return;
            }
        }
    }
    int failures = 0;

private:
    BackendObject obj_;
    Table table_{};
};

// The quantization tables of every fixture.
std::vector<Table> fixtureTables() {
    std::vector<Table> tables;
    for (const auto& entry : fs::directory_iterator(fs::path(ZOL_TEST_DATA_DIR) / "jpeg")) {
        if (entry.path().extension() != ".jpg") continue;
        const std::string bytes = readFile(entry.path());
        // Declared before the decoder, so it is destroyed after it.
        fronttest::MemorySource source(fronttest::Bytes(bytes.begin(), bytes.end()));
        fronttest::Decoder decoder;
        decoder.attach(source);
        // Reading the header runs up to the first scan, by which point the tables defined ahead of
        // it are loaded. A fixture without a readable header adds nothing.
        if (!decoder.cinfo.mem || jpeg_read_header(&decoder.cinfo, 1) != JPEG_HEADER_OK) continue;
        for (const JQUANT_TBL* q : decoder.cinfo.quant_tbl_ptrs) {
            // Slots that the file never defined are null.
            if (!q) continue;
            Table t;
            for (int i = 0; i < DCTSIZE2; ++i) t[i] = q->quantval[i];
            // Fixtures often share tables, and each one kept costs 4000 random blocks and 64 x 13
            // single-value blocks for every kernel, so duplicates are dropped.
            if (std::find(tables.begin(), tables.end(), t) == tables.end()) tables.push_back(t);
        }
    }
    return tables;
}

TEST(JpegSimd, IdctGivesTheScalarSamplesForEveryBlock) {
    const auto kernels = availableKernels();
    if (kernels.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    std::vector<Table> tables = fixtureTables();
    // Keeps the test from passing on the made-up tables alone when the fixtures yield too few.
    ASSERT_GE(tables.size(), 4u);
    Table ones, maxed;
    ones.fill(1);
    // The largest 16-bit step. Times the lowest coefficient it gives -32768 x 65535 = -2147450880,
    // which is just inside 32 bits.
    maxed.fill(65535);
    tables.push_back(ones);
    tables.push_back(maxed);
    std::mt19937 rng(23);
    Table wild;
    for (int& q : wild) q = static_cast<int>(rng() % 65536);
    tables.push_back(wild);

    const JCOEF extremes[] = {0, 1, -1, 2, -2, 1023, -1024, 2047, -2048, 16383, -16384, 32767, -32768};
    auto randomBlock = [&](int kind) {
        Block b{};
        switch (kind) {
            case 0:  // what a photograph gives: small values, mostly low frequencies
                // Two in seven coefficients get a value from -30 to 30 and the rest are 0. The DC
                // value is then overwritten with one from -1023 to 1023.
                for (int i = 0; i < DCTSIZE2; ++i) b[i] = static_cast<JCOEF>(rng() % 7 < 2 ? int(rng() % 61) - 30 : 0);
                b[0] = static_cast<JCOEF>(int(rng() % 2047) - 1023);
                break;
            case 1:  // DC and the first row or column only (the short cuts)
                b[0] = static_cast<JCOEF>(int(rng() % 4095) - 2047);
                // For each i a coin picks the first row or the first column: i = 3 lands at
                // position 3 or at position 24. The scalar column pass has a short cut for columns
                // whose AC terms are all zero, and a kernel must give the same samples whether or
                // not it has one.
                for (int i = 1; i < 8; ++i) b[(rng() & 1) ? i : 8 * i] = static_cast<JCOEF>(int(rng() % 201) - 100);
                break;
            case 2:  // anything 16 bits hold
                for (JCOEF& c : b) c = static_cast<JCOEF>(rng());
                break;
            default:  // extreme values scattered
                for (JCOEF& c : b) c = rng() % 3 == 0 ? extremes[rng() % std::size(extremes)] : 0;
                break;
        }
        return b;
    };
    IdctBench bench;
    for (const Kernels* k : kernels) {
        for (const Table& t : tables) {
            // n % 4 gives 1000 blocks of each kind per table. The failure count belongs to the one
            // bench, so once it reaches five the remaining tables and kernels are passed over too.
            for (int n = 0; n < 4000 && bench.failures < 5; ++n) bench.compare(*k, randomBlock(n % 4), t);
            // Every extreme value alone at every position.
            for (int pos = 0; pos < DCTSIZE2 && bench.failures < 5; ++pos) {
                for (JCOEF v : extremes) {
                    Block b{};
                    b[pos] = v;
                    bench.compare(*k, b, t);
                }
            }
        }
    }
}

// ---------------------------------------------------------------- colour

TEST(JpegSimd, ColourConversionGivesTheScalarSamplesForEveryTriple) {
    const auto kernels = availableKernels();
    if (kernels.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    // One row per Y: all 65536 (Cb, Cr) pairs, converted by the scalar
    // module and by each kernel.
    constexpr JDIMENSION width = 65536;
    BackendObject obj;
    obj.setFrame(width, 1, std::vector<ComponentShape>(3, {1, 1}));
    obj.makeRangeLimit();
    obj.cinfo.jpeg_color_space = JCS_YCbCr;
    obj.cinfo.out_color_space = JCS_RGB;
    {
        // Held only while the converter is set up. The conversions below run after the reset, so
        // the reference is scalar because the converter makes its choice here.
        ForcedLevel scalar(Level::scalar);
        jinit_color_deconverter(&obj.cinfo);
    }
    ASSERT_NE(obj.cinfo.cconvert, nullptr);
    SampleRows y(1, width), cb(1, width), cr(1, width);
    for (JDIMENSION i = 0; i < width; ++i) {
        // The low byte of the column is Cb and the high byte Cr: column 0x1234 has Cb 0x34 and Cr
        // 0x12.
        cb.at(0, i) = static_cast<JSAMPLE>(i & 0xFF);
        cr.at(0, i) = static_cast<JSAMPLE>(i >> 8);
    }
    JSAMPARRAY planes[3] = {y.rows(), cb.rows(), cr.rows()};
    std::vector<uint8_t> expected(3 * width), actual(3 * width + 64);
    // 256 rows of 65536 pairs cover all 16777216 triples. The chroma rows stay as they are and
    // only Y is refilled.
    for (int yv = 0; yv < 256; ++yv) {
        std::fill(y.rows()[0], y.rows()[0] + width, static_cast<JSAMPLE>(yv));
        JSAMPROW out[1] = {expected.data()};
        obj.cinfo.cconvert->color_convert(&obj.cinfo, planes, 0, out, 1);
        for (const Kernels* k : kernels) {
            // Refilled for each kernel, so one that skips pixels cannot pass on the samples the
            // previous kernel left.
            std::fill(actual.begin(), actual.end(), 0xA5);
            k->ycc_rgb_row(y.rows()[0], cb.rows()[0], cr.rows()[0], actual.data(), width);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin())) << k->name << " at Y " << yv;
            ASSERT_TRUE(std::all_of(actual.begin() + 3 * width, actual.end(), [](uint8_t v) { return v == 0xA5; }))
                << k->name << " wrote past the row";
        }
    }
}

// ---------------------------------------------------------------- upsampling

std::vector<uint8_t> randomRow(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> row(n);
    // About a fifth of the samples are forced to 0 or 255, so the limits of the byte range turn up
    // even in short rows.
    for (auto& v : row) v = static_cast<uint8_t>(rng() % 5 == 0 ? (rng() & 1) * 255 : rng());
    return row;
}

TEST(JpegSimd, TriangleFiltersGiveTheScalarSamplesOnRowsOfEveryWidth) {
    const auto kernels = availableKernels();
    if (kernels.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    std::mt19937 rng(7);
    for (const Kernels* k : kernels) {
        SCOPED_TRACE(k->name);
        for (size_t width = 2; width < 300; width += (width < 70 ? 1 : 37)) {
            SCOPED_TRACE(width);
            const auto a = randomRow(rng, width), b = randomRow(rng, width);
            // The middle columns across, alone and with the row below.
            std::vector<uint8_t> want(2 * width + 32, 0xA5), got(2 * width + 32, 0xA5);
            // Only columns 1 to width - 2 are middle ones. The first two and last two output
            // samples stay 0xA5 in want, so the kernel must leave them alone; at width 2 it must
            // write nothing.
            for (size_t i = 1; i + 1 < width; ++i) {
                // Three parts the nearer sample and one part the neighbour, with different
                // rounding on the two sides. A sample of 10 between two of 12 gives (30 + 12 + 1)
                // >> 2 = 10 on the left and (30 + 12 + 2) >> 2 = 11 on the right.
                want[2 * i] = static_cast<uint8_t>((3 * a[i] + a[i - 1] + 1) >> 2);
                want[2 * i + 1] = static_cast<uint8_t>((3 * a[i] + a[i + 1] + 2) >> 2);
            }
            k->h2v1_fancy_middle(a.data(), got.data(), width);
            EXPECT_EQ(want, got) << "h2v1";
            std::fill(want.begin(), want.end(), 0xA5);
            std::fill(got.begin(), got.end(), 0xA5);
            // The vertical step is kept unrounded, up to 1020, and rounded once after the
            // horizontal one. With a all 10 and b all 12 each sum is 42, so the pair is (168 + 8)
            // >> 4 = 11 and (168 + 7) >> 4 = 10.
            auto sum = [&](size_t i) { return 3 * a[i] + b[i]; };
            for (size_t i = 1; i + 1 < width; ++i) {
                want[2 * i] = static_cast<uint8_t>((3 * sum(i) + sum(i - 1) + 8) >> 4);
                want[2 * i + 1] = static_cast<uint8_t>((3 * sum(i) + sum(i + 1) + 7) >> 4);
            }
            k->h2v2_fancy_middle(a.data(), b.data(), got.data(), width);
            EXPECT_EQ(want, got) << "h2v2";
            // The vertical filter takes its rounding as an argument: 10 over 12 gives 43 >> 2 = 10
            // with bias 1 and 44 >> 2 = 11 with bias 2. It has no neighbours across, so it covers
            // every column, the ends included.
            for (int bias : {1, 2}) {
                std::vector<uint8_t> wantV(width + 32, 0xA5), gotV(width + 32, 0xA5);
                for (size_t i = 0; i < width; ++i) wantV[i] = static_cast<uint8_t>((3 * a[i] + b[i] + bias) >> 2);
                k->v2_fancy_row(a.data(), b.data(), gotV.data(), width, bias);
                EXPECT_EQ(wantV, gotV) << "v2, bias " << bias;
            }
        }
    }
}

TEST(JpegSimd, RedBlueSwapGivesTheScalarPixelsInPlaceAndApart) {
    std::mt19937 rng(3);
    // The expected pixels are worked out in the test, so the scalar level is checked here as well
    // and is not just the reference.
    for (Level level : {Level::scalar, Level::sse2, Level::avx2}) {
        ForcedLevel forced(level);
        for (size_t pixels = 0; pixels < 120; pixels += (pixels < 40 ? 1 : 13)) {
            SCOPED_TRACE(pixels);
            const auto in = randomRow(rng, 3 * pixels);
            std::vector<uint8_t> want(3 * pixels + 16, 0xA5);
            for (size_t i = 0; i < pixels; ++i) {
                want[3 * i] = in[3 * i + 2];
                want[3 * i + 1] = in[3 * i + 1];
                want[3 * i + 2] = in[3 * i];
            }
            std::vector<uint8_t> apart(3 * pixels + 16, 0xA5);
            jpeg_simd::swapRedBlue(in.data(), apart.data(), pixels);
            EXPECT_EQ(apart, want) << "into another row";
            std::vector<uint8_t> inPlace = in;
            // Adds the same 0xA5 tail that want has. In place, a kernel that loads bytes beyond
            // the pixels it stores must not pick up ones it has already swapped.
            inPlace.resize(3 * pixels + 16, 0xA5);
            jpeg_simd::swapRedBlue(inPlace.data(), inPlace.data(), pixels);
            EXPECT_EQ(inPlace, want) << "in place";
        }
    }
}

// ---------------------------------------------------------------- whole files

std::vector<uint8_t> decodeFile(const std::string& bytes) {
    fronttest::MemorySource source(fronttest::Bytes(bytes.begin(), bytes.end()));
    fronttest::Decoder decoder;
    decoder.attach(source);
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    std::vector<uint8_t> samples;
    // A file that cannot be started gives an empty result, so a fixture refused by the scalar
    // decode has to be refused on every level.
    if (!cinfo.mem || jpeg_read_header(&cinfo, 1) != JPEG_HEADER_OK || !jpeg_start_decompress(&cinfo)) return samples;
    std::vector<uint8_t> line(size_t{cinfo.output_width} * static_cast<size_t>(cinfo.output_components));
    JSAMPROW rows[1] = {line.data()};
    // jpeg_read_scanlines may return 0 without moving on, so the number of calls is bounded: a
    // picture of 10 rows gets at most 48. A decode that stalls ends with fewer samples instead of
    // hanging the test.
    for (JDIMENSION guard = 0; cinfo.output_scanline < cinfo.output_height && guard < 4 * cinfo.output_height + 8;
         ++guard) {
        if (jpeg_read_scanlines(&cinfo, rows, 1) == 1) samples.insert(samples.end(), line.begin(), line.end());
    }
    jpeg_finish_decompress(&cinfo);
    return samples;
}

TEST(JpegSimd, EveryFixtureDecodesAlikeOnEveryLevel) {
    const auto kernels = availableKernels();
    if (kernels.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(ZOL_TEST_DATA_DIR) / "jpeg")) {
        if (entry.path().extension() != ".jpg") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = readFile(entry.path());
        std::vector<uint8_t> scalar;
        {
            ForcedLevel level(Level::scalar);
            scalar = decodeFile(bytes);
        }
        for (const Kernels* k : kernels) {
            // Covers the whole decode, from the set-up of the modules to the last row.
            ForcedLevel level(k->level);
            // Compared inside EXPECT_TRUE so that a mismatch prints the kernel's name and not
            // every sample.
            EXPECT_TRUE(decodeFile(bytes) == scalar) << k->name;
        }
        ++files;
    }
    // Guards against a pass on an empty or badly reduced fixture directory.
    EXPECT_GT(files, 50);
}

}  // namespace
}  // namespace zol::test

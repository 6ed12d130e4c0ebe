// The integer IDCT and the multiplier tables it works from: exact outputs
// for blocks decoded by the reference decoder, the rounding of flat
// blocks, agreement with the real-valued transform, and the tables'
// set-up from latched (or not yet latched) quantization tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "codecs/jpeg/jpeg_simd.h"
#include "jpeg_backend_support.h"

namespace zol::test {
namespace {

using Block = std::array<int, DCTSIZE2>;  // natural order
using Samples = std::array<int, DCTSIZE2>;  // row-major

Block sparse(std::initializer_list<std::pair<int, int>> entries) {
    Block b{};
    for (auto [index, value] : entries) b[index] = value;
    return b;
}

Block dense(std::initializer_list<int> values) {
    Block b{};
    std::copy(values.begin(), values.end(), b.begin());
    return b;
}

Block uniform(int q) {
    Block b;
    b.fill(q);
    return b;
}

// The luminance table of quality 75, natural order.
Block luma75() {
    return dense({8,  6,  5,  8,  12, 20, 26, 31, 6,  6,  7,  10, 13, 29, 30, 28, 7,  7,  8,  12, 20, 29,
                  35, 28, 7,  9,  11, 15, 26, 44, 40, 31, 9,  11, 19, 28, 34, 55, 52, 39, 12, 18, 28, 32,
                  41, 52, 57, 46, 25, 32, 39, 44, 52, 61, 60, 51, 36, 46, 48, 49, 56, 50, 52, 50});
}

// One 8x8 grey component with the IDCT set up as the master does it.
class IdctHarness {
public:
    explicit IdctHarness(int components = 1) {
        obj_.setFrame(8, 8, std::vector<ComponentShape>(components, {1, 1}));
        obj_.makeRangeLimit();
        jinit_inverse_dct(&obj_.cinfo);
    }
    jpeg_decompress_struct& cinfo() { return obj_.cinfo; }
    jpeg_component_info& component(int ci) { return obj_.component(ci); }

    void latch(int ci, const Block& quant) {
        for (int i = 0; i < DCTSIZE2; ++i) tables_[ci].quantval[i] = static_cast<UINT16>(quant[i]);
        component(ci).quant_table = &tables_[ci];
    }
    void startPass() { cinfo().idct->start_pass(&cinfo()); }

    // The IDCT of coefs into columns 8..15 of a 24-wide buffer filled with
    // a sentinel; the samples around the block must keep it.
    Samples run(const Block& coefs, int ci = 0) {
        JBLOCK block;
        for (int i = 0; i < DCTSIZE2; ++i) block[i] = static_cast<JCOEF>(coefs[i]);
        SampleRows out(8, 24, sentinel);
        cinfo().idct->inverse_DCT[ci](&cinfo(), &component(ci), block, out.rows(), 8);
        Samples s{};
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 24; ++c) {
                if (c >= 8 && c < 16) {
                    s[r * 8 + c - 8] = out.at(r, c);
                } else {
                    EXPECT_EQ(out.at(r, c), sentinel) << "outside the block at row " << r << " column " << c;
                }
            }
        }
        return s;
    }

    static constexpr JSAMPLE sentinel = 0xA5;

private:
    BackendObject obj_;
    JQUANT_TBL tables_[MAX_COMPONENTS] = {};
};

Samples flat(int value) {
    Samples s;
    s.fill(value);
    return s;
}

// ---------------------------------------------------------------- exact outputs

struct ReferenceCase {
    const char* name;
    Block coefs;
    Block quant;
    Samples expected;
    friend void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }
};

// Outputs of the reference decoder's integer IDCT for one-block files of
// these coefficients (scripts/make-jpeg-idct-vectors.py).
const ReferenceCase referenceCases[] = {
    {"one horizontal harmonic", sparse({{1, 50}}), uniform(1),
     {
      137, 135, 133, 130, 126, 123, 121, 119,
      137, 135, 133, 130, 126, 123, 121, 119,
      137, 135, 133, 130, 126, 123, 121, 119,
      137, 135, 133, 130, 126, 123, 121, 119,
      137, 135, 133, 130, 126, 123, 121, 119,
      137, 135, 133, 130, 126, 123, 121, 119,
      137, 135, 133, 130, 126, 123, 121, 119,
      137, 135, 133, 130, 126, 123, 121, 119,
     }},
    {"one vertical harmonic, two-way term", sparse({{0, 3}, {8, -40}, {9, 12}}), uniform(2),
     {
      121, 120, 118, 116, 114, 112, 110, 109,
      122, 121, 120, 118, 116, 114, 113, 112,
      124, 124, 123, 122, 120, 119, 118, 118,
      127, 127, 127, 126, 126, 125, 125, 125,
      130, 131, 131, 131, 132, 132, 132, 133,
      133, 134, 135, 136, 137, 138, 139, 140,
      136, 136, 138, 140, 141, 143, 145, 145,
      137, 138, 139, 141, 144, 146, 148, 148,
     }},
    {"first row only (every column short-cut)", sparse({{0, 10}, {1, -7}, {3, 5}, {5, -3}, {7, 2}}), luma75(),
     {
      133, 135, 134, 113, 163, 142, 141, 143,
      133, 135, 134, 113, 163, 142, 141, 143,
      133, 135, 134, 113, 163, 142, 141, 143,
      133, 135, 134, 113, 163, 142, 141, 143,
      133, 135, 134, 113, 163, 142, 141, 143,
      133, 135, 134, 113, 163, 142, 141, 143,
      133, 135, 134, 113, 163, 142, 141, 143,
      133, 135, 134, 113, 163, 142, 141, 143,
     }},
    {"first column only (every row short-cut)", sparse({{0, -5}, {8, 9}, {24, -6}, {40, 4}, {56, -2}}), luma75(),
     {
      128, 128, 128, 128, 128, 128, 128, 128,
      131, 131, 131, 131, 131, 131, 131, 131,
      127, 127, 127, 127, 127, 127, 127, 127,
      149, 149, 149, 149, 149, 149, 149, 149,
       97,  97,  97,  97,  97,  97,  97,  97,
      119, 119, 119, 119, 119, 119, 119, 119,
      115, 115, 115, 115, 115, 115, 115, 115,
      118, 118, 118, 118, 118, 118, 118, 118,
     }},
    {"dense mid-range", dense({
        8, 3, -8, 5, -2, -2, -2, 3,
        -5, 4, 6, 4, -1, 1, -1, -2,
        -5, -2, -1, 1, 3, -2, 1, 1,
        -2, 3, -1, 1, -3, 1, -2, 1,
        -4, 4, -1, 1, 1, 0, -2, 1,
        0, 2, 1, 2, 1, -1, 0, 1,
        2, 2, 1, -2, -1, -2, -1, 0,
        -1, -2, 2, -2, -2, -1, 0, 1,
    }), luma75(),
     {
      140, 200,  91,  66, 186,  66, 151,  66,
      156,  44, 107, 185, 120, 195, 132,  97,
       94, 220, 184,  59, 114, 138, 129, 223,
      226, 122,  79, 182, 219, 129, 121,  46,
       58, 154, 162, 102, 104,  93, 250,  94,
      133, 218, 189, 162, 180, 133, 154,  84,
      131,  59, 158,  57, 187, 156, 146, 148,
      112, 134, 152, 129, 236,  98,  82, 158,
     }},
    {"saturates at both ends", sparse({{0, 20}, {1, 120}, {2, 60}, {8, -120}}), uniform(4),
     {
      177, 142,  86,  32,   0,   0,   0,  11,
      190, 154,  98,  45,  12,   4,  13,  23,
      213, 178, 122,  68,  35,  27,  37,  47,
      244, 208, 152,  99,  66,  58,  67,  77,
      255, 241, 185, 132,  99,  91, 100, 111,
      255, 255, 216, 163, 129, 122, 131, 141,
      255, 255, 239, 186, 153, 145, 154, 165,
      255, 255, 252, 199, 165, 158, 167, 177,
     }},
    {"beyond the clamp range wraps", sparse({{0, 600}, {1, 300}}), uniform(8),
     {
      120,  57,   0,   0,   0, 255, 255, 255,
      120,  57,   0,   0,   0, 255, 255, 255,
      120,  57,   0,   0,   0, 255, 255, 255,
      120,  57,   0,   0,   0, 255, 255, 255,
      120,  57,   0,   0,   0, 255, 255, 255,
      120,  57,   0,   0,   0, 255, 255, 255,
      120,  57,   0,   0,   0, 255, 255, 255,
      120,  57,   0,   0,   0, 255, 255, 255,
     }},
    {"16-bit quantizers", sparse({{0, -2}, {1, 3}, {9, -2}, {18, 1}, {63, 1}}), uniform(300),
     {
      132,  81,  45,   0,   1,   8,  78, 102,
      105, 116,  26,  74,   0,  58,  12,  54,
      113,  70, 158,  33, 126,   0,  14,   0,
      102, 175,  90, 215,  20,  69,   0,   0,
      188, 142, 245,  82, 152,   0,   0,   0,
      252, 255, 147, 188,   0,   0,   0,   0,
      255, 255, 234,  41,  12,   0,   0,   0,
      255, 255, 184,  63,   0,   0,   0,   0,
     }},
};

class IdctReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(IdctReference, GivesTheReferenceSamples) {
    const ReferenceCase& c = GetParam();
    IdctHarness idct;
    idct.latch(0, c.quant);
    idct.startPass();
    EXPECT_EQ(idct.run(c.coefs), c.expected);
}

INSTANTIATE_TEST_SUITE_P(JpegIdct, IdctReference, testing::ValuesIn(referenceCases));

// ---------------------------------------------------------------- flat blocks

struct FlatCase {
    int dc, q, sample;
};

// A block with only a DC term is flat at (dc*q + 4) >> 3 (rounding down
// for negatives) plus 128, clamped to 0..255 within -512..511 of the
// centre; beyond that the range-limit mask wraps around.
const FlatCase flatCases[] = {
    {0, 1, 128},      {3, 1, 128},    {4, 1, 129},     {-4, 1, 128},    {-5, 1, 127},   {-12, 1, 127},
    {-13, 1, 126},    {50, 16, 228},  {-63, 16, 2},    {127, 8, 255},   {-128, 8, 0},   {300, 8, 255},
    {-300, 8, 0},     {1023, 8, 127}, {600, 8, 0},     {2000, 16, 32},  {-600, 8, 255},
};

TEST(JpegIdct, DcOnlyBlocksAreFlatWithItsRounding) {
    for (const FlatCase& c : flatCases) {
        IdctHarness idct;
        idct.latch(0, uniform(c.q));
        idct.startPass();
        EXPECT_EQ(idct.run(sparse({{0, c.dc}})), flat(c.sample)) << "dc " << c.dc << " q " << c.q;
    }
}

// ---------------------------------------------------------------- accuracy

// The real-valued inverse DCT of a dequantized block, rounded and clamped.
Samples realValued(const Block& coefs, const Block& quant) {
    const double pi = std::acos(-1.0);
    Samples s{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v) {
                for (int u = 0; u < 8; ++u) {
                    const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
                    const double cv = v == 0 ? std::sqrt(0.5) : 1.0;
                    sum += cu * cv * coefs[v * 8 + u] * quant[v * 8 + u] * std::cos((2 * x + 1) * u * pi / 16) *
                           std::cos((2 * y + 1) * v * pi / 16);
                }
            }
            s[y * 8 + x] = std::clamp(static_cast<int>(std::lround(sum / 4)) + 128, 0, 255);
        }
    }
    return s;
}

TEST(JpegIdct, AgreesWithTheRealValuedTransformWithinOne) {
    uint32_t state = 12345;
    auto next = [&state](int limit) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % (2 * limit + 1)) - limit;
    };
    for (int n = 0; n < 200; ++n) {
        Block coefs{};
        // Magnitudes falling off with frequency, some blocks sparse.
        for (int i = 0; i < DCTSIZE2; ++i) {
            const int limit = 40 / (1 + i / 8 + i % 8);
            coefs[i] = (n % 3 == 0 && i > 10) ? 0 : next(limit > 0 ? limit : 1);
        }
        const Block quant = n % 2 ? luma75() : uniform(3);
        IdctHarness idct;
        idct.latch(0, quant);
        idct.startPass();
        const Samples got = idct.run(coefs);
        const Samples want = realValued(coefs, quant);
        for (int i = 0; i < DCTSIZE2; ++i) {
            ASSERT_LE(std::abs(got[i] - want[i]), 1) << "block " << n << " sample " << i;
        }
    }
}

// ---------------------------------------------------------------- multiplier tables

TEST(JpegIdctManager, NeverLatchedTableMeansZeroMultipliers) {
    IdctHarness idct;
    idct.startPass();
    EXPECT_EQ(idct.run(sparse({{0, 40}, {1, -30}, {9, 7}})), flat(128));
}

TEST(JpegIdctManager, TableLatchedLaterIsTakenUpByTheNextPass) {
    IdctHarness idct(2);
    idct.startPass();
    EXPECT_EQ(idct.run(sparse({{0, 40}}), 0), flat(128));
    idct.latch(0, uniform(2));
    idct.latch(1, uniform(4));
    idct.startPass();
    EXPECT_EQ(idct.run(sparse({{0, 40}}), 0), flat(138));  // (80 + 4) >> 3 = 10
    EXPECT_EQ(idct.run(sparse({{0, 40}}), 1), flat(148));  // (160 + 4) >> 3 = 20
}

TEST(JpegIdctManager, EveryMethodRequestGetsTheIntegerIdct) {
    // The scalar code; the vector kernels, when the processor has them,
    // stand in for the same function (jpeg_simd_test.cpp).
    jpeg_simd::forceLevel(jpeg_simd::Level::scalar);
    for (J_DCT_METHOD method : {JDCT_ISLOW, JDCT_IFAST, JDCT_FLOAT}) {
        IdctHarness idct;
        idct.cinfo().dct_method = method;
        idct.latch(0, uniform(1));
        idct.startPass();
        EXPECT_EQ(idct.cinfo().idct->inverse_DCT[0], &jpeg_idct_islow) << "method " << method;
    }
    jpeg_simd::resetLevel();
}

TEST(JpegIdctManager, ScaledBlocksAreNotWritten) {
    IdctHarness idct;
    idct.component(0).DCT_scaled_size = 4;
    idct.latch(0, uniform(1));
    idct.startPass();
    EXPECT_EQ(idct.run(sparse({{0, 40}})), flat(IdctHarness::sentinel));
}

TEST(JpegIdctManager, NoModuleWithoutAUsableFrame) {
    for (int count : {0, MAX_COMPONENTS + 1}) {
        BackendObject obj;
        obj.setFrame(8, 8, {{1, 1}});
        obj.cinfo.num_components = count;
        jinit_inverse_dct(&obj.cinfo);
        EXPECT_EQ(obj.cinfo.idct, nullptr) << count << " components";
    }
}

}  // namespace
}  // namespace zol::test

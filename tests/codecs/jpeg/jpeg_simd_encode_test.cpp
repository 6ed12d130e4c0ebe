// The encoder's vector kernels against the scalar code they stand in for,
// on every level this processor has: the compressor's own colour
// converter, downsampler and forward DCT, set up once with the scalar code
// and once with each level, on random, extreme and flat samples, rows of
// many widths and quantisation tables from the finest to the coarsest;
// and whole pictures compressed with each level against the scalar bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "codecs/jpeg/jpeg_compress_private.h"
#include "codecs/jpeg/jpeg_simd.h"
#include "compressor_test_support.h"

namespace zol::test {
namespace {

using compresstest::EncodeOptions;
using compresstest::MemoryDestination;
using jpeg_simd::Kernels;
using jpeg_simd::Level;

// The scalar level is left out because it is the reference. A level whose kernelsFor gives null is
// passed over, so the list may be empty; each test then skips itself, since it would have nothing
// to compare.
std::vector<Level> availableLevels() {
    std::vector<Level> all;
    for (Level level : {Level::sse2, Level::avx2}) {
        if (jpeg_simd::kernelsFor(level)) all.push_back(level);
    }
    return all;
}

// Forces a level for the length of a scope. The forced level is shared state behind free
// functions, and the destructor goes back to the default rather than to an earlier forced level,
// so guards here follow one another and do not nest.
struct ForcedLevel {
    explicit ForcedLevel(Level level) { jpeg_simd::forceLevel(level); }
    ~ForcedLevel() { jpeg_simd::resetLevel(); }
};

// A compressor started on an RGB picture with the modules of one level
// (they take their kernels when they are set up), for calling its colour
// converter, downsampler and forward DCT directly.
struct StartedCompressor {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    MemoryDestination dest{4096};

    StartedCompressor(Level level, JDIMENSION width, int quality, int lumaH, int lumaV) {
        // Held until the constructor returns, so it covers jpeg_start_compress, where the modules
        // are set up. The kernels chosen there stay with the compressor after the level is reset,
        // which lets a scalar and a vector compressor live side by side in one test.
        ForcedLevel forced(level);
        cinfo.err = jpeg_std_error(&err);
        jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
        dest.attach(cinfo);
        // The image fields come before jpeg_set_defaults, which reads in_color_space to choose the
        // file's colour space. The height only has to be valid: no scanline is written, as the
        // tests call the modules themselves.
        cinfo.image_width = width;
        cinfo.image_height = 16;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        // The last argument leaves baseline limiting off, so quantiser steps above 255 stay. At
        // quality 1 the tables scale by 5000 percent, which turns a step of 16 into 800.
        jpeg_set_quality(&cinfo, quality, 0);
        // Set after jpeg_set_defaults, which would overwrite them. Only component 0 changes and
        // the chroma components keep 1x1, so 2 and 2 halve the chroma both ways, 2 and 1 halve it
        // across, and 1 and 1 leave it at full size.
        cinfo.comp_info[0].h_samp_factor = lumaH;
        cinfo.comp_info[0].v_samp_factor = lumaV;
        jpeg_start_compress(&cinfo, 1);
    }
    ~StartedCompressor() { jpeg_destroy_compress(&cinfo); }
    // A copy would still point at the first object's error manager, and both destructors would
    // release the same library memory.
    StartedCompressor(const StartedCompressor&) = delete;
    StartedCompressor& operator=(const StartedCompressor&) = delete;
    // Starting the compressor successfully leaves it in CSTATE_SCANNING, so a failed set-up shows
    // here before a test calls through the module pointers.
    bool ok() const { return cinfo.global_state == CSTATE_SCANNING && cinfo.cconvert && cinfo.fdct; }
};

// Rows of bytes with room to spare on the right (the downsampler pads
// there) and the row pointers the modules take.
struct Rows {
    std::vector<std::vector<JSAMPLE>> data;
    std::vector<JSAMPROW> ptrs;
    // The pointers go to the heap buffers of data, so a plain copy of Rows points at the rows of
    // its source. Each row ends in at least 64 bytes of 0x5A; the tests compare whole vectors, so
    // a stray write there counts as a difference too.
    Rows(int count, size_t width) : data(static_cast<size_t>(count), std::vector<JSAMPLE>(width + 64, 0x5A)) {
        for (auto& row : data) ptrs.push_back(row.data());
    }
};

// The order matters: the forward DCT test casts its rounds 0 to 4 to these values, so a new kind
// needs that bound changed as well.
enum class Content { random, extremes, black, white, checker };

JSAMPLE sampleOf(Content content, std::mt19937& rng, size_t i, int row) {
    switch (content) {
        case Content::random: return static_cast<JSAMPLE>(rng());
        case Content::extremes: return (rng() & 1) ? 255 : 0;
        case Content::black: return 0;
        case Content::white: return 255;
        // For interleaved RGB, i / 3 is the pixel. In row 0 samples 0 to 2 are 0 and samples 3 to
        // 5 are 255, and row 1 has them the other way round.
        case Content::checker: return ((i / 3 + static_cast<size_t>(row)) & 1) ? 255 : 0;
    }
    return 0;
}

TEST(JpegSimdEncode, ColourConversionGivesTheScalarPlanesForEveryTriple) {
    const auto levels = availableLevels();
    if (levels.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    // Rows of 16 x 256 pixels and a few: each row one blue value and 16
    // green values with every red value; 16 rows take every red and green
    // pair.
    const JDIMENSION width = 16 * 256 + 17;
    StartedCompressor scalar(Level::scalar, width, 75, 1, 1);
    ASSERT_TRUE(scalar.ok());
    std::mt19937 rng(11);
    std::vector<int> blues = {0, 1, 127, 128, 254, 255};
    // With the six fixed values this makes 16 blues. The seed is fixed, so a failing triple comes
    // back on the next run.
    for (int i = 0; i < 10; ++i) blues.push_back(static_cast<int>(rng() & 255));
    for (Level level : levels) {
        StartedCompressor vector(level, width, 75, 1, 1);
        ASSERT_TRUE(vector.ok());
        // The quotient picks the blue and the remainder the band of 16 greens. Triple 35 takes
        // blues[2], which is 127, and greens 48 to 63. The 17 pixels past 4096 start the pattern
        // again and leave a remainder after whole vectors of 16 or 32 pixels.
        for (int triple = 0; triple < static_cast<int>(blues.size()) * 16; ++triple) {
            const int blue = blues[static_cast<size_t>(triple / 16)];
            const JDIMENSION greenBase = 16 * static_cast<JDIMENSION>(triple % 16);
            Rows in(1, 3 * size_t{width});
            for (JDIMENSION p = 0; p < width; ++p) {
                in.data[0][3 * p] = static_cast<JSAMPLE>(p & 255);
                in.data[0][3 * p + 1] = static_cast<JSAMPLE>(greenBase + ((p >> 8) & 15));
                in.data[0][3 * p + 2] = static_cast<JSAMPLE>(blue);
            }
            Rows a0(1, width), a1(1, width), a2(1, width), b0(1, width), b1(1, width), b2(1, width);
            JSAMPARRAY aPlanes[3] = {a0.ptrs.data(), a1.ptrs.data(), a2.ptrs.data()};
            JSAMPARRAY bPlanes[3] = {b0.ptrs.data(), b1.ptrs.data(), b2.ptrs.data()};
            scalar.cinfo.cconvert->color_convert(&scalar.cinfo, in.ptrs.data(), aPlanes, 0, 1);
            vector.cinfo.cconvert->color_convert(&vector.cinfo, in.ptrs.data(), bPlanes, 0, 1);
            EXPECT_EQ(a0.data, b0.data) << "Y, blue " << blue << ", level " << static_cast<int>(level);
            EXPECT_EQ(a1.data, b1.data) << "Cb, blue " << blue << ", level " << static_cast<int>(level);
            EXPECT_EQ(a2.data, b2.data) << "Cr, blue " << blue << ", level " << static_cast<int>(level);
        }
        // Short rows: every width below two vectors and a few past.
        for (JDIMENSION w = 1; w < 70; ++w) {
            // The image width is fixed when a compressor starts, so each width needs its own pair.
            StartedCompressor s(Level::scalar, w, 75, 1, 1), v(level, w, 75, 1, 1);
            ASSERT_TRUE(s.ok() && v.ok());
            Rows in(1, 3 * size_t{w});
            for (auto& b : in.data[0]) b = static_cast<JSAMPLE>(rng());
            Rows a0(1, w), a1(1, w), a2(1, w), b0(1, w), b1(1, w), b2(1, w);
            JSAMPARRAY aPlanes[3] = {a0.ptrs.data(), a1.ptrs.data(), a2.ptrs.data()};
            JSAMPARRAY bPlanes[3] = {b0.ptrs.data(), b1.ptrs.data(), b2.ptrs.data()};
            s.cinfo.cconvert->color_convert(&s.cinfo, in.ptrs.data(), aPlanes, 0, 1);
            v.cinfo.cconvert->color_convert(&v.cinfo, in.ptrs.data(), bPlanes, 0, 1);
            EXPECT_TRUE(a0.data == b0.data && a1.data == b1.data && a2.data == b2.data) << "width " << w;
        }
    }
}

TEST(JpegSimdEncode, DownsamplingGivesTheScalarSamplesOnRowsOfEveryWidth) {
    const auto levels = availableLevels();
    if (levels.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    std::mt19937 rng(5);
    for (Level level : levels) {
        for (int lumaV : {1, 2}) {  // 2x1 and 2x2
            // Each width up to 40, then steps of 7 up to 138, so that every remainder after a
            // short vector occurs without running all the long rows.
            for (JDIMENSION w = 1; w < 140; w += (w < 40 ? 1 : 7)) {
                for (Content content : {Content::random, Content::extremes, Content::white}) {
                    StartedCompressor s(Level::scalar, w, 75, 2, lumaV), v(level, w, 75, 2, lumaV);
                    ASSERT_TRUE(s.ok() && v.ok());
                    const int maxV = s.cinfo.max_v_samp_factor;
                    // Room for the edge padding. With w = 17 and luma factor 2, luma has 3 blocks,
                    // giving 24 + 32 = 56 samples before the spare 64. Chroma has 2 blocks, whose
                    // 16 output columns need 32 input samples, so the padded input still fits.
                    const size_t padded = size_t{s.cinfo.comp_info[0].width_in_blocks} * DCTSIZE + 32;
                    Rows inA[3] = {Rows(maxV, padded), Rows(maxV, padded), Rows(maxV, padded)};
                    for (auto& rows : inA) {
                        for (int r = 0; r < maxV; ++r) {
                            for (JDIMENSION i = 0; i < w; ++i) rows.data[r][i] = sampleOf(content, rng, i, r);
                        }
                    }
                    // The second compressor gets the same samples in buffers of its own, because
                    // the downsampler pads its input rows in place. The copied pointers still lead
                    // to inA, so the loop below turns them to inB's rows; without it the vector
                    // code would read rows the scalar code had already padded.
                    Rows inB[3] = {inA[0], inA[1], inA[2]};
                    for (auto& rows : inB) {
                        for (size_t r = 0; r < rows.data.size(); ++r) rows.ptrs[r] = rows.data[r].data();
                    }
                    Rows outA[3] = {Rows(maxV, padded), Rows(maxV, padded), Rows(maxV, padded)};
                    Rows outB[3] = {Rows(maxV, padded), Rows(maxV, padded), Rows(maxV, padded)};
                    JSAMPARRAY ia[3], ib[3], oa[3], ob[3];
                    for (int c = 0; c < 3; ++c) {
                        ia[c] = inA[c].ptrs.data();
                        ib[c] = inB[c].ptrs.data();
                        oa[c] = outA[c].ptrs.data();
                        ob[c] = outB[c].ptrs.data();
                    }
                    s.cinfo.downsample->downsample(&s.cinfo, ia, 0, oa, 0);
                    v.cinfo.downsample->downsample(&v.cinfo, ib, 0, ob, 0);
                    for (int c = 0; c < 3; ++c) {
                        // Whole buffers are compared. Chroma fills fewer rows than luma when lumaV
                        // is 2, and the rows left alone hold 0x5A on both sides, so they agree
                        // unless a kernel writes where the scalar code does not.
                        EXPECT_EQ(outA[c].data, outB[c].data)
                            << "component " << c << ", width " << w << ", v " << lumaV;
                    }
                }
            }
        }
    }
}

TEST(JpegSimdEncode, ForwardDctGivesTheScalarCoefficientsForEveryBlock) {
    const auto levels = availableLevels();
    if (levels.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    constexpr JDIMENSION blocks = 8;
    std::mt19937 rng(3);
    for (Level level : levels) {
        // Quality 100 divides by 1, quality 1 without baseline by 5000
        // and more.
        for (int quality : {100, 97, 75, 50, 10, 1}) {
            StartedCompressor s(Level::scalar, blocks * DCTSIZE, quality, 1, 1),
                v(level, blocks * DCTSIZE, quality, 1, 1);
            ASSERT_TRUE(s.ok() && v.ok());
            for (int round = 0; round < 200; ++round) {
                // Rounds 0 to 4 run through each kind of content once, and the other 195 are
                // random.
                const Content content = round < 5 ? static_cast<Content>(round) : Content::random;
                Rows in(DCTSIZE, blocks * DCTSIZE);
                for (int r = 0; r < DCTSIZE; ++r) {
                    for (JDIMENSION i = 0; i < blocks * DCTSIZE; ++i) {
                        // These rows hold one component, not RGB triples, so 3 * i makes
                        // sampleOf's i / 3 the column and the checker changes at every sample.
                        JSAMPLE value = sampleOf(content, rng, 3 * i, r);
                        // Some blocks as random between two extremes.
                        if (content == Content::random && round % 3 == 0) value = (rng() & 1) ? 255 : 0;
                        in.data[r][i] = value;
                    }
                }
                // The same samples go through all three components, because the component decides
                // the quantisation table: by default luma has one and both chroma components share
                // another.
                for (int ci = 0; ci < 3; ++ci) {
                    std::vector<JBLOCK> a(blocks), b(blocks);
                    s.cinfo.fdct->forward_DCT(&s.cinfo, &s.cinfo.comp_info[ci], in.ptrs.data(), a.data(), 0, 0,
                                              blocks);
                    v.cinfo.fdct->forward_DCT(&v.cinfo, &v.cinfo.comp_info[ci], in.ptrs.data(), b.data(), 0, 0,
                                              blocks);
                    for (JDIMENSION bi = 0; bi < blocks; ++bi) {
                        // An assertion, not an expectation: the first wrong block ends the test
                        // instead of reporting hundreds of blocks with the same cause.
                        ASSERT_TRUE(std::equal(a[bi], a[bi] + DCTSIZE2, b[bi]))
                            << "quality " << quality << ", round " << round << ", block " << bi;
                    }
                }
            }
        }
    }
}

TEST(JpegSimdEncode, WholePicturesCompressAlikeOnEveryLevel) {
    const auto levels = availableLevels();
    if (levels.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    std::mt19937 rng(9);
    struct Case {
        JDIMENSION width, height;
        int quality, lumaH, lumaV;
        Content content;
    };
    // Most of the sizes do not fill their last MCUs, so edge padding is covered as well. At 2x2 an
    // MCU is 16x16, and 97x61 takes 7 by 4 of them, which is 112x64.
    const Case cases[] = {
        {97, 61, 100, 2, 2, Content::random},   {64, 32, 100, 1, 1, Content::extremes},
        {131, 17, 75, 2, 1, Content::random},   {33, 40, 1, 2, 2, Content::checker},
        {250, 9, 90, 1, 1, Content::white},
    };
    for (const Case& c : cases) {
        compresstest::Picture picture;
        picture.width = c.width;
        picture.height = c.height;
        picture.components = 3;
        for (JDIMENSION y = 0; y < c.height; ++y) {
            for (size_t i = 0; i < size_t{c.width} * 3; ++i) {
                picture.samples.push_back(sampleOf(c.content, rng, i, static_cast<int>(y)));
            }
        }
        EncodeOptions options;
        options.quality = c.quality;
        options.forceBaseline = false;
        options.lumaH = c.lumaH;
        options.lumaV = c.lumaV;
        std::vector<JOCTET> reference;
        {
            // The inner block ends this guard before the loop forces other levels.
            ForcedLevel forced(Level::scalar);
            reference = compresstest::encodePicture(picture, options);
        }
        // Without this, two encodings that both failed and came back empty would compare equal.
        ASSERT_FALSE(reference.empty());
        for (Level level : levels) {
            ForcedLevel forced(level);
            EXPECT_EQ(compresstest::encodePicture(picture, options), reference)
                << c.width << "x" << c.height << " quality " << c.quality << " level " << static_cast<int>(level);
        }
    }
}

}  // namespace
}  // namespace zol::test

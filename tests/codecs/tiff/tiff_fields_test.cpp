// Fields, geometry and directory selection over fixtures whose layout the
// fixture script chose, and the defaults of fields a file leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

struct Geometry {
    const char* file;
    uint16_t bits, spp, compression, photometric, planar;
    uint32_t rowsPerStrip;  // 0 for tiled files
    uint32_t strips;
    tmsize_t scanline, stripSize;
};

TEST(TiffFields, GeometryOfStrippedFixtures) {
    const Geometry cases[] = {
        {"rgb8-lzw-rows4.tif", 8, 3, COMPRESSION_LZW, PHOTOMETRIC_RGB, 1, 4, 8, 111, 444},
        {"rgb8-separate-none.tif", 8, 3, COMPRESSION_NONE, PHOTOMETRIC_RGB, 2, 8, 12, 37, 296},
        {"rgb16-none-be.tif", 16, 3, COMPRESSION_NONE, PHOTOMETRIC_RGB, 1, 7, 5, 222, 1554},
        {"grey4-lzw.tif", 4, 1, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 1, 4, 8, 19, 76},
        {"bilevel-packbits-lsb2msb.tif", 1, 1, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 1, 7, 5, 5, 35},
        {"palette2-none.tif", 2, 1, COMPRESSION_NONE, PHOTOMETRIC_PALETTE, 1, 29, 1, 10, 290},
        {"cmyk8-lzw.tif", 8, 4, COMPRESSION_LZW, PHOTOMETRIC_SEPARATED, 1, 5, 6, 148, 740},
        // 2 × 2 YCbCr: 19 blocks of 6 bytes cover two rows.
        {"ycbcr22-none.tif", 8, 3, COMPRESSION_NONE, PHOTOMETRIC_YCBCR, 1, 29, 1, 57, 1710},
        // One uncompressed strip of 80 × 60 RGB is cut into strips of 34 rows.
        {"rgb8-onestrip.tif", 8, 3, COMPRESSION_NONE, PHOTOMETRIC_RGB, 1, 34, 2, 240, 8160},
        {"rgb8-deflate32946.tif", 8, 3, COMPRESSION_DEFLATE, PHOTOMETRIC_RGB, 1, 0, 1, 111, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MemTiff tif(fixture(c.file));
        ASSERT_TRUE(tif);
        uint16_t bits = 0, spp = 0, compression = 0, photometric = 99, planar = 0;
        uint32_t rps = 0;
        EXPECT_TRUE(TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits));
        EXPECT_TRUE(TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp));
        EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression));
        EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric));
        EXPECT_TRUE(TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar));
        EXPECT_TRUE(TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rps));
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(spp, c.spp);
        EXPECT_EQ(compression, c.compression);
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_EQ(planar, c.planar);
        EXPECT_FALSE(TIFFIsTiled(tif.get()));
        EXPECT_EQ(TIFFScanlineSize(tif.get()), c.scanline);
        if (c.rowsPerStrip == 0) continue;
        EXPECT_EQ(rps, c.rowsPerStrip);
        EXPECT_EQ(TIFFNumberOfStrips(tif.get()), c.strips);
        EXPECT_EQ(TIFFStripSize(tif.get()), c.stripSize);
        EXPECT_EQ(TIFFComputeStrip(tif.get(), 28, 0), 28 / c.rowsPerStrip);
        uint32_t *offsets = nullptr, *counts = nullptr;
        ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_STRIPOFFSETS, &offsets));
        ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_STRIPBYTECOUNTS, &counts));
        const uint32_t perPlane = c.planar == PLANARCONFIG_SEPARATE ? c.strips / c.spp : c.strips;
        uint32_t height = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
        for (uint32_t s = 0; s < c.strips; ++s) {
            EXPECT_LT(offsets[s] + uint64_t(counts[s]), fixture(c.file).size() + 1);
            const uint32_t rows = std::min(c.rowsPerStrip, height - (s % perPlane) * c.rowsPerStrip);
            if (c.compression == COMPRESSION_NONE && c.photometric != PHOTOMETRIC_YCBCR) {
                EXPECT_EQ(counts[s], uint32_t(rows * c.scanline)) << s;
            }
        }
    }
}

TEST(TiffFields, SeparatePlanesNumberTheirStripsPlaneByPlane) {
    MemTiff tif(fixture("rgb8-separate-none.tif"));
    ASSERT_TRUE(tif);
    EXPECT_EQ(TIFFComputeStrip(tif.get(), 9, 0), 1u);
    EXPECT_EQ(TIFFComputeStrip(tif.get(), 9, 2), 9u);
    EXPECT_EQ(TIFFComputeStrip(tif.get(), 28, 1), 7u);
}

TEST(TiffFields, GeometryOfTiledFixtures) {
    MemTiff tif(fixture("rgb8-tiles-none.tif"));
    ASSERT_TRUE(tif);
    EXPECT_TRUE(TIFFIsTiled(tif.get()));
    uint32_t tw = 0, tl = 0;
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tw));
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &tl));
    EXPECT_EQ(tw, 16u);
    EXPECT_EQ(tl, 16u);
    EXPECT_EQ(TIFFNumberOfTiles(tif.get()), 6u);
    EXPECT_EQ(TIFFTileSize(tif.get()), 768);
    EXPECT_EQ(TIFFTileRowSize(tif.get()), 48);
    EXPECT_EQ(TIFFComputeTile(tif.get(), 20, 17, 0, 0), 4u);
    EXPECT_EQ(TIFFCheckTile(tif.get(), 37, 0, 0, 0), 0);
    std::vector<uint8_t> buf(768);
    EXPECT_EQ(TIFFReadEncodedTile(tif.get(), 6, buf.data(), -1), -1);
    EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 0, buf.data(), -1), -1);

    MemTiff separate(fixture("rgb8-tiles-separate.tif"));
    ASSERT_TRUE(separate);
    EXPECT_EQ(TIFFNumberOfTiles(separate.get()), 18u);
    EXPECT_EQ(TIFFComputeTile(separate.get(), 20, 17, 0, 2), 16u);
    EXPECT_EQ(TIFFTileSize(separate.get()), 256);
}

TEST(TiffFields, ColourMapsAlphaAndSubsampling) {
    MemTiff palette(fixture("palette4-none.tif"));
    ASSERT_TRUE(palette);
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    ASSERT_TRUE(TIFFGetField(palette.get(), TIFFTAG_COLORMAP, &r, &g, &b));
    // The script's map: red (i × 97 + 13) mod 256, scaled to 16 bits.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i], ((i * 97 + 13) % 256) * 257);
    EXPECT_EQ(b[15], ((255 - 15 * 31) % 256 + 256) % 256 * 257);

    for (auto [file, kind] : {std::pair{"rgba8u-none.tif", EXTRASAMPLE_UNASSALPHA},
                              std::pair{"rgba8a-none.tif", EXTRASAMPLE_ASSOCALPHA}}) {
        MemTiff tif(fixture(file));
        ASSERT_TRUE(tif);
        uint16_t count = 0, *values = nullptr;
        ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &count, &values));
        ASSERT_EQ(count, 1);
        EXPECT_EQ(values[0], kind) << file;
    }

    MemTiff ycc(fixture("ycbcr42-none.tif"));
    ASSERT_TRUE(ycc);
    uint16_t h = 0, v = 0;
    ASSERT_TRUE(TIFFGetField(ycc.get(), TIFFTAG_YCBCRSUBSAMPLING, &h, &v));
    EXPECT_EQ(h, 4);
    EXPECT_EQ(v, 2);
    float* refBW = nullptr;
    ASSERT_TRUE(TIFFGetField(ycc.get(), TIFFTAG_REFERENCEBLACKWHITE, &refBW));
    EXPECT_EQ(refBW[1], 255.0f);
    EXPECT_EQ(refBW[2], 128.0f);
}

TEST(TiffFields, ByteOrderAndOrientation) {
    for (auto [file, big] : {std::pair{"grey16-none-be.tif", true}, std::pair{"grey16-none-le.tif", false}}) {
        MemTiff tif(fixture(file));
        ASSERT_TRUE(tif);
        EXPECT_EQ(TIFFIsBigEndian(tif.get()), big ? 1 : 0);
        EXPECT_EQ(TIFFIsByteSwapped(tif.get()), big == (std::endian::native == std::endian::little) ? 1 : 0);
        EXPECT_STREQ(TIFFFileName(tif.get()), "TIFF IMAGE");
    }
    for (uint16_t o : {2, 3, 4, 5, 8}) {
        MemTiff tif(fixture("orient" + std::to_string(o) + ".tif"));
        ASSERT_TRUE(tif);
        uint16_t got = 0;
        EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &got));
        EXPECT_EQ(got, o);
    }
}

TEST(TiffFields, PagesAreSelectedByNumber) {
    MemTiff tif(fixture("multipage-lzw.tif"));
    ASSERT_TRUE(tif);
    ASSERT_EQ(TIFFNumberOfDirectories(tif.get()), 4);
    const uint16_t photometric[] = {PHOTOMETRIC_RGB, PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_PALETTE,
                                    PHOTOMETRIC_SEPARATED};
    for (tdir_t d : {3, 1, 0, 2}) {
        ASSERT_TRUE(TIFFSetDirectory(tif.get(), d));
        EXPECT_EQ(TIFFCurrentDirectory(tif.get()), d);
        EXPECT_EQ(TIFFLastDirectory(tif.get()), d == 3 ? 1 : 0);
        uint16_t p = 99;
        EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &p));
        EXPECT_EQ(p, photometric[d]);
    }
    ASSERT_TRUE(TIFFSetDirectory(tif.get(), 0));
    for (int d = 1; d < 4; ++d) EXPECT_TRUE(TIFFReadDirectory(tif.get()));
    EXPECT_FALSE(TIFFReadDirectory(tif.get()));
}

TEST(TiffFields, FieldsLeftOutTakeTheirDefaults) {
    TiffBuilder b = TiffBuilder::basic(4, 4, 8, 1, PHOTOMETRIC_MINISBLACK, 4);
    b.strips = {std::string(16, 'x')};
    b.set(TIFFTAG_PAGENAME, TIFF_ASCII, {'p', 'g', '1', 0});
    b.set(TIFFTAG_PAGENUMBER, TIFF_SHORT, {2, 5});
    b.set(TIFFTAG_XRESOLUTION, TIFF_RATIONAL, {300, 1});
    b.set(TIFFTAG_YRESOLUTION, TIFF_RATIONAL, {144, 2});
    b.set(TIFFTAG_T4OPTIONS, TIFF_LONG, {5});
    MemTiff tif(b.build());
    ASSERT_TRUE(tif);

    uint16_t v16 = 77;
    EXPECT_FALSE(TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &v16));
    EXPECT_EQ(v16, 77);
    const std::pair<ttag_t, uint16_t> shorts[] = {
        {TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT}, {TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH},
        {TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG}, {TIFFTAG_FILLORDER, FILLORDER_MSB2LSB},
        {TIFFTAG_PREDICTOR, PREDICTOR_NONE},         {TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT},
        {TIFFTAG_INKSET, INKSET_CMYK},               {TIFFTAG_YCBCRPOSITIONING, YCBCRPOSITION_CENTERED},
    };
    for (auto [tag, want] : shorts) {
        v16 = 77;
        EXPECT_TRUE(TIFFGetFieldDefaulted(tif.get(), tag, &v16)) << tag;
        EXPECT_EQ(v16, want) << tag;
    }
    uint32_t v32 = 77;
    EXPECT_TRUE(TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SUBFILETYPE, &v32));
    EXPECT_EQ(v32, 0u);
    EXPECT_TRUE(TIFFGetFieldDefaulted(tif.get(), TIFFTAG_T6OPTIONS, &v32));
    EXPECT_EQ(v32, 0u);
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_T4OPTIONS, &v32));
    EXPECT_EQ(v32, 5u);
    uint16_t count = 9, *extra = &v16;
    EXPECT_TRUE(TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &count, &extra));
    EXPECT_EQ(count, 0);
    uint16_t h = 0, v = 0;
    EXPECT_TRUE(TIFFGetFieldDefaulted(tif.get(), TIFFTAG_YCBCRSUBSAMPLING, &h, &v));
    EXPECT_EQ(h, 2);
    EXPECT_EQ(v, 2);
    float x = 0, y = 0;
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x));
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &y));
    EXPECT_EQ(x, 300.0f);
    EXPECT_EQ(y, 72.0f);
    EXPECT_FALSE(TIFFGetField(tif.get(), TIFFTAG_XPOSITION, &x));
    EXPECT_FALSE(TIFFGetFieldDefaulted(tif.get(), TIFFTAG_XPOSITION, &x));
    char* name = nullptr;
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_PAGENAME, &name));
    EXPECT_STREQ(name, "pg1");
    uint16_t page = 0, pages = 0;
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_PAGENUMBER, &page, &pages));
    EXPECT_EQ(page, 2);
    EXPECT_EQ(pages, 5);
    uint32_t tw = 0;
    EXPECT_FALSE(TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tw));
    uint32_t tablesCount = 0;
    void* tables = nullptr;
    EXPECT_FALSE(TIFFGetField(tif.get(), TIFFTAG_JPEGTABLES, &tablesCount, &tables));
}

// The recovery cuts RowsPerStrip to the height on a handle open for reading;
// reading goes on the same afterwards.
TEST(TiffFields, SettingFieldsOnAReadHandle) {
    TiffBuilder b = TiffBuilder::basic(4, 6, 8, 1, PHOTOMETRIC_MINISBLACK, 1000);
    b.strips = {"abcdefghijklmnopqrstuvwx"};
    MemTiff tif(b.build());
    ASSERT_TRUE(tif);
    EXPECT_EQ(readAllSamples(tif.get()), b.strips[0]);
    EXPECT_TRUE(TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(6)));
    uint32_t rps = 0;
    TIFFGetField(tif.get(), TIFFTAG_ROWSPERSTRIP, &rps);
    EXPECT_EQ(rps, 6u);
    EXPECT_EQ(readAllSamples(tif.get()), b.strips[0]);
    EXPECT_EQ(readRgba(tif.get()).result, 1);

    EXPECT_FALSE(TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(0)));
    EXPECT_FALSE(TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, 9));
    EXPECT_FALSE(TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, uint32_t(5)));
    EXPECT_TRUE(TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT));
    EXPECT_TRUE(TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, 96.0));
    EXPECT_TRUE(TIFFSetField(tif.get(), TIFFTAG_PAGENAME, "cover"));
    uint16_t o = 0;
    float x = 0;
    char* name = nullptr;
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &o));
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x));
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_PAGENAME, &name));
    EXPECT_EQ(o, ORIENTATION_BOTLEFT);
    EXPECT_EQ(x, 96.0f);
    EXPECT_STREQ(name, "cover");
}

}  // namespace
}  // namespace zol::test::tiff

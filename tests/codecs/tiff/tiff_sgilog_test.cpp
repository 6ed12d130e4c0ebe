// The SGILog scheme's data formats: the stored indices as 16-bit samples by
// default, 8-bit grey or RGB once asked for (what the RGBA reader does; its
// pictures are checked against tiff2rgba in tiff_fax_test.cpp), and the
// refusals around them.
#include <gtest/gtest.h>

#include "test_support.h"
#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

TEST(TiffSgiLog, RawSamplesAreTheStoredIndices) {
    MemTiff tif(fixture("fax/logluv-sgilog.tif"));
    ASSERT_TRUE(tif);
    int fmt = -1;
    ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_SGILOGDATAFMT, &fmt), 1);
    EXPECT_EQ(fmt, SGILOGDATAFMT_RAW);
    ASSERT_EQ(TIFFScanlineSize(tif.get()), 64 * 6);
    std::vector<uint16_t> strip(size_t(TIFFStripSize(tif.get())) / 2);
    ASSERT_GT(TIFFReadEncodedStrip(tif.get(), 0, strip.data(), -1), 0);
    // The script's pixel (3, 2): L 12000 + ((3 + 2) % 9) * 700, u' index 12, v' index 8.
    const size_t at = (2 * 64 + 3) * 3;
    EXPECT_EQ(strip[at], 12000 + 5 * 700);
    EXPECT_EQ(strip[at + 1], 12);
    EXPECT_EQ(strip[at + 2], 8);

    MemTiff grey(fixture("fax/logl-sgilog.tif"));
    ASSERT_TRUE(grey);
    ASSERT_EQ(TIFFScanlineSize(grey.get()), 64 * 2);
    std::vector<uint16_t> row(64);
    ASSERT_EQ(TIFFReadScanline(grey.get(), row.data(), 1, 0), 1);
    EXPECT_EQ(row[10], (64 + 10) * 13 % 32768);
}

TEST(TiffSgiLog, EightBitOutputReshapesTheSamples) {
    MemTiff tif(fixture("fax/logluv-sgilog.tif"));
    ASSERT_TRUE(tif);
    ASSERT_EQ(TIFFSetField(tif.get(), TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_8BIT), 1);
    int fmt = -1;
    TIFFGetField(tif.get(), TIFFTAG_SGILOGDATAFMT, &fmt);
    EXPECT_EQ(fmt, SGILOGDATAFMT_8BIT);
    uint16_t bits = 0, samples = 0;
    TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(TIFFScanlineSize(tif.get()), 64 * 3);
    std::vector<uint8_t> strip(size_t(TIFFStripSize(tif.get())));
    EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 1, strip.data(), -1), tmsize_t(strip.size()));

    MessageLog log;
    EXPECT_EQ(TIFFSetField(tif.get(), TIFFTAG_SGILOGDATAFMT, 0), 0);
    EXPECT_TRUE(log.hasError("Unknown data format 0 for LogLuv compression"));
}

TEST(TiffSgiLog, Refusals) {
    // LogL without the scheme cannot be drawn.
    TiffBuilder plain = TiffBuilder::basic(4, 1, 16, 1, PHOTOMETRIC_LOGL, 1);
    plain.strips = {std::string(8, '\0')};
    MemTiff a(plain.build());
    ASSERT_TRUE(a);
    char emsg[1024] = "";
    EXPECT_EQ(TIFFRGBAImageOK(a.get(), emsg), 0);
    EXPECT_STREQ(emsg, "Sorry, LogL data must have Compression=34676");

    // The scheme over another photometric.
    TiffBuilder grey = TiffBuilder::basic(4, 1, 16, 1, PHOTOMETRIC_MINISBLACK, 1);
    grey.set(TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_SGILOG});
    grey.strips = {std::string(8, '\0')};
    MemTiff b(grey.build());
    ASSERT_TRUE(b);
    MessageLog log;
    uint8_t row[8];
    EXPECT_EQ(TIFFReadEncodedStrip(b.get(), 0, row, 8), -1);
    EXPECT_TRUE(log.hasError("Inappropriate photometric interpretation 1 for SGILog compression"));

    // Raw samples only in the layout the files declare.
    TiffBuilder odd = TiffBuilder::basic(4, 1, 8, 1, PHOTOMETRIC_LOGL, 1);
    odd.set(TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_SGILOG});
    odd.strips = {std::string(8, '\0')};
    MemTiff c(odd.build());
    ASSERT_TRUE(c);
    EXPECT_EQ(TIFFReadEncodedStrip(c.get(), 0, row, 4), -1);
    EXPECT_TRUE(log.hasError("Unsupported SGILog layout (8 bits, 1 samples) for raw data"));
}

}  // namespace
}  // namespace zol::test::tiff

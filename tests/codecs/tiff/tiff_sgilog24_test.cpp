// The SGILog24 scheme (24-bit LogLuv): the fixtures of tests/data/tiff/sgilog24/
// (every 14-bit index, every 10-bit luminance, tiles, and every index at a
// few luminances; scripts/make-tiff-sgilog24-fixtures.py) read as RGBA
// against what tiff2rgba reads, the raw data format, indices past the cell table, a strip
// cut short, refusals, garbage strips that must stay inside their buffer, and
// the image object's page decode of such files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "../../recovery/tiff_page_manifest.h"
#include "codecs/io/cx_mem_file.h"
#include "image/cx_image.h"
#include "sha256.h"
#include "test_support.h"
#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

struct Reference {
    std::string file;
    uint32_t width = 0, height = 0;
    std::string digest;
};

std::vector<Reference> references() {
    return readManifest<Reference>("sgilog24", [](std::istringstream& s, Reference& r) {
        s >> r.file >> r.width >> r.height >> r.digest;
    });
}

std::string sgi24(const std::string& name) { return fixture("sgilog24/" + name); }

// The luminances the fixture script gives cells.tif's pixels in turn.
constexpr uint32_t kLuminances[] = {420, 560, 640, 700, 760};

std::string pixel24(uint32_t le, uint32_t index) {
    const uint32_t p = le << 14 | index;
    return {char(p >> 16), char(p >> 8), char(p)};
}

// A LogLuv file of one strip in the SGILog24 scheme.
TiffBuilder logLuv24(uint32_t w, uint32_t h, std::string strip, uint16_t photometric = PHOTOMETRIC_LOGLUV) {
    const uint16_t spp = photometric == PHOTOMETRIC_LOGLUV ? 3 : 1;
    TiffBuilder b = TiffBuilder::basic(w, h, 16, spp, photometric, h);
    b.set(TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_SGILOG24});
    b.strips = {std::move(strip)};
    return b;
}

TEST(TiffSgiLog24Reference, EveryFileReadsAsLibtiffReadsIt) {
    const auto files = references();
    ASSERT_EQ(files.size(), 3u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        MemTiff tif(sgi24(f.file));
        ASSERT_TRUE(tif);
        MessageLog log;
        const Raster got = readRgba(tif.get());
        EXPECT_EQ(got.result, 1);
        EXPECT_TRUE(log.errors().empty()) << log.errors().front();
        ASSERT_EQ(got.width, f.width);
        ASSERT_EQ(got.height, f.height);
        EXPECT_EQ(sha256Hex(got.topDownBytes().data(), got.topDownBytes().size()), f.digest);
    }
}

// Every index at each luminance of sweeps.txt, built here as the fixture
// script built it (one 128 x 128 strip, pixel k holding index k).
TEST(TiffSgiLog24Reference, EveryIndexAtSeveralLuminances) {
    std::ifstream in(fs::path(ZOL_TEST_DATA_DIR) / "tiff" / "sgilog24" / "sweeps.txt");
    std::string line;
    int sweeps = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        uint32_t le = 0;
        std::string want;
        fields >> le >> want;
        SCOPED_TRACE(le);
        std::string strip;
        for (uint32_t index = 0; index < 16384; ++index) strip += pixel24(le, index);
        MemTiff tif(logLuv24(128, 128, strip).build());
        ASSERT_TRUE(tif);
        const Raster got = readRgba(tif.get());
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(sha256Hex(got.topDownBytes().data(), got.topDownBytes().size()), want);
        ++sweeps;
    }
    EXPECT_GE(sweeps, 5);
}

// The page decode of the image object reads LogLuv through the RGBA reader:
// a 24-bit page whose pixels are tiff2rgba's.
TEST(TiffSgiLog24Reference, TheImageObjectDecodesThePageAsLibtiffReadsIt) {
    for (const auto& f : references()) {
        SCOPED_TRACE(f.file);
        std::string bytes = sgi24(f.file);
        CxMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        CxImage image;
        ASSERT_TRUE(image.Decode(file, FORMAT_TIF)) << image.GetLastError();
        EXPECT_EQ(image.GetBpp(), 24u);
        ASSERT_EQ(image.GetWidth(), f.width);
        ASSERT_EQ(image.GetHeight(), f.height);
        // The manifest digests R G B A; the page has no alpha (opaque).
        const std::string rgb = tiffpage::rgbTopDown(image);
        std::string rgba;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) rgba += rgb.substr(i, 3) + '\xff';
        EXPECT_EQ(sha256Hex(rgba.data(), rgba.size()), f.digest);
    }
}

TEST(TiffSgiLog24, RawSamplesAreTheStoredFields) {
    struct Case {
        const char* file;
        uint32_t row, column;
        uint16_t le, index;
    } cases[] = {
        // cells.tif: pixel k holds index k at luminance kLuminances[k % 5].
        {"cells.tif", 0, 0, 420, 0},
        {"cells.tif", 45, 17, uint16_t(kLuminances[(45 * 128 + 17) % 5]), 45 * 128 + 17},
        {"cells.tif", 127, 127, uint16_t(kLuminances[16383 % 5]), 16383},
        // luminance.tif (big-endian): pixel k holds luminance k % 1024.
        {"luminance.tif", 9, 3, (9 * 128 + 3) % 1024, 8144},
        {"luminance.tif", 31, 127, 1023, 16383},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " row " + std::to_string(c.row));
        MemTiff tif(sgi24(c.file));
        ASSERT_TRUE(tif);
        int fmt = -1;
        ASSERT_EQ(TIFFGetField(tif.get(), TIFFTAG_SGILOGDATAFMT, &fmt), 1);
        EXPECT_EQ(fmt, SGILOGDATAFMT_RAW);
        uint32_t width = 0;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
        ASSERT_EQ(TIFFScanlineSize(tif.get()), tmsize_t(width) * 6);
        std::vector<uint16_t> row(size_t(width) * 3);
        ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), c.row, 0), 1);
        EXPECT_EQ(row[3 * c.column], c.le);
        EXPECT_EQ(row[3 * c.column + 1], c.index);
        EXPECT_EQ(row[3 * c.column + 2], 0);
    }
}

// Indices past the 16289 cells decode as the equal-energy white point: grey,
// the same for every one of them. At luminance code 700, Y = 2^(700.5 / 64 -
// 12) = 0.4812, drawn as 256 * sqrt(Y) = 177.
TEST(TiffSgiLog24, IndicesPastTheTableAreNeutralGrey) {
    std::string strip;
    for (uint32_t index = 16280; index < 16384; ++index) strip += pixel24(700, index);
    strip += pixel24(0, 16300) + pixel24(0, 100);  // no luminance: black
    MemTiff tif(logLuv24(106, 1, strip).build());
    ASSERT_TRUE(tif);
    const Raster got = readRgba(tif.get());
    ASSERT_EQ(got.result, 1);
    for (uint32_t x = 0; x < 106; ++x) {
        const uint32_t p = got.at(x, 0);
        const uint32_t index = 16280 + x;
        SCOPED_TRACE(index);
        if (x >= 104) {
            EXPECT_EQ(p, 0xff000000u);
        } else if (index >= 16289) {
            EXPECT_EQ(TIFFGetR(p), 177u);
            EXPECT_EQ(TIFFGetG(p), 177u);
            EXPECT_EQ(TIFFGetB(p), 177u);
        } else {
            // The last cells of the top row are green, nothing like grey.
            EXPECT_GT(int(TIFFGetG(p)), int(TIFFGetR(p)) + 40);
        }
    }
}

TEST(TiffSgiLog24, ACutStripKeepsTheRowsItHolds) {
    const std::string whole = sgi24("cells.tif");
    std::string cut = whole;
    const Layout layout = layoutOf(cut);
    const size_t counts = entryOf(cut, layout.directories[0], TIFFTAG_STRIPBYTECOUNTS, false);
    ASSERT_NE(counts, 0u);
    // Strip 1 (rows 32 to 63) keeps 10 rows and 50 pixels.
    setEntryValue(cut, counts, (10 * 128 + 50) * 3, false, 1);

    MemTiff full(whole), damaged(cut);
    ASSERT_TRUE(full);
    ASSERT_TRUE(damaged);
    const size_t stripSize = size_t(TIFFStripSize(full.get()));
    std::vector<uint8_t> want(stripSize), got(stripSize + 64, 0xa5);
    ASSERT_EQ(TIFFReadEncodedStrip(full.get(), 1, want.data(), -1), tmsize_t(stripSize));
    MessageLog log;
    EXPECT_EQ(TIFFReadEncodedStrip(damaged.get(), 1, got.data(), tmsize_t(stripSize)), -1);
    EXPECT_TRUE(log.hasError("Not enough data at row 42 (short 78 pixels)"));
    const size_t rowBytes = 128 * 6;
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + 10 * rowBytes + 50 * 6, got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 10 * rowBytes + 50 * 6, got.begin() + 11 * rowBytes,
                            [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(got.begin() + stripSize, got.end(), [](uint8_t b) { return b == 0xa5; }));

    // Row by row the rows before the cut still read; the strips around it
    // are whole.
    std::vector<uint8_t> a(rowBytes), b(rowBytes);
    for (uint32_t row : {0u, 31u, 32u, 41u, 64u, 127u}) {
        SCOPED_TRACE(row);
        ASSERT_EQ(TIFFReadScanline(full.get(), a.data(), row, 0), 1);
        ASSERT_EQ(TIFFReadScanline(damaged.get(), b.data(), row, 0), 1);
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(TIFFReadScanline(damaged.get(), b.data(), 43, 0), -1);
}

TEST(TiffSgiLog24, Refusals) {
    struct Case {
        const char* what;
        std::string file;
        const char* decodeError;  // from the first strip read, or nullptr
        const char* rgbaError;    // TIFFRGBAImageOK's text, or nullptr when it accepts
    };
    TiffBuilder grey = logLuv24(4, 1, std::string(12, '\0'), PHOTOMETRIC_MINISBLACK);
    TiffBuilder plain = TiffBuilder::basic(4, 1, 16, 3, PHOTOMETRIC_LOGLUV, 1);
    plain.strips = {std::string(24, '\0')};
    const Case cases[] = {
        // The 24-bit encoding has no luminance-only form.
        {"LogL", logLuv24(4, 1, std::string(12, '\0'), PHOTOMETRIC_LOGL).build(),
         "Inappropriate photometric interpretation 32844 for SGILog24 compression",
         "Sorry, LogL data must have Compression=34676"},
        {"grey", grey.build(), "Inappropriate photometric interpretation 1 for SGILog24 compression", nullptr},
        {"LogLuv without the scheme", plain.build(), nullptr, "Sorry, LogLuv data must have Compression=34676 or 34677"},
        // Raw samples only in the layout of 16-bit samples. The RGBA reader
        // draws the declared floats all the same (tiff2rgba refuses them).
        {"float layout", sgi24("float-layout.tif"), "Unsupported SGILog24 layout (32 bits, 3 samples) for raw data",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemTiff tif(c.file);
        ASSERT_TRUE(tif);
        MessageLog log;
        std::vector<uint8_t> buf(size_t(TIFFStripSize(tif.get())) + 16);
        const tmsize_t n = TIFFReadEncodedStrip(tif.get(), 0, buf.data(), -1);
        if (c.decodeError) {
            EXPECT_EQ(n, -1);
            EXPECT_TRUE(log.hasError(c.decodeError));
        }
        char emsg[1024] = "";
        EXPECT_EQ(TIFFRGBAImageOK(tif.get(), emsg), c.rgbaError ? 0 : 1);
        if (c.rgbaError) {
            EXPECT_STREQ(emsg, c.rgbaError);
        }
    }

    // The declared floats still decode in the 8-bit format.
    MemTiff floats(sgi24("float-layout.tif"));
    ASSERT_TRUE(floats);
    ASSERT_EQ(TIFFSetField(floats.get(), TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_8BIT), 1);
    EXPECT_EQ(TIFFScanlineSize(floats.get()), 24 * 3);
    std::vector<uint8_t> strip(size_t(TIFFStripSize(floats.get())));
    EXPECT_EQ(TIFFReadEncodedStrip(floats.get(), 2, strip.data(), -1), tmsize_t(24 * 3 * 2));

    // and the RGBA reader draws them: the pixels of the 8-bit rows.
    MemTiff page(sgi24("float-layout.tif"));
    ASSERT_TRUE(page);
    uint32_t w = 0, h = 0;
    TIFFGetField(page.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(page.get(), TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(size_t(w) * h);
    ASSERT_EQ(TIFFReadRGBAImageOriented(page.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (uint32_t y = 0; y < h; ++y) {
        ASSERT_EQ(TIFFReadScanline(floats.get(), row.data(), y, 0), 1);
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = raster[size_t(y) * w + x];
            ASSERT_EQ(TIFFGetR(p), row[3 * x]) << x << "," << y;
            ASSERT_EQ(TIFFGetG(p), row[3 * x + 1]) << x << "," << y;
            ASSERT_EQ(TIFFGetB(p), row[3 * x + 2]) << x << "," << y;
        }
    }
}

// Random strips of every length around the expected one, in both data
// formats: every read stays inside its buffer, and the RGBA read ends.
TEST(TiffSgiLog24, GarbageNeverOverruns) {
    std::mt19937 rng(24);
    for (uint32_t width : {1u, 7u, 128u}) {
        for (int trial = 0; trial < 24; ++trial) {
            const uint32_t height = 1 + rng() % 9;
            std::string strip(rng() % (width * height * 3 * 2 + 2), '\0');
            for (char& ch : strip) ch = char(rng());
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", " +
                         std::to_string(strip.size()) + " bytes");
            const std::string file = logLuv24(width, height, strip).build();
            for (int fmt : {SGILOGDATAFMT_RAW, SGILOGDATAFMT_8BIT}) {
                MemTiff tif(file);
                ASSERT_TRUE(tif);
                MessageLog log;
                ASSERT_EQ(TIFFSetField(tif.get(), TIFFTAG_SGILOGDATAFMT, fmt), 1);
                const size_t size = size_t(TIFFStripSize(tif.get()));
                std::vector<uint8_t> buf(size + 64, 0xa5);
                const tmsize_t n = TIFFReadEncodedStrip(tif.get(), 0, buf.data(), tmsize_t(size));
                EXPECT_EQ(n, strip.size() >= size_t(width) * height * 3 ? tmsize_t(size) : -1);
                EXPECT_TRUE(std::all_of(buf.begin() + size, buf.end(), [](uint8_t b) { return b == 0xa5; }));
            }
            MemTiff tif(file);
            ASSERT_TRUE(tif);
            MessageLog log;
            readRgba(tif.get());
        }
    }
}

}  // namespace
}  // namespace zol::test::tiff

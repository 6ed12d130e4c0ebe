// The JPEG scheme (compression 7): every fixture of tests/data/tiff/jpeg/
// (tiffcp and cjpeg files: YCbCr 4:2:0, 4:2:2, 4:1:1 and 4:4:4, RGB and grey,
// strips and tiles, two pages, a restart interval) read as RGBA against
// what tiff2rgba reads, and subsampled strips as stored against libtiff's
// own decode (scripts/make-tiff-jpeg-fixtures.py); the colour mode and the
// geometry it changes; the data source's end of data; damaged strips and
// tables, which must end (never loop) with the rows decoded so far.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "codecs/tiff/tiff_jpeg_source.h"
#include "sha256.h"
#include "test_support.h"
#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

// Largest difference allowed between one of our samples and libtiff's: none.
// Both sides use the integer IDCT, the 16-bit YCbCr to RGB tables and the
// triangular 2:1 upsampling (replication for 4:1), as the JPEG corpus
// (tests/data/jpeg) shows against libjpeg-turbo, and every page here
// matches tiff2rgba exactly; the largest difference is reported on failure.
constexpr int kSampleTolerance = 0;

struct JpegPage {
    std::string file;
    unsigned page = 0;
    uint32_t width = 0, height = 0;
    std::string reference, rgbaDigest, rawDigest;
};

std::vector<JpegPage> jpegManifest() {
    return readManifest<JpegPage>("jpeg", [](std::istringstream& s, JpegPage& r) {
        s >> r.file >> r.page >> r.width >> r.height >> r.reference >> r.rgbaDigest >> r.rawDigest;
    });
}

std::string jpegFixture(const std::string& name) { return fixture("jpeg/" + name); }

// Rows [first, last) of two rasters (top-down RGBA bytes) within tolerance.
int maxDifferenceInRows(const Raster& a, const Raster& b, uint32_t first, uint32_t last) {
    const std::string x = a.topDownBytes(), y = b.topDownBytes();
    const size_t row = size_t(a.width) * 4;
    return maxDifference(x.substr(first * row, (last - first) * row), y.substr(first * row, (last - first) * row));
}

Raster referenceRaster(const std::string& name, unsigned page) {
    MemTiff ref(jpegFixture(name + ".rgba.tif"));
    EXPECT_TRUE(ref);
    if (!ref) return {};
    EXPECT_TRUE(TIFFSetDirectory(ref.get(), tdir_t(page)));
    return readRgba(ref.get());
}

// ------------------------------------------------------------- the corpus

TEST(TiffJpegReference, EveryPageReadsAsLibtiffReadsIt) {
    const auto pages = jpegManifest();
    ASSERT_GE(pages.size(), 10u);
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file + " page " + std::to_string(p.page));
        MemTiff ref(jpegFixture(p.reference));
        ASSERT_TRUE(ref);
        ASSERT_TRUE(TIFFSetDirectory(ref.get(), tdir_t(p.page)));
        const Raster expected = readRgba(ref.get());
        ASSERT_EQ(digest(expected.topDownBytes()), p.rgbaDigest) << "the reference file itself";

        MemTiff tif(jpegFixture(p.file));
        ASSERT_TRUE(tif);
        ASSERT_TRUE(TIFFSetDirectory(tif.get(), tdir_t(p.page)));
        MessageLog log;
        const Raster got = readRgba(tif.get());
        EXPECT_EQ(got.result, 1);
        EXPECT_TRUE(log.errors().empty()) << log.errors().front();
        ASSERT_EQ(got.width, p.width);
        ASSERT_EQ(got.height, p.height);
        const std::string bytes = got.topDownBytes();
        EXPECT_LE(maxDifference(bytes, expected.topDownBytes()), kSampleTolerance);
        EXPECT_EQ(digest(bytes), p.rgbaDigest);
        if (std::getenv("ZOL_TIFF_DUMP") && digest(bytes) != p.rgbaDigest)
            writeFile(fs::path(std::getenv("ZOL_TIFF_DUMP")) / (p.file + ".rgba"), bytes);
    }
}

// What the reference digest covers of our raw strips. libtiff (which the
// manifest's raw digests come from, through tiffinfo -d) decodes a raw strip
// one row of sampling blocks per v rows, but moves its output on by one
// scanline (1/v of such a row) each time; its strips are read into one
// buffer, zeroed at first and reused. So for v = 2 each block row but the
// last keeps only its first half and the rest of the buffer keeps what it
// held; for v = 1 nothing changes. Our strips, laid out the same way, must
// give exactly libtiff's bytes.
class LibtiffRawView {
public:
    LibtiffRawView(size_t stripSize, size_t scanline, size_t blockRow)
        : buffer_(stripSize, '\0'), scanline_(scanline), blockRow_(blockRow) {}

    // One strip of `rows` rows as we decode it (whole block rows).
    std::string strip(const std::string& ours, uint32_t rows) {
        for (size_t k = 0; (k + 1) * blockRow_ <= ours.size(); ++k)
            if (k * scanline_ + blockRow_ <= buffer_.size())
                buffer_.replace(k * scanline_, blockRow_, ours, k * blockRow_, blockRow_);
        return buffer_.substr(0, std::min(buffer_.size(), size_t(rows) * scanline_));
    }

private:
    std::string buffer_;
    size_t scanline_, blockRow_;
};

// Without the RGB colour mode, subsampled YCbCr comes out as stored: rows of
// sampling blocks (luma h × v, then Cb and Cr).
TEST(TiffJpegReference, SubsampledStripsComeOutAsStoredSamplingBlocks) {
    unsigned checked = 0;
    for (const auto& p : jpegManifest()) {
        if (p.rawDigest == "-") continue;
        SCOPED_TRACE(p.file + " page " + std::to_string(p.page));
        MemTiff tif(jpegFixture(p.file));
        ASSERT_TRUE(tif);
        ASSERT_TRUE(TIFFSetDirectory(tif.get(), tdir_t(p.page)));
        int mode = -1;
        ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_JPEGCOLORMODE, &mode));
        EXPECT_EQ(mode, JPEGCOLORMODE_RAW);
        uint16_t hs = 0, vs = 0;
        uint32_t rowsPerStrip = 0;
        ASSERT_TRUE(TIFFGetFieldDefaulted(tif.get(), TIFFTAG_YCBCRSUBSAMPLING, &hs, &vs));
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        const size_t scanline = size_t(TIFFScanlineSize(tif.get()));
        LibtiffRawView view(size_t(TIFFStripSize(tif.get())), scanline, scanline * vs);
        std::string all;
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif.get()); ++s) {
            std::string strip(size_t(TIFFStripSize(tif.get())), '\0');
            const tmsize_t n = TIFFReadEncodedStrip(tif.get(), s, strip.data(), -1);
            ASSERT_GT(n, 0) << "strip " << s;
            EXPECT_EQ(n, TIFFVStripSize(tif.get(), std::min(rowsPerStrip, p.height - s * rowsPerStrip)));
            all += view.strip(strip.substr(0, size_t(n)), std::min(rowsPerStrip, p.height - s * rowsPerStrip));
        }
        EXPECT_EQ(digest(all), p.rawDigest);
        if (std::getenv("ZOL_TIFF_DUMP") && digest(all) != p.rawDigest)
            writeFile(fs::path(std::getenv("ZOL_TIFF_DUMP")) / (p.file + ".raw"), all);
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

// ------------------------------------------------------------- colour mode

struct GeometryCase {
    const char* file;
    tmsize_t rawScanline, rawStrip, rgbScanline, rgbStrip;
    bool ycbcr;  // the RGBA reader switches only YCbCr to the RGB mode
};

// The colour mode decides how rows are sized: sampling blocks in raw mode,
// pixels once converted; the RGBA reader switches it to RGB and leaves it so.
TEST(TiffJpegColourMode, RgbModeSizesRowsInPixels) {
    const GeometryCase cases[] = {
        // 61 wide: 31 blocks of 2×2 luma + Cb + Cr = 186 bytes per two rows.
        {"ycbcr22-strips16.tif", 93, 8 * 186, 61 * 3, 16 * 61 * 3, true},
        // 2×1: 31 blocks of 4 bytes per row.
        {"ycbcr21-strips8-cjpeg.tif", 124, 8 * 124, 61 * 3, 8 * 61 * 3, true},
        // 4:4:4 and RGB have nothing to upsample.
        {"ycbcr11-strips16.tif", 61 * 3, 16 * 61 * 3, 61 * 3, 16 * 61 * 3, true},
        {"rgb-strips16.tif", 61 * 3, 16 * 61 * 3, 61 * 3, 16 * 61 * 3, false},
        {"grey-strips8.tif", 61, 8 * 61, 61, 8 * 61, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MemTiff tif(jpegFixture(c.file));
        ASSERT_TRUE(tif);
        EXPECT_EQ(TIFFScanlineSize(tif.get()), c.rawScanline);
        EXPECT_EQ(TIFFStripSize(tif.get()), c.rawStrip);
        ASSERT_EQ(TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB), 1);
        EXPECT_EQ(TIFFScanlineSize(tif.get()), c.rgbScanline);
        EXPECT_EQ(TIFFStripSize(tif.get()), c.rgbStrip);
        ASSERT_EQ(TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW), 1);
        EXPECT_EQ(TIFFStripSize(tif.get()), c.rawStrip);
        readRgba(tif.get());
        int mode = -1;
        ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_JPEGCOLORMODE, &mode));
        EXPECT_EQ(mode, c.ycbcr ? JPEGCOLORMODE_RGB : JPEGCOLORMODE_RAW) << "the RGBA reader leaves its mode set";
        EXPECT_EQ(TIFFStripSize(tif.get()), c.rgbStrip);
    }
}

// In RGB mode strips, tiles and scanlines carry the pixels the RGBA reader
// draws (which are within tolerance of libtiff's).
TEST(TiffJpegColourMode, RgbStripsTilesAndScanlinesCarryTheRgbaPixels) {
    for (const char* name : {"ycbcr22-strips16", "ycbcr41-strips8-cjpeg", "ycbcr22-tiles32", "rgb-q90-tiles16"}) {
        SCOPED_TRACE(name);
        MemTiff tif(jpegFixture(std::string(name) + ".tif"));
        ASSERT_TRUE(tif);
        const Raster rgba = readRgba(tif.get());
        ASSERT_EQ(rgba.result, 1);
        ASSERT_EQ(TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB), 1);
        const std::string samples = readAllSamples(tif.get());
        ASSERT_EQ(samples.size(), size_t(rgba.width) * rgba.height * 3);
        auto sameAsRaster = [&](const uint8_t* rgb, uint32_t y) {
            for (uint32_t x = 0; x < rgba.width; ++x) {
                const uint32_t p = rgba.at(x, y);
                if (rgb[3 * x] != TIFFGetR(p) || rgb[3 * x + 1] != TIFFGetG(p) || rgb[3 * x + 2] != TIFFGetB(p))
                    return false;
            }
            return true;
        };
        for (uint32_t y = 0; y < rgba.height; ++y)
            ASSERT_TRUE(sameAsRaster(reinterpret_cast<const uint8_t*>(samples.data()) + size_t(y) * rgba.width * 3, y))
                << "row " << y;
        if (TIFFIsTiled(tif.get())) continue;
        std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif.get())));
        for (uint32_t y : {0u, 17u, rgba.height - 1}) {
            ASSERT_EQ(TIFFReadScanline(tif.get(), line.data(), y, 0), 1);
            EXPECT_TRUE(sameAsRaster(line.data(), y)) << "scanline " << y;
        }
    }
}

TEST(TiffJpegColourMode, CodecFieldsBelongToTheJpegSchemeOnly) {
    MemTiff jpeg(jpegFixture("grey-strips8.tif"));
    ASSERT_TRUE(jpeg);
    int quality = 0, tables = 0;
    EXPECT_EQ(TIFFGetFieldDefaulted(jpeg.get(), TIFFTAG_JPEGQUALITY, &quality), 1);
    EXPECT_EQ(quality, 75);
    EXPECT_EQ(TIFFGetField(jpeg.get(), TIFFTAG_JPEGTABLESMODE, &tables), 1);
    EXPECT_EQ(tables, JPEGTABLESMODE_QUANT | JPEGTABLESMODE_HUFF);
    EXPECT_EQ(TIFFIsCODECConfigured(COMPRESSION_JPEG), 1);

    MemTiff lzw(fixture("rgb8-lzw-rows4.tif"));
    ASSERT_TRUE(lzw);
    MessageLog log;
    int mode = -1;
    EXPECT_EQ(TIFFGetField(lzw.get(), TIFFTAG_JPEGCOLORMODE, &mode), 0);
    EXPECT_EQ(mode, -1);
    EXPECT_EQ(TIFFSetField(lzw.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB), 0);
}

// ------------------------------------------------------------- data source

// At the end of its bytes the source hands out an end-of-image marker on
// every refill and on a skip past the end, warns 120, and leaves
// endOfDataFlag alone.
TEST(TiffJpegSource, EndOfDataGivesEndOfImageMarkersWithoutTheFlag) {
    jpeg_error_mgr err{};
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&err);
    TiffJpegSource source;
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    source.point(bytes, sizeof bytes);
    cinfo.src = source.manager();
    jpeg_source_mgr& src = *cinfo.src;
    src.init_source(&cinfo);
    EXPECT_EQ(src.next_input_byte, bytes);
    EXPECT_EQ(src.bytes_in_buffer, sizeof bytes);
    src.skip_input_data(&cinfo, 2);
    EXPECT_EQ(src.next_input_byte, bytes + 2);
    EXPECT_EQ(src.bytes_in_buffer, 3u);
    const JOCTET* marker = nullptr;
    for (int refill = 0; refill < 3; ++refill) {
        err.msg_code = 0;
        ASSERT_EQ(src.fill_input_buffer(&cinfo), 1);
        ASSERT_EQ(src.bytes_in_buffer, 2u);
        EXPECT_EQ(src.next_input_byte[0], 0xFF);
        EXPECT_EQ(src.next_input_byte[1], 0xD9);
        if (marker) {
            EXPECT_EQ(src.next_input_byte, marker) << "always from the same place";
        }
        marker = src.next_input_byte;
        EXPECT_EQ(err.msg_code, 120);
        EXPECT_EQ(cinfo.endOfDataFlag, 0);
        src.next_input_byte += 2;
        src.bytes_in_buffer = 0;
    }
    source.point(bytes, sizeof bytes);
    src.init_source(&cinfo);
    src.skip_input_data(&cinfo, 9);
    EXPECT_EQ(src.bytes_in_buffer, 2u);
    EXPECT_EQ(src.next_input_byte, marker);
    EXPECT_EQ(cinfo.endOfDataFlag, 0);
}

// ------------------------------------------------------------- damage

// Where things are in a fixture: its strip table and its JPEGTables field.
struct Parts {
    bool big = false;
    uint32_t dir = 0;
    std::vector<uint32_t> offsets, counts;
    size_t tablesEntry = 0;
};

Parts partsOf(const std::string& file) {
    Parts p;
    const Layout l = layoutOf(file);
    p.big = l.bigEndian;
    p.dir = l.directories.at(0);
    const bool tiled = entryOf(file, p.dir, TIFFTAG_TILEOFFSETS, p.big) != 0;
    p.offsets = entryValues(file, entryOf(file, p.dir, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, p.big), p.big);
    p.counts = entryValues(file, entryOf(file, p.dir, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, p.big),
                           p.big);
    p.tablesEntry = entryOf(file, p.dir, TIFFTAG_JPEGTABLES, p.big);
    return p;
}

// Offset of the first frame header (0xFF 0xC0) in strip s.
size_t frameHeaderOf(const std::string& file, const Parts& p, size_t s) {
    const size_t at = file.find("\xFF\xC0", p.offsets[s]);
    return at < p.offsets[s] + p.counts[s] ? at : std::string::npos;
}

void putBE16(std::string& file, size_t at, uint16_t v) {
    file[at] = char(v >> 8);
    file[at + 1] = char(v);
}

// Makes the JPEGTables field hold `bytes` (appended to the file).
void replaceTables(std::string& file, const Parts& p, const std::string& bytes) {
    put32(file, p.tablesEntry + 4, uint32_t(bytes.size()), p.big);
    put32(file, p.tablesEntry + 8, uint32_t(file.size()), p.big);
    file += bytes;
}

struct DamageCase {
    const char* name;
    const char* fixture;
    void (*damage)(std::string& file, const Parts& p);
    // Strip (or tile) 0 as read alone: its read result, and how many of its
    // first rows must still be exactly those of the intact file (the rows
    // whose data, and whose upsampling context, come before the damage).
    bool firstReads;
    uint32_t firstRowsKept;
    // Whether every other strip still reads, and the RGBA read's result.
    bool othersRead;
    int rgbaResult;
    const char* error;    // an error the damage must report, or nullptr
    const char* warning;  // a warning it must report, or nullptr
};

const DamageCase damageCases[] = {
    {"first strip cut in half", "ycbcr22-onestrip.tif",
     [](std::string& f, const Parts& p) { setEntryValue(f, entryOf(f, p.dir, TIFFTAG_STRIPBYTECOUNTS, p.big), p.counts[0] / 2, p.big); },
     true, 15, true, 1, nullptr, nullptr},
    {"first strip cut after its scan header", "grey-strips8.tif",
     [](std::string& f, const Parts& p) {
         const size_t sos = f.find("\xFF\xDA", p.offsets[0]);
         setEntryValue(f, entryOf(f, p.dir, TIFFTAG_STRIPBYTECOUNTS, p.big), uint32_t(sos + 10 - p.offsets[0]), p.big);
     },
     true, 0, true, 1, nullptr, nullptr},
    {"first strip zero-filled", "ycbcr22-strips16.tif",
     [](std::string& f, const Parts& p) { std::fill_n(f.begin() + p.offsets[0], p.counts[0], '\0'); },
     false, 0, true, 0, nullptr, nullptr},
    {"first strip all 0xFF", "grey-strips8.tif",
     [](std::string& f, const Parts& p) { std::fill_n(f.begin() + p.offsets[0], p.counts[0], '\xFF'); },
     false, 0, true, 0, nullptr, nullptr},
    {"first strip lost its scan header", "rgb-strips16.tif",
     [](std::string& f, const Parts& p) { f[f.find("\xFF\xDA", p.offsets[0]) + 1] = '\x01'; },
     false, 0, true, 0, nullptr, nullptr},
    {"first tile is the tables stream", "ycbcr22-tiles32.tif",
     [](std::string& f, const Parts& p) {
         setEntryValue(f, entryOf(f, p.dir, TIFFTAG_TILEOFFSETS, p.big), get32(f, p.tablesEntry + 8, p.big), p.big);
         setEntryValue(f, entryOf(f, p.dir, TIFFTAG_TILEBYTECOUNTS, p.big), get32(f, p.tablesEntry + 4, p.big), p.big);
     },
     false, 0, true, 0, nullptr, nullptr},
    {"first strip taller than the strip", "ycbcr22-strips16.tif",
     [](std::string& f, const Parts& p) { putBE16(f, frameHeaderOf(f, p, 0) + 5, 32); },
     false, 0, true, 0, "JPEG strip/tile size exceeds expected dimensions, expected 61x16, got 61x32", nullptr},
    {"first strip wider than the image", "grey-strips8.tif",
     [](std::string& f, const Parts& p) { putBE16(f, frameHeaderOf(f, p, 0) + 7, 62); },
     false, 0, true, 0, "JPEG strip/tile size exceeds expected dimensions, expected 61x8, got 62x8", nullptr},
    {"first strip shorter than the strip", "grey-strips8.tif",
     [](std::string& f, const Parts& p) { putBE16(f, frameHeaderOf(f, p, 0) + 5, 5); },
     false, 5, true, 0, nullptr, "Improper JPEG strip/tile size, expected 61x8, got 61x5"},
    {"first strip with four components", "rgb-strips16.tif",
     [](std::string& f, const Parts& p) { f[frameHeaderOf(f, p, 0) + 9] = 4; },
     false, 0, true, 0, nullptr, nullptr},
    {"JPEGTables holds a whole picture", "ycbcr22-strips16.tif",
     [](std::string& f, const Parts& p) {
         // The tables stream followed by the first strip's stream.
         std::string tables = f.substr(get32(f, p.tablesEntry + 8, p.big), get32(f, p.tablesEntry + 4, p.big) - 2);
         replaceTables(f, p, tables + f.substr(p.offsets[0] + 2, p.counts[0] - 2));
     },
     false, 0, false, 0, "Bogus JPEGTables field", nullptr},
    {"JPEGTables with a bad restart segment", "grey-strips8.tif",
     [](std::string& f, const Parts& p) { replaceTables(f, p, std::string("\xFF\xD8\xFF\xDD\x00\x07\x00\x00\x00", 9)); },
     false, 0, false, 0, "Bogus JPEGTables field", nullptr},
    {"JPEGTables zero-filled", "ycbcr22-strips16.tif",
     [](std::string& f, const Parts& p) { replaceTables(f, p, std::string(574, '\0')); },
     false, 0, false, 0, nullptr, nullptr},
    {"JPEGTables missing", "rgb-strips16.tif",
     [](std::string& f, const Parts& p) { put16(f, p.tablesEntry, 400, p.big); },
     false, 0, false, 0, nullptr, nullptr},
};

// Damage ends the strip it is in, keeps the rows decoded before it, spares
// the other strips, and never loops or reads outside the strip.
TEST(TiffJpegDamage, DamageEndsItsStripAndSparesTheOthers) {
    for (const auto& c : damageCases) {
        SCOPED_TRACE(c.name);
        const std::string intact = jpegFixture(c.fixture);
        std::string damaged = intact;
        const Parts parts = partsOf(intact);
        ASSERT_FALSE(parts.offsets.empty());
        c.damage(damaged, parts);

        MemTiff good(intact);
        ASSERT_TRUE(good);
        TIFFSetField(good.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        MessageLog log;
        MemTiff bad(damaged);
        ASSERT_TRUE(bad) << "the directory still sets up";
        const bool tiled = TIFFIsTiled(bad.get());
        // Read as the RGBA reader reads, in pixels.
        TIFFSetField(bad.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        const size_t size = size_t(tiled ? TIFFTileSize(bad.get()) : TIFFStripSize(bad.get()));
        const size_t row = size_t(tiled ? TIFFTileRowSize(bad.get()) : TIFFScanlineSize(bad.get()));
        auto read = [&](TIFF* tif, uint32_t n, std::string& out) {
            out.assign(size, '\x5A');
            return tiled ? TIFFReadEncodedTile(tif, n, out.data(), -1) : TIFFReadEncodedStrip(tif, n, out.data(), -1);
        };
        std::string want, got;
        ASSERT_GT(read(good.get(), 0, want), 0);
        EXPECT_EQ(read(bad.get(), 0, got) > 0, c.firstReads);
        if (c.firstRowsKept) {
            const size_t n = c.firstRowsKept * row;
            EXPECT_EQ(got.substr(0, n), want.substr(0, n));
        }
        if (!tiled && !c.firstReads) {
            // The scanline reader keeps what the strip gave before it failed.
            std::vector<uint8_t> line(row);
            for (uint32_t y = 0; y < 8; ++y)
                EXPECT_EQ(TIFFReadScanline(bad.get(), line.data(), y, 0) == 1, y < c.firstRowsKept) << "row " << y;
        }
        const uint32_t count = tiled ? TIFFNumberOfTiles(bad.get()) : TIFFNumberOfStrips(bad.get());
        for (uint32_t s = 1; s < count; ++s) {
            ASSERT_GT(read(good.get(), s, want), 0);
            const bool ok = read(bad.get(), s, got) > 0;
            EXPECT_EQ(ok, c.othersRead) << "strip " << s;
            if (ok) {
                EXPECT_EQ(got, want) << "strip " << s;
            }
        }
        EXPECT_EQ(readRgba(bad.get()).result, c.rgbaResult);
        if (c.error) {
            EXPECT_TRUE(log.hasError(c.error)) << (log.errors().empty() ? "" : log.errors().front());
        }
        if (c.warning) {
            const auto& w = log.warnings();
            EXPECT_NE(std::find(w.begin(), w.end(), c.warning), w.end());
        }
    }
}

// A whole-image read of a file whose strips are all damaged in different
// ways draws what it can and returns.
TEST(TiffJpegDamage, RgbaReadOfDamagedStripsDrawsTheIntactOnes) {
    const std::string intact = jpegFixture("ycbcr22-strips16.tif");
    const Parts p = partsOf(intact);
    ASSERT_EQ(p.offsets.size(), 4u);
    std::string f = intact;
    std::fill_n(f.begin() + p.offsets[1], p.counts[1], '\0');  // strip 1 zero-filled
    setEntryValue(f, entryOf(f, p.dir, TIFFTAG_STRIPBYTECOUNTS, p.big), p.counts[3] / 3, p.big, 3);  // strip 3 cut
    MemTiff tif(f);
    ASSERT_TRUE(tif);
    const Raster got = readRgba(tif.get(), 1, 0x12345678);
    const Raster want = referenceRaster("ycbcr22-strips16", 0);
    EXPECT_EQ(got.result, 0);
    EXPECT_LE(maxDifferenceInRows(got, want, 0, 16), kSampleTolerance);
    // Strip 1 is skipped: its rows keep what the raster held, and strip 2
    // is drawn at its own rows.
    for (uint32_t y = 16; y < 32; ++y)
        for (uint32_t x = 0; x < got.width; ++x) EXPECT_EQ(got.at(x, y), 0x12345678u) << x << "," << y;
    EXPECT_LE(maxDifferenceInRows(got, want, 32, 48), kSampleTolerance);
}

// Random damage anywhere in the compressed data or the tables (bytes
// overwritten, runs zeroed, strips cut) never crashes, overruns or hangs a
// read of any kind.
TEST(TiffJpegDamage, RandomDamageNeverOverrunsOrHangs) {
    std::mt19937 rng(20261222);
    for (const char* name : {"ycbcr22-strips16.tif", "ycbcr21-strips8-cjpeg.tif", "ycbcr22-tiles32.tif",
                             "rgb-q90-tiles16.tif", "grey-strips8.tif", "ycbcr22-strips16-cjpeg-rst.tif"}) {
        SCOPED_TRACE(name);
        const std::string intact = jpegFixture(name);
        const Parts p = partsOf(intact);
        const bool tiled = TIFFIsTiled(MemTiff(intact).get()) != 0;
        // The damage goes into one strip or tile, or into the tables.
        std::vector<std::pair<size_t, size_t>> parts;
        for (size_t s = 0; s < p.offsets.size(); ++s) parts.emplace_back(p.offsets[s], p.counts[s]);
        if (p.tablesEntry) parts.emplace_back(get32(intact, p.tablesEntry + 8, p.big), get32(intact, p.tablesEntry + 4, p.big));
        for (int round = 0; round < 40; ++round) {
            std::string f = intact;
            const size_t which = rng() % parts.size();
            const auto [start, length] = parts[which];
            switch (round % 3) {
                case 0:
                    for (int k = 0; k < 8; ++k) f[start + rng() % length] = char(rng());
                    break;
                case 1: {
                    const size_t at = start + rng() % length;
                    std::fill(f.begin() + at, f.begin() + std::min(start + length, at + 1 + rng() % 64), '\0');
                    break;
                }
                default: {
                    if (which >= p.counts.size()) break;  // the tables keep their length
                    const size_t entry =
                        entryOf(f, p.dir, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, p.big);
                    setEntryValue(f, entry, uint32_t(rng() % (length + 1)), p.big, which);
                    break;
                }
            }
            MemTiff tif(f);
            ASSERT_TRUE(tif);
            TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            readAllSamples(tif.get());
            readRgba(tif.get());
            // As stored: every strip or tile into a buffer of its size.
            TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW);
            std::vector<uint8_t> buf(size_t(tiled ? TIFFTileSize(tif.get()) : TIFFStripSize(tif.get())));
            for (uint32_t n = 0; n < p.offsets.size(); ++n) {
                if (tiled)
                    TIFFReadEncodedTile(tif.get(), n, buf.data(), tmsize_t(buf.size()));
                else
                    TIFFReadEncodedStrip(tif.get(), n, buf.data(), tmsize_t(buf.size()));
            }
        }
    }
}

}  // namespace
}  // namespace zol::test::tiff

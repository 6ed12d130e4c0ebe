// Damaged files: the repaired header, directory chains that loop or break,
// impossible strip counts, offsets and counts past the end of the file,
// strips cut short, strip numbers past the end, and the RGBA read that skips
// strips it cannot read. Every case has a defined result (run under the
// sanitizers, none may overrun).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "sha256.h"
#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

// An opaque grey raster pixel.
uint32_t grey(uint32_t v) { return 0xff000000u | v * 0x010101u; }

std::string digestOf(TIFF* tif) {
    const std::string bytes = readRgba(tif).topDownBytes();
    return sha256Hex(bytes.data(), bytes.size());
}

// ------------------------------------------------------------- header

struct HeaderCase {
    const char* file;
    const char* mark;   // the two bytes written over the byte-order mark
    int version;        // written over the version, or -1
    bool opens;
    bool bigEndian;
};

TEST(TiffHeader, DamagedMarkAndVersionAreRepaired) {
    const HeaderCase cases[] = {
        {"rgb8-none-le.tif", "\0\0", -1, true, false},  {"rgb8-none-le.tif", "IM", -1, true, false},
        {"rgb8-none-le.tif", "MI", -1, true, false},    {"rgb8-none-le.tif", "XI", -1, true, false},
        {"rgb8-none-le.tif", "II", 0, true, false},     {"rgb8-none-le.tif", "II", 0x2b00, true, false},
        {"rgb8-none-be.tif", "MX", -1, true, true},     {"rgb8-none-be.tif", "\0M", -1, true, true},
        {"rgb8-none-be.tif", "MM", 0x002b, true, true}, {"rgb8-none-be.tif", "MM", 43, true, true},
        // No mark left: read little-endian, and the directory offset is then
        // far past the end of this big-endian file.
        {"rgb8-none-be.tif", "\0\0", -1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " mark " + std::to_string(uint8_t(c.mark[0])) + "," +
                     std::to_string(uint8_t(c.mark[1])) + " version " + std::to_string(c.version));
        const std::string intact = fixture(c.file);
        std::string damaged = intact;
        damaged[0] = c.mark[0];
        damaged[1] = c.mark[1];
        if (c.version >= 0) {
            damaged[2] = char(c.version >> 8);
            damaged[3] = char(c.version & 0xff);
        }
        MemTiff tif(damaged);
        ASSERT_EQ(bool(tif), c.opens);
        if (!c.opens) continue;
        EXPECT_EQ(TIFFIsBigEndian(tif.get()), c.bigEndian ? 1 : 0);
        MemTiff reference(intact);
        EXPECT_EQ(digestOf(tif.get()), digestOf(reference.get()));
    }
}

TEST(TiffHeader, FewerThanEightBytesDoNotOpen) {
    MessageLog log;
    for (size_t n : {0u, 1u, 7u}) {
        MemTiff tif(fixture("rgb8-none-le.tif").substr(0, n));
        EXPECT_FALSE(tif);
    }
    EXPECT_TRUE(log.hasError("Cannot read TIFF header"));
}

TEST(TiffHeader, NoMessageReachesTheStandardStreams) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    std::string damaged = fixture("rgb8-lzw-rows4.tif");
    damaged[0] = 'X';
    damaged.resize(damaged.size() - 100);
    {
        MemTiff tif(damaged);
        MemTiff none(std::string("II*\0\xff\xff\xff\x0f", 8));
        if (tif) readRgba(tif.get());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ------------------------------------------------------------- directory chain

TEST(TiffDirectories, ALoopingChainEndsAtTheFirstRepeat) {
    const std::string intact = fixture("multipage-lzw.tif");
    const Layout l = layoutOf(intact);
    ASSERT_EQ(l.directories.size(), 4u);
    struct Case {
        size_t from;  // directory whose next offset is redirected
        size_t to;
        tdir_t count;
    } cases[] = {{3, 0, 4}, {3, 2, 4}, {0, 0, 1}, {1, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to));
        std::string file = intact;
        const uint32_t dir = l.directories[c.from];
        put32(file, dir + 2 + 12u * get16(file, dir, l.bigEndian), l.directories[c.to], l.bigEndian);
        MemTiff tif(file);
        ASSERT_TRUE(tif);
        EXPECT_EQ(TIFFNumberOfDirectories(tif.get()), c.count);
        tdir_t read = 1;
        while (TIFFReadDirectory(tif.get())) ASSERT_LT(++read, 10);
        EXPECT_EQ(read, c.count);
        EXPECT_TRUE(TIFFSetDirectory(tif.get(), tdir_t(c.count - 1)));
        EXPECT_FALSE(TIFFSetDirectory(tif.get(), c.count));
        EXPECT_FALSE(TIFFSetDirectory(tif.get(), 200));
        // After the failures the first page still reads.
        ASSERT_TRUE(TIFFSetDirectory(tif.get(), 0));
        EXPECT_EQ(readRgba(tif.get()).result, 1);
    }
}

TEST(TiffDirectories, ALinkPastTheEndEndsTheChain) {
    std::string file = fixture("multipage-lzw.tif");
    const Layout l = layoutOf(file);
    const uint32_t dir = l.directories[1];
    put32(file, dir + 2 + 12u * get16(file, dir, l.bigEndian), uint32_t(file.size() + 4096), l.bigEndian);
    MemTiff tif(file);
    ASSERT_TRUE(tif);
    EXPECT_EQ(TIFFNumberOfDirectories(tif.get()), 2);
    EXPECT_TRUE(TIFFSetDirectory(tif.get(), 1));
    EXPECT_FALSE(TIFFReadDirectory(tif.get()));
    // The failed read leaves no strips to misuse.
    std::vector<uint8_t> buf(4096);
    EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 0, buf.data(), tmsize_t(buf.size())), -1);
}

TEST(TiffDirectories, AMissingFirstDirectoryFailsTheOpen) {
    MessageLog log;
    for (uint32_t offset : {0u, 0xfffffff0u, 5000000u}) {
        std::string file = fixture("rgb8-none-le.tif");
        put32(file, 4, offset, false);
        MemTiff tif(file);
        EXPECT_FALSE(tif) << offset;
    }
    // A directory whose entries run past the end of the file.
    std::string cut = fixture("rgb8-lzw-rows4.tif");
    const uint32_t dir = layoutOf(cut).directories[0];
    cut.resize(dir + 20);
    EXPECT_FALSE(MemTiff(cut));
    EXPECT_TRUE(log.hasError("Can not read TIFF directory count"));
    EXPECT_TRUE(log.hasError("Can not read TIFF directory"));
}

// ------------------------------------------------------------- strip tables

TEST(TiffStrips, ImpossibleStripCountsAreRefused) {
    struct Case {
        uint32_t width, height, rowsPerStrip, tileSize;
    } cases[] = {
        {1, 0x7fffffff, 1, 0},
        {0xffffffff, 0xffffffff, 1, 0},
        {0xffffffff, 0xffffffff, 0, 16},
        {0x10000000, 0x10000000, 0, 16},
    };
    MessageLog log;
    for (const auto& c : cases) {
        TiffBuilder b = TiffBuilder::basic(c.width, c.height, 8, 1, PHOTOMETRIC_MINISBLACK, c.rowsPerStrip);
        if (c.tileSize) {
            b.fields.erase(TIFFTAG_ROWSPERSTRIP);
            b.set(TIFFTAG_TILEWIDTH, TIFF_LONG, {c.tileSize});
            b.set(TIFFTAG_TILELENGTH, TIFF_LONG, {c.tileSize});
        }
        b.strips = {std::string(64, 'x')};
        EXPECT_FALSE(MemTiff(b.build())) << c.width << "x" << c.height;
    }
    EXPECT_TRUE(log.hasErrorContaining("Too many"));
}

TEST(TiffStrips, AnOffsetPastTheEndReadsNothingNew) {
    std::string file = fixture("rgb8-lzw-rows4.tif");
    const Layout l = layoutOf(file);
    const size_t offsets = entryOf(file, l.directories[0], TIFFTAG_STRIPOFFSETS, l.bigEndian);
    setEntryValue(file, offsets, uint32_t(file.size() + 1000), l.bigEndian, 3);
    MemTiff tif(file);
    ASSERT_TRUE(tif);
    std::vector<uint8_t> two(444), three(444, 0xee);
    ASSERT_EQ(TIFFReadEncodedStrip(tif.get(), 2, two.data(), -1), 444);
    // Nothing arrives, and the codec's buffer still holds strip 2.
    ASSERT_EQ(TIFFReadEncodedStrip(tif.get(), 3, three.data(), -1), 444);
    EXPECT_EQ(two, three);
    EXPECT_EQ(readRgba(tif.get()).result, 1);
}

TEST(TiffStrips, AHugeByteCountStaysWithinTheFile) {
    for (const char* name : {"rgb8-none-le.tif", "rgb8-lzw-rows4.tif", "rgb8-zip.tif", "rgb8-packbits.tif"}) {
        SCOPED_TRACE(name);
        std::string file = fixture(name);
        const Layout l = layoutOf(file);
        const size_t counts = entryOf(file, l.directories[0], TIFFTAG_STRIPBYTECOUNTS, l.bigEndian);
        setEntryValue(file, counts, 0xfffffff0u, l.bigEndian, 0);
        MemTiff tif(file);
        ASSERT_TRUE(tif);
        std::vector<uint8_t> buf(size_t(TIFFStripSize(tif.get())));
        EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 0, buf.data(), -1), tmsize_t(buf.size()));
    }
}

// A grey picture of `strips` strips of two 4-pixel rows, strip i filled with
// the value 10 × (i + 1), directory first so that the data can be cut.
TiffBuilder bandedGrey(uint32_t strips) {
    TiffBuilder b = TiffBuilder::basic(4, 2 * strips, 8, 1, PHOTOMETRIC_MINISBLACK, 2);
    for (uint32_t i = 0; i < strips; ++i) b.strips.push_back(std::string(8, char(10 * (i + 1))));
    return b;
}

TEST(TiffStrips, AStripCutByTheEndOfTheFileKeepsTheBufferedBytes) {
    TiffBuilder b = TiffBuilder::basic(10, 8, 8, 1, PHOTOMETRIC_MINISBLACK, 2);
    for (int i = 0; i < 4; ++i) {
        std::string s;
        for (int k = 0; k < 20; ++k) s += char(i * 20 + k);
        b.strips.push_back(s);
    }
    std::string file = b.build();
    file.resize(file.size() - 13);  // the last strip keeps 7 of its 20 bytes
    MemTiff tif(file);
    ASSERT_TRUE(tif);
    MessageLog log;
    std::vector<uint8_t> two(20), three(20);
    ASSERT_EQ(TIFFReadEncodedStrip(tif.get(), 2, two.data(), -1), 20);
    ASSERT_EQ(TIFFReadEncodedStrip(tif.get(), 3, three.data(), -1), 20);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(three[k], 60 + k);
    for (int k = 7; k < 20; ++k) EXPECT_EQ(three[k], two[k]);
    EXPECT_TRUE(log.hasErrorContaining("Read error at scanline 6; got 7 bytes, expected 20"));
}

TEST(TiffStrips, ATileCutByTheEndOfTheFileFails) {
    TiffBuilder b = TiffBuilder::basic(32, 16, 8, 1, PHOTOMETRIC_MINISBLACK, 0);
    b.fields.erase(TIFFTAG_ROWSPERSTRIP);
    b.set(TIFFTAG_TILEWIDTH, TIFF_LONG, {16});
    b.set(TIFFTAG_TILELENGTH, TIFF_LONG, {16});
    b.strips = {std::string(256, 'a'), std::string(256, 'b')};
    std::string file = b.build();
    file.resize(file.size() - 1);
    MemTiff tif(file);
    ASSERT_TRUE(tif);
    std::vector<uint8_t> buf(256);
    EXPECT_EQ(TIFFReadEncodedTile(tif.get(), 0, buf.data(), -1), 256);
    EXPECT_EQ(TIFFReadEncodedTile(tif.get(), 1, buf.data(), -1), -1);
    EXPECT_EQ(TIFFReadEncodedTile(tif.get(), 2, buf.data(), -1), -1);
}

TEST(TiffStrips, AStripNumberPastTheEndReadsStripOne) {
    MemTiff four(bandedGrey(4).build());
    ASSERT_TRUE(four);
    std::vector<uint8_t> buf(8);
    for (tstrip_t s : {4u, 7u, 0xffffffffu}) {
        std::fill(buf.begin(), buf.end(), 0);
        ASSERT_EQ(TIFFReadEncodedStrip(four.get(), s, buf.data(), -1), 8) << s;
        EXPECT_EQ(buf, std::vector<uint8_t>(8, 20)) << s;
    }
    // With a single strip there is no strip 1 to read.
    MemTiff one(bandedGrey(1).build());
    ASSERT_TRUE(one);
    EXPECT_EQ(TIFFReadEncodedStrip(one.get(), 0, buf.data(), -1), 8);
    EXPECT_EQ(TIFFReadEncodedStrip(one.get(), 1, buf.data(), -1), -1);
    EXPECT_EQ(TIFFReadEncodedStrip(one.get(), 5, buf.data(), -1), -1);
}

TEST(TiffStrips, MissingOffsetsAreAcceptedAndEveryStripFails) {
    for (bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiles" : "strips");
        TiffBuilder b = bandedGrey(4);
        if (tiled) {
            b.fields.erase(TIFFTAG_ROWSPERSTRIP);
            b.set(TIFFTAG_TILEWIDTH, TIFF_LONG, {16});
            b.set(TIFFTAG_TILELENGTH, TIFF_LONG, {16});
            b.strips = {std::string(256, 'a')};
        }
        b.writeOffsets = false;
        MessageLog log;
        MemTiff tif(b.build());
        ASSERT_TRUE(tif);
        EXPECT_TRUE(log.hasError(tiled ? "TIFF directory is missing required \"TileOffsets\" field"
                                       : "TIFF directory is missing required \"StripOffsets\" field"));
        uint32_t* offsets = nullptr;
        EXPECT_EQ(TIFFGetField(tif.get(), TIFFTAG_STRIPOFFSETS, &offsets), 0);
        std::vector<uint8_t> buf(256);
        EXPECT_EQ(tiled ? TIFFReadEncodedTile(tif.get(), 0, buf.data(), -1)
                        : TIFFReadEncodedStrip(tif.get(), 0, buf.data(), -1),
                  -1);
        Raster r = readRgba(tif.get(), 1, 0x12345678);
        EXPECT_EQ(r.result, 0);
        for (uint32_t p : r.pixels) ASSERT_EQ(p, 0x12345678u);
    }
}

TEST(TiffStrips, MissingByteCountsAreEstimatedForOneStripOnly) {
    TiffBuilder one = bandedGrey(1);
    one.writeCounts = false;
    MemTiff tif(one.build());
    ASSERT_TRUE(tif);
    std::vector<uint8_t> buf(8);
    EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 0, buf.data(), -1), 8);
    EXPECT_EQ(buf, std::vector<uint8_t>(8, 10));

    TiffBuilder many = bandedGrey(3);
    many.writeCounts = false;
    MessageLog log;
    EXPECT_FALSE(MemTiff(many.build()));
    EXPECT_TRUE(log.hasError("TIFF directory is missing required \"StripByteCounts\" field"));
}

TEST(TiffStrips, RequiredFieldsStillFail) {
    MessageLog log;
    TiffBuilder noLength = bandedGrey(2);
    noLength.fields.erase(TIFFTAG_IMAGELENGTH);
    noLength.fields.erase(TIFFTAG_IMAGEWIDTH);
    EXPECT_FALSE(MemTiff(noLength.build()));
    EXPECT_TRUE(log.hasError("TIFF directory is missing required \"ImageLength\" field"));
    TiffBuilder noMap = bandedGrey(2);
    noMap.set(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, {PHOTOMETRIC_PALETTE});
    EXPECT_FALSE(MemTiff(noMap.build()));
    EXPECT_TRUE(log.hasError("TIFF directory is missing required \"Colormap\" field"));
}

// ------------------------------------------------------------- RGBA read

TEST(TiffRgbaTolerance, AnUnreadableStripIsSkippedAndTheRestStayInPlace) {
    TiffBuilder b = bandedGrey(10);
    std::string file = b.build();
    const Layout l = layoutOf(file);
    setEntryValue(file, entryOf(file, l.directories[0], TIFFTAG_STRIPBYTECOUNTS, false), 0, false, 1);
    MemTiff tif(file);
    ASSERT_TRUE(tif);
    const uint32_t fill = 0x12345678;

    Raster stop = readRgba(tif.get(), 1, fill);
    EXPECT_EQ(stop.result, 0);
    for (uint32_t y = 0; y < 20; ++y) {
        // Every strip at its own rows; the unreadable one (rows 2-3) keeps
        // the raster's initial content.
        const uint32_t want = y == 2 || y == 3 ? fill : grey(10 * (y / 2 + 1));
        for (uint32_t x = 0; x < 4; ++x) ASSERT_EQ(stop.at(x, y), want) << x << "," << y;
    }

    // Without stop-on-error the strip is drawn from what the buffer held
    // (strip 1), and everything stays in place.
    Raster go = readRgba(tif.get(), 0, fill);
    EXPECT_EQ(go.result, 1);
    for (uint32_t y = 0; y < 20; ++y) {
        const uint32_t strip = (y == 2 || y == 3) ? 0 : y / 2;
        const uint32_t v = 10 * (strip + 1);
        for (uint32_t x = 0; x < 4; ++x) ASSERT_EQ(go.at(x, y), grey(v)) << x << "," << y;
    }
}

TEST(TiffRgbaTolerance, TwentyFiveFailedStripsEndTheRead) {
    for (uint32_t bad : {24u, 25u, 30u}) {
        SCOPED_TRACE(bad);
        std::string file = bandedGrey(30).build();
        const size_t counts = entryOf(file, layoutOf(file).directories[0], TIFFTAG_STRIPBYTECOUNTS, false);
        for (uint32_t i = 0; i < bad; ++i) setEntryValue(file, counts, 0, false, i);
        MemTiff tif(file);
        ASSERT_TRUE(tif);
        Raster r = readRgba(tif.get(), 1, 0x12345678);
        EXPECT_EQ(r.result, bad >= 25 ? 25 : 0);
        // The good strips after the bad ones are drawn at their own rows,
        // unless the read ended at the 25th failure.
        for (uint32_t y = 0; y < 60; ++y) {
            const uint32_t strip = y / 2;
            const uint32_t want = strip >= bad && bad < 25 ? grey((10 * (strip + 1)) & 0xff) : 0x12345678u;
            ASSERT_EQ(r.at(0, y), want) << y;
        }
    }
}

// Tiles keep the usual rule: an unreadable tile ends its row of tiles, the
// next row of tiles is read.
TEST(TiffRgbaTolerance, AnUnreadableTileEndsItsRowOfTiles) {
    TiffBuilder b = TiffBuilder::basic(32, 32, 8, 1, PHOTOMETRIC_MINISBLACK, 0);
    b.fields.erase(TIFFTAG_ROWSPERSTRIP);
    b.set(TIFFTAG_TILEWIDTH, TIFF_LONG, {16});
    b.set(TIFFTAG_TILELENGTH, TIFF_LONG, {16});
    for (int t = 0; t < 4; ++t) b.strips.push_back(std::string(256, char(40 * (t + 1))));
    std::string file = b.build();
    setEntryValue(file, entryOf(file, layoutOf(file).directories[0], TIFFTAG_STRIPBYTECOUNTS, false), 0, false, 0);
    MemTiff tif(file);
    ASSERT_TRUE(tif);
    Raster r = readRgba(tif.get(), 1, 0x12345678);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.at(0, 0), 0x12345678u);
    EXPECT_EQ(r.at(31, 15), 0x12345678u);
    EXPECT_EQ(r.at(0, 16), grey(120));
    EXPECT_EQ(r.at(31, 31), grey(160));
}

// Separate planes stop at the first plane that cannot be read.
TEST(TiffRgbaTolerance, AnUnreadablePlaneStopsASeparatePlaneRead) {
    std::string file = fixture("rgb8-separate-none.tif");
    const Layout l = layoutOf(file);
    // Strip 1 of the green plane (rows 8 to 15) is strip 5.
    setEntryValue(file, entryOf(file, l.directories[0], TIFFTAG_STRIPBYTECOUNTS, l.bigEndian), 0, l.bigEndian, 5);
    MemTiff damaged(file);
    MemTiff intact(fixture("rgb8-separate-none.tif"));
    ASSERT_TRUE(damaged && intact);
    Raster bad = readRgba(damaged.get(), 1, 0x12345678);
    Raster good = readRgba(intact.get());
    EXPECT_EQ(bad.result, 0);
    for (uint32_t y = 0; y < 29; ++y)
        for (uint32_t x = 0; x < 37; ++x) ASSERT_EQ(bad.at(x, y), y < 8 ? good.at(x, y) : 0x12345678u) << x << "," << y;
}

TEST(TiffRgbaTolerance, DamagedDataNeverOverruns) {
    // Every fixture with its stored data overwritten, cut, or its strip
    // tables shifted: the reads return something defined.
    for (const auto& page : manifest()) {
        if (page.page != 0) continue;
        SCOPED_TRACE(page.file);
        const std::string intact = fixture(page.file);
        for (int mode = 0; mode < 4; ++mode) {
            std::string file = intact;
            if (mode == 0)
                for (size_t i = 8; i < file.size() / 2; i += 7) file[i] = char(file[i] ^ 0x5a);
            if (mode == 1) file.resize(file.size() * 2 / 3);
            if (mode == 2)
                for (size_t i = 8; i < file.size() / 2; ++i) file[i] = char(0xff);
            if (mode == 3) {
                const Layout l = layoutOf(file);
                if (l.directories.empty()) continue;
                for (uint16_t tag : {TIFFTAG_STRIPOFFSETS, TIFFTAG_TILEOFFSETS})
                    if (size_t e = entryOf(file, l.directories[0], tag, l.bigEndian))
                        setEntryValue(file, e, uint32_t(file.size() - 3), l.bigEndian, 0);
            }
            MemTiff tif(file);
            if (!tif) continue;
            Raster r = readRgba(tif.get(), 0);
            Raster s = readRgba(tif.get(), 1);
            (void)r;
            (void)s;
        }
    }
}

// YCbCr colour coefficients that are NaN or infinite are ignored (the
// defaults draw the page); finite extremes give some defined picture. Under
// the sanitizers a coefficient reaching the fixed-point tables unchecked
// would be an undefined conversion.
TEST(TiffRgbaTolerance, NonFiniteColourCoefficientsAreIgnored) {
    auto bits = [](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    const uint32_t nan = bits(std::numeric_limits<float>::quiet_NaN());
    const uint32_t inf = bits(std::numeric_limits<float>::infinity());
    auto page = [](const TiffBuilder::Field* luma, const TiffBuilder::Field* refBW) {
        TiffBuilder b = TiffBuilder::basic(4, 4, 8, 3, PHOTOMETRIC_YCBCR, 4);
        b.set(TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, {1, 1});
        std::string strip;
        for (int i = 0; i < 48; ++i) strip += char(i * 5 + 17);
        b.strips.push_back(strip);
        if (luma) b.fields[TIFFTAG_YCBCRCOEFFICIENTS] = *luma;
        if (refBW) b.fields[TIFFTAG_REFERENCEBLACKWHITE] = *refBW;
        return b.build();
    };
    MemTiff plain(page(nullptr, nullptr));
    const std::string want = digestOf(plain.get());
    const TiffBuilder::Field ignored[][2] = {
        {{TIFF_FLOAT, {nan, bits(0.587f), bits(0.114f)}}, {}},
        {{TIFF_FLOAT, {inf, inf, bits(0.114f)}}, {}},
        {{}, {TIFF_FLOAT, {0, bits(255), inf, inf, bits(128), bits(255)}}},
        {{}, {TIFF_FLOAT, {nan, bits(255), bits(128), bits(255), bits(128), nan}}},
    };
    for (const auto& c : ignored) {
        SCOPED_TRACE(&c - ignored);
        MemTiff tif(page(c[0].values.empty() ? nullptr : &c[0], c[1].values.empty() ? nullptr : &c[1]));
        ASSERT_TRUE(tif);
        EXPECT_EQ(digestOf(tif.get()), want);
    }
    const TiffBuilder::Field extremeLuma{TIFF_FLOAT, {bits(3e38f), bits(1e-38f), bits(-3e38f)}};
    const TiffBuilder::Field extremeRefBW{TIFF_FLOAT, {bits(-3e38f), bits(3e38f), bits(5), bits(5), bits(3e38f), 0}};
    MemTiff extreme(page(&extremeLuma, &extremeRefBW));
    EXPECT_EQ(readRgba(extreme.get()).result, 1);
}

// ------------------------------------------------------------- schemes

TEST(TiffSchemes, SchemesNotBuiltFailAtDirectorySetup) {
    const std::pair<uint16_t, const char*> notBuilt[] = {
        {34661, "ISO JBIG"}, {32909, "PixarLog"},
    };
    for (auto [scheme, name] : notBuilt) {
        SCOPED_TRACE(name);
        TiffBuilder b = bandedGrey(2);
        b.set(TIFFTAG_COMPRESSION, TIFF_SHORT, {scheme});
        MessageLog log;
        EXPECT_FALSE(MemTiff(b.build()));
        EXPECT_TRUE(log.hasError(std::string(name) + " compression support is not configured"));
        EXPECT_EQ(TIFFIsCODECConfigured(scheme), 0);
        ASSERT_NE(TIFFFindCODEC(scheme), nullptr);
        EXPECT_STREQ(TIFFFindCODEC(scheme)->name, name);
    }
    for (uint16_t scheme : {1, 5, 32773, 7, 6, 32946, 8, 2, 32771, 3, 4, 32809, 32766, 34676, 34677}) EXPECT_EQ(TIFFIsCODECConfigured(scheme), 1) << scheme;
}

TEST(TiffSchemes, AnUnknownSchemeOpensAndFailsToDecode) {
    TiffBuilder b = bandedGrey(2);
    b.set(TIFFTAG_COMPRESSION, TIFF_SHORT, {12345});
    MessageLog log;
    MemTiff tif(b.build());
    ASSERT_TRUE(tif);
    EXPECT_EQ(TIFFFindCODEC(12345), nullptr);
    std::vector<uint8_t> buf(8);
    EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 0, buf.data(), -1), -1);
    EXPECT_TRUE(log.hasError("Compression scheme 12345 strip decoding is not implemented"));
    char emsg[1024];
    EXPECT_EQ(TIFFRGBAImageOK(tif.get(), emsg), 0);
    EXPECT_EQ(readRgba(tif.get()).result, 0);
}

}  // namespace
}  // namespace zol::test::tiff

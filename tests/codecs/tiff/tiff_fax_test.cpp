// The bilevel, small-sample and SGILog schemes: every fixture of
// tests/data/tiff/fax/ (tiffcp's Group 3 1-D/2-D with and without fill
// bits, Group 4 in strips, rows and tiles, fill order 2, min-is-white and
// min-is-black, rows wider than 2560 pixels, fax2tiff's Class F file, and
// the script's own RLE, RLE/W, ThunderScan, NeXT and SGILog files;
// scripts/make-tiff-fax-fixtures.py) read as RGBA against what tiff2rgba
// reads; the Group 4 encoder against tiffcp's bytes; damaged strips, which
// must stay inside their row and strip, keep the strips around them and
// resynchronise Group 3 at the next end of line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "codecs/tiff/tiff_fax3.h"
#include "codecs/tiff/tiff_fax3_coders.h"
#include "codecs/tiff/tiff_internal.h"
#include "sha256.h"
#include "test_support.h"
#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

struct FaxFixture {
    std::string file;
    uint32_t width = 0, height = 0;
    std::string digest, source;
};

std::vector<FaxFixture> faxManifest() {
    return readManifest<FaxFixture>("fax", [](std::istringstream& s, FaxFixture& r) {
        s >> r.file >> r.width >> r.height >> r.digest >> r.source;
    });
}

std::string faxFixture(const std::string& name) { return fixture("fax/" + name); }
uint16_t compressionOf(TIFF* tif) {
    uint16_t c = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &c);
    return c;
}

// Every strip decoded, in order; "" for a strip that fails.
std::vector<std::string> decodeStrips(TIFF* tif, bool* allOk = nullptr) {
    std::vector<std::string> out;
    if (allOk) *allOk = true;
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        const size_t size = size_t(TIFFStripSize(tif));
        // Guard bytes after the strip: no decoder may write there.
        std::string buf(size + 64, '\xa5');
        const tmsize_t n = TIFFReadEncodedStrip(tif, s, buf.data(), tmsize_t(size));
        EXPECT_EQ(buf.substr(size), std::string(64, '\xa5')) << "written past strip " << s;
        if (n < 0 && allOk) *allOk = false;
        out.push_back(n < 0 ? std::string() : buf.substr(0, size_t(n)));
    }
    return out;
}

// ------------------------------------------------------------- the corpus

TEST(TiffFaxReference, EveryFileReadsAsLibtiffReadsIt) {
    const auto files = faxManifest();
    ASSERT_GE(files.size(), 20u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        MemTiff tif(faxFixture(f.file));
        ASSERT_TRUE(tif);
        MessageLog log;
        const Raster got = readRgba(tif.get());
        EXPECT_EQ(got.result, 1);
        EXPECT_TRUE(log.errors().empty()) << log.errors().front();
        EXPECT_TRUE(log.warnings().empty()) << log.warnings().front();
        ASSERT_EQ(got.width, f.width);
        ASSERT_EQ(got.height, f.height);
        EXPECT_EQ(digest(got.topDownBytes()), f.digest);
        if (std::getenv("ZOL_TIFF_DUMP") && digest(got.topDownBytes()) != f.digest)
            writeFile(fs::path(std::getenv("ZOL_TIFF_DUMP")) / (f.file + ".rgba"), got.topDownBytes());
    }
}

// Each code of the tables is found by the decoder's lookup as itself.
TEST(TiffFaxReference, TheLookupTablesHoldEveryCode) {
    struct Set {
        const FaxCode* codes;
        size_t n;
        bool black;
        FaxRunKind kind;
    } sets[] = {
        {kFaxWhiteTerminating, 64, false, FaxRunKind::Terminating},
        {kFaxBlackTerminating, 64, true, FaxRunKind::Terminating},
        {kFaxWhiteMakeUp, 27, false, FaxRunKind::MakeUp},
        {kFaxBlackMakeUp, 27, true, FaxRunKind::MakeUp},
        {kFaxSharedMakeUp, 13, false, FaxRunKind::MakeUp},
        {kFaxSharedMakeUp, 13, true, FaxRunKind::MakeUp},
    };
    for (const Set& s : sets) {
        const FaxRunEntry* table = tiffFaxRunTable(s.black);
        for (size_t i = 0; i < s.n; ++i) {
            const FaxCode& c = s.codes[i];
            for (uint32_t tail : {0u, (1u << (kFaxRunPeek - c.bits)) - 1}) {
                const FaxRunEntry& e = table[(uint32_t(c.code) << (kFaxRunPeek - c.bits)) | tail];
                EXPECT_EQ(int(e.kind), int(s.kind)) << c.run;
                EXPECT_EQ(e.bits, c.bits) << c.run;
                EXPECT_EQ(e.run, c.run);
            }
        }
    }
}

// ------------------------------------------------------------- rows

// The packed row a list of changing elements describes, pixel by pixel.
std::vector<uint8_t> rowByPixels(uint32_t width, const FaxChanges& changes) {
    std::vector<uint8_t> row(tiffFaxRowBytes(width), 0);
    unsigned colour = 0;
    size_t k = 0;
    for (uint32_t x = 0; x < width; ++x) {
        for (; k < changes.size() && changes[k] == x; ++k) colour ^= 1u;
        if (colour) row[x >> 3] |= uint8_t(0x80u >> (x & 7u));
    }
    return row;
}

// Rows are written from their changes a 64-pixel word at a time: runs that
// start or end on byte and word edges, run through the partial last word,
// reach the width or (an odd count) run to it, in rows of every width
// around the word size; nothing is written past the row.
TEST(TiffFaxRows, ChangesFillTheirRowsExactly) {
    struct Case {
        uint32_t width;
        FaxChanges changes;
    };
    std::vector<Case> cases = {
        {1, {}}, {1, {0}}, {7, {2, 5}}, {8, {7}}, {64, {0}}, {64, {63}}, {65, {63, 64}}, {65, {64}},
        {130, {1, 63, 64, 127, 128}}, {130, {5, 129}}, {200, {0, 8, 16, 192}}, {203, {60, 70, 150, 202}},
        {5300, {0, 2, 64, 1000, 2561, 5299}},
    };
    std::mt19937 rng(11);
    for (uint32_t width = 1; width <= 200; ++width)
        for (int round = 0; round < 4; ++round) {
            Case c{width, {}};
            for (uint32_t x = 0; x < width; ++x)
                if (rng() % (round + 2) == 0) c.changes.push_back(x);
            cases.push_back(c);
        }
    for (const Case& c : cases) {
        const size_t bytes = tiffFaxRowBytes(c.width);
        std::vector<uint8_t> row(bytes + 16, 0xa5);
        tiffFaxFillRow(row.data(), c.width, c.changes);
        EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + bytes), rowByPixels(c.width, c.changes))
            << "width " << c.width << ", " << c.changes.size() << " changes";
        EXPECT_EQ(std::vector<uint8_t>(row.begin() + bytes, row.end()), std::vector<uint8_t>(16, 0xa5))
            << "written past a row of " << c.width;
    }
}

// ------------------------------------------------------------- encoding

// Our Group 4 strips are byte for byte what tiffcp writes for the same rows.
TEST(TiffFaxEncode, Group4StripsAreTiffcpsBytes) {
    unsigned checked = 0;
    for (const auto& f : faxManifest()) {
        if (f.source == "-") continue;
        MemTiff tif(faxFixture(f.file));
        ASSERT_TRUE(tif);
        if (compressionOf(tif.get()) != COMPRESSION_CCITTFAX4 || TIFFIsTiled(tif.get())) continue;
        SCOPED_TRACE(f.file);
        uint16_t fillOrder = 1;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_FILLORDER, &fillOrder);
        MemTiff src(faxFixture(f.source));
        ASSERT_TRUE(src);
        const size_t rowBytes = (f.width + 7) / 8;
        std::string rows(rowBytes * f.height, '\0');
        for (uint32_t y = 0; y < f.height; ++y)
            ASSERT_EQ(TIFFReadScanline(src.get(), rows.data() + y * rowBytes, y, 0), 1);
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif.get()); ++s) {
            const uint32_t first = s * rowsPerStrip;
            const uint32_t n = std::min(rowsPerStrip, f.height - first);
            std::vector<uint8_t> ours;
            tiffFax4Encode(reinterpret_cast<const uint8_t*>(rows.data()) + first * rowBytes, n, f.width, ours);
            if (fillOrder == FILLORDER_LSB2MSB) tiffReverseBits(ours.data(), ours.size());
            std::string theirs(ours.size() + 16, '\0');
            const tmsize_t got = TIFFReadRawStrip(tif.get(), s, theirs.data(), tmsize_t(theirs.size()));
            ASSERT_GT(got, 0);
            theirs.resize(size_t(got));
            EXPECT_EQ(std::string(ours.begin(), ours.end()), theirs) << "strip " << s;
        }
        ++checked;
    }
    EXPECT_GE(checked, 4u);
}

// What the writer makes of 1-bit rows in Group 4 reads back as those rows.
TEST(TiffFaxEncode, TheWriterWritesGroup4Pages) {
    MemTiff src(faxFixture("bilevel-none.tif"));
    ASSERT_TRUE(src);
    const uint32_t w = 203, h = 67;
    std::vector<std::string> rows(h, std::string((w + 7) / 8, '\0'));
    for (uint32_t y = 0; y < h; ++y) ASSERT_EQ(TIFFReadScanline(src.get(), rows[y].data(), y, 0), 1);

    CxMemFile file;
    {
        TIFFHandle out(TIFFCxFileOpen(&file, "w"));
        ASSERT_TRUE(out);
        TIFFSetField(out.get(), TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(out.get(), TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(out.get(), TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(out.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(out.get(), TIFFTAG_PHOTOMETRIC, int(PHOTOMETRIC_MINISWHITE));
        TIFFSetField(out.get(), TIFFTAG_COMPRESSION, int(COMPRESSION_CCITTFAX4));
        TIFFSetField(out.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(16));
        for (uint32_t y = 0; y < h; ++y) ASSERT_EQ(TIFFWriteScanline(out.get(), rows[y].data(), y, 0), 1);
        ASSERT_TRUE(TIFFWriteDirectory(out.get()));
    }
    const std::string bytes(reinterpret_cast<const char*>(file.Buffer()), size_t(file.Size()));
    MemTiff back(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(compressionOf(back.get()), COMPRESSION_CCITTFAX4);
    for (uint32_t y = 0; y < h; ++y) {
        std::string row(rows[y].size(), '\0');
        ASSERT_EQ(TIFFReadScanline(back.get(), row.data(), y, 0), 1);
        EXPECT_EQ(row, rows[y]) << "row " << y;
    }
    // The same strips tiffcp makes of these rows.
    MemTiff theirs(faxFixture("bilevel-g4.tif"));
    ASSERT_TRUE(theirs);
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(theirs.get()); ++s) {
        std::string a(4096, '\0'), b(4096, '\0');
        const tmsize_t na = TIFFReadRawStrip(back.get(), s, a.data(), 4096);
        const tmsize_t nb = TIFFReadRawStrip(theirs.get(), s, b.data(), 4096);
        ASSERT_GT(na, 0);
        EXPECT_EQ(a.substr(0, size_t(na)), b.substr(0, size_t(nb))) << "strip " << s;
    }
}

TEST(TiffFaxEncode, OnlyOneBitSamplesAndGroup4Encode) {
    struct Case {
        const char* what;
        uint16_t bits, compression;
        const char* message;
    } cases[] = {
        {"8-bit Group 4", 8, COMPRESSION_CCITTFAX4, "Bits/sample must be 1 for Group 3/4 encoding/decoding"},
        {"Group 3", 1, COMPRESSION_CCITTFAX3, "CCITT Group 3 strip encoding is not implemented"},
        {"CCITT RLE", 1, COMPRESSION_CCITTRLE, "CCITT RLE strip encoding is not implemented"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CxMemFile file;
        TIFFHandle out(TIFFCxFileOpen(&file, "w"));
        ASSERT_TRUE(out);
        TIFFSetField(out.get(), TIFFTAG_IMAGEWIDTH, uint32_t(8));
        TIFFSetField(out.get(), TIFFTAG_IMAGELENGTH, uint32_t(1));
        TIFFSetField(out.get(), TIFFTAG_BITSPERSAMPLE, int(c.bits));
        TIFFSetField(out.get(), TIFFTAG_COMPRESSION, int(c.compression));
        MessageLog log;
        uint8_t row[8] = {};
        EXPECT_EQ(TIFFWriteScanline(out.get(), row, 0, 0), -1);
        EXPECT_TRUE(log.hasError(c.message));
    }
}

// ------------------------------------------------------------- damage

struct StripPlace {
    uint32_t offset, count;
};

std::vector<StripPlace> stripPlaces(TIFF* tif) {
    uint32_t *offsets = nullptr, *counts = nullptr;
    std::vector<StripPlace> out;
    if (!TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts))
        return out;
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) out.push_back({offsets[s], counts[s]});
    return out;
}

// Flipped bits, cut strips and garbage in one strip of every file: nothing
// is written past a strip, the other strips decode as before, and the RGBA
// read ends.
TEST(TiffFaxDamage, DamageStaysInItsStrip) {
    std::mt19937 rnd(20261222);
    for (const auto& f : faxManifest()) {
        const std::string good = faxFixture(f.file);
        MemTiff ref(good);
        ASSERT_TRUE(ref);
        if (compressionOf(ref.get()) == COMPRESSION_NONE) continue;
        SCOPED_TRACE(f.file);
        const std::vector<std::string> expected = decodeStrips(ref.get());
        const std::vector<StripPlace> places = stripPlaces(ref.get());
        ASSERT_FALSE(places.empty());
        const Layout layout = layoutOf(good);
        const size_t countsEntry = entryOf(good, layout.directories[0],
                                           TIFFIsTiled(ref.get()) ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS,
                                           layout.bigEndian);
        for (int trial = 0; trial < 40; ++trial) {
            std::string bad = good;
            const size_t s = rnd() % places.size();
            const StripPlace p = places[s];
            const int kind = trial % 4;
            if (kind == 0 || kind == 1) {
                for (int k = 0; k <= kind * 3; ++k) {
                    const size_t bit = rnd() % (size_t(p.count) * 8);
                    bad[p.offset + bit / 8] = char(uint8_t(bad[p.offset + bit / 8]) ^ (0x80u >> (bit % 8)));
                }
            } else if (kind == 2) {
                setEntryValue(bad, countsEntry, p.count / 2 + 1, layout.bigEndian, s);
            } else {
                for (uint32_t i = 0; i < p.count; ++i) bad[p.offset + i] = char(rnd());
            }
            MemTiff tif(bad);
            ASSERT_TRUE(tif);
            MessageLog quiet;
            const std::vector<std::string> got = decodeStrips(tif.get());
            ASSERT_EQ(got.size(), expected.size());
            for (size_t k = 0; k < got.size(); ++k)
                if (k != s) {
                    EXPECT_EQ(got[k], expected[k]) << "trial " << trial << " strip " << k;
                }
            const Raster r = readRgba(tif.get());
            EXPECT_EQ(r.width, f.width);
        }
    }
}

// Rows of one strip as the reader decodes them (scanline by scanline, so a
// strip that fails still gives the rows before the failure).
std::vector<std::string> stripRows(TIFF* tif, uint32_t first, uint32_t n, std::vector<int>* results = nullptr) {
    std::vector<std::string> rows;
    const size_t rowBytes = size_t(TIFFScanlineSize(tif));
    for (uint32_t y = first; y < first + n; ++y) {
        std::string row(rowBytes, '\0');
        const int r = TIFFReadScanline(tif, row.data(), y, 0);
        if (results) results->push_back(r);
        rows.push_back(r == 1 ? row : std::string());
    }
    return rows;
}

// Bit positions in a strip where an end-of-line code ends (eleven zero bits
// or more, then a 1).
std::vector<size_t> eolEnds(const std::string& file, StripPlace p) {
    std::vector<size_t> out;
    unsigned zeros = 0;
    for (size_t bit = 0; bit < size_t(p.count) * 8; ++bit) {
        const bool one = (uint8_t(file[p.offset + bit / 8]) >> (7 - bit % 8)) & 1u;
        if (!one) {
            ++zeros;
            continue;
        }
        if (zeros >= 11) out.push_back(bit + 1);
        zeros = 0;
    }
    return out;
}

// A bad code word in a Group 3 row ends that row; the next end of line
// brings the rows after it back.
TEST(TiffFaxDamage, Group3ResynchronisesAtTheNextEndOfLine) {
    for (const char* name : {"bilevel-g3-1d.tif", "bilevel-g3-2d.tif", "bilevel-g3-1d-fill.tif"}) {
        SCOPED_TRACE(name);
        const std::string good = faxFixture(name);
        MemTiff ref(good);
        ASSERT_TRUE(ref);
        const std::vector<std::string> expected = stripRows(ref.get(), 0, 16);
        const StripPlace p = stripPlaces(ref.get())[0];
        const std::vector<size_t> eols = eolEnds(good, p);
        ASSERT_EQ(eols.size(), 16u);
        // In row 5, zero bits turned to 1 (which makes no end-of-line code):
        // every such change of the row's first bits.
        unsigned damaging = 0, inStep = 0;
        for (size_t bit = eols[5] + 1; bit < eols[6] - 12 && bit < eols[5] + 40; ++bit) {
            std::string bad = good;
            char& byte = bad[p.offset + bit / 8];
            if (uint8_t(byte) & (0x80u >> (bit % 8))) continue;
            byte = char(uint8_t(byte) | (0x80u >> (bit % 8)));
            MemTiff tif(bad);
            ASSERT_TRUE(tif);
            MessageLog log;
            const std::vector<std::string> got = stripRows(tif.get(), 0, 16);
            if (!log.errors().empty() || !log.warnings().empty()) ++damaging;
            for (int y = 0; y < 5; ++y) EXPECT_EQ(got[y], expected[y]) << "bit " << bit << " row " << y;
            if (std::strcmp(name, "bilevel-g3-2d.tif") == 0) continue;  // rows below are coded against row 5
            // A code misread across the next end of line takes that code
            // with it, and the decoder resumes one row further on.
            bool resumed = false;
            for (int shift = 0; shift <= 1 && !resumed; ++shift) {
                resumed = true;
                for (int y = 7; y + shift < 16; ++y) resumed = resumed && got[y] == expected[y + shift];
                if (resumed && shift == 0) ++inStep;
            }
            EXPECT_TRUE(resumed) << "bit " << bit;
        }
        EXPECT_GT(damaging, 0u);
        if (std::strcmp(name, "bilevel-g3-2d.tif") != 0) {
            EXPECT_GT(inStep, 0u);
        }
    }
}

// Group 4 has no end-of-line codes to resume at: a bad code word or the end
// of the data ends the strip; the rows before stay, the rest are white, and
// the strip counts as read.
TEST(TiffFaxDamage, Group4DamageEndsTheStrip) {
    const std::string good = faxFixture("bilevel-g4-onestrip.tif");
    MemTiff ref(good);
    ASSERT_TRUE(ref);
    const uint32_t h = 67;
    const std::vector<std::string> expected = stripRows(ref.get(), 0, h);
    const StripPlace p = stripPlaces(ref.get())[0];
    const Layout layout = layoutOf(good);
    const size_t countsEntry = entryOf(good, layout.directories[0], TIFFTAG_STRIPBYTECOUNTS, layout.bigEndian);

    std::string cut = good;
    setEntryValue(cut, countsEntry, p.count / 2, layout.bigEndian);
    MemTiff tif(cut);
    ASSERT_TRUE(tif);
    MessageLog log;
    const std::vector<std::string> got = stripRows(tif.get(), 0, h);
    EXPECT_TRUE(log.hasErrorContaining("Premature EOF") || !log.warnings().empty());
    uint32_t same = 0;
    while (same < h && got[same] == expected[same]) ++same;
    EXPECT_GT(same, 10u);
    EXPECT_LT(same, h);
    const std::string white(expected[0].size(), '\0');
    for (uint32_t y = same + 1; y < h; ++y) EXPECT_EQ(got[y], white) << "row " << y;
    EXPECT_EQ(readRgba(tif.get()).result, 1);
}

// Group 3 and RLE strips cut short fail, as the reference decoder's do; the
// rows decoded before the cut still read.
TEST(TiffFaxDamage, ACutGroup3OrRleStripKeepsItsFirstRows) {
    for (const char* name : {"bilevel-g3-1d.tif", "bilevel-g3-2d-fill.tif", "bilevel-rle.tif", "bilevel-rlew.tif"}) {
        SCOPED_TRACE(name);
        const std::string good = faxFixture(name);
        MemTiff ref(good);
        ASSERT_TRUE(ref);
        const std::vector<std::string> expected = stripRows(ref.get(), 0, 16);
        const StripPlace p = stripPlaces(ref.get())[0];
        const Layout layout = layoutOf(good);
        std::string cut = good;
        setEntryValue(cut, entryOf(good, layout.directories[0], TIFFTAG_STRIPBYTECOUNTS, layout.bigEndian),
                      p.count / 2, layout.bigEndian);
        MemTiff tif(cut);
        ASSERT_TRUE(tif);
        MessageLog log;
        std::string strip(size_t(TIFFStripSize(tif.get())), '\0');
        EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 0, strip.data(), -1), -1);
        std::vector<int> results;
        const std::vector<std::string> got = stripRows(tif.get(), 0, 16, &results);
        uint32_t same = 0;
        while (same < 16 && results[same] == 1 && got[same] == expected[same]) ++same;
        EXPECT_GE(same, 4u);
        EXPECT_LT(same, 16u);
        // The strips after it are whole.
        EXPECT_EQ(stripRows(tif.get(), 16, 16), stripRows(ref.get(), 16, 16));
    }
}

// Uncompressed mode is refused: the row ends there with the message, in
// 1-D and 2-D rows.
TEST(TiffFaxDamage, UncompressedModeIsRefused) {
    struct Case {
        const char* what;
        uint16_t compression;
        uint32_t t4Options;
        std::string data;
    } cases[] = {
        // 000000001111 after the end of line
        {"Group 3 1-D", COMPRESSION_CCITTFAX3, 0, std::string("\x00\x10\x0f\x00", 4)},
        // end of line, tag 0, 0000001111
        {"Group 3 2-D", COMPRESSION_CCITTFAX3, 1, std::string("\x00\x10\x1e\x00", 4)},
        {"Group 4", COMPRESSION_CCITTFAX4, 0, std::string("\x03\xc0\x00\x00", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffBuilder b = TiffBuilder::basic(16, 1, 1, 1, PHOTOMETRIC_MINISWHITE, 1);
        b.set(TIFFTAG_COMPRESSION, TIFF_SHORT, {c.compression});
        if (c.t4Options) b.set(TIFFTAG_T4OPTIONS, TIFF_LONG, {c.t4Options});
        b.strips = {c.data};
        MemTiff tif(b.build());
        ASSERT_TRUE(tif);
        MessageLog log;
        uint8_t row[2] = {0xff, 0xff};
        TIFFReadEncodedStrip(tif.get(), 0, row, 2);
        EXPECT_TRUE(log.hasError("Uncompressed data (not supported) at line 0 of strip 0 (x 0)"));
    }
}

TEST(TiffFaxDamage, OnlyOneBitSamplesDecode) {
    TiffBuilder b = TiffBuilder::basic(4, 1, 8, 1, PHOTOMETRIC_MINISBLACK, 1);
    b.set(TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_CCITTFAX4});
    b.strips = {std::string(4, '\0')};
    MemTiff tif(b.build());
    ASSERT_TRUE(tif);
    MessageLog log;
    uint8_t row[4];
    EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 0, row, 4), -1);
    EXPECT_TRUE(log.hasError("Bits/sample must be 1 for Group 3/4 encoding/decoding"));
}

}  // namespace
}  // namespace zol::test::tiff

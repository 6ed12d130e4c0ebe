// The old-style JPEG scheme (compression 6): every fixture of
// tests/data/tiff/ojpeg/ (an interchange stream with one strip or strips
// cut at its restart markers, tables in the table fields with strips of
// entropy-coded data, strips that are streams of their own; YCbCr 2x2,
// 2x1 and 1x1, grey, Photometric RGB over YCbCr streams) read as RGBA
// against tiff2rgba (djpeg where tiff2rgba refuses the file), made by
// scripts/make-tiff-ojpeg-fixtures.py; the fields and their bounds; the
// corrections libtiff makes to such directories; damaged strips, which end
// (never loop) and spare the strips around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "../../recovery/tiff_page_manifest.h"
#include "image/cx_image.h"
#include "sha256.h"
#include "test_support.h"
#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

// Largest difference allowed between one of our samples and the oracle's:
// none. Against tiff2rgba both sides decode with the integer IDCT and draw
// YCbCr with libtiff's RGBA conversion (chroma replicated); djpeg -nosmooth
// (the reference of the files tiff2rgba refuses) gives the same samples
// for these pictures. The largest difference is reported on failure.
constexpr int kSampleTolerance = 0;

struct OJpegPage {
    std::string file;
    unsigned page = 0;
    uint32_t width = 0, height = 0;
    std::string reference, digest, oracle;
};

std::vector<OJpegPage> ojpegManifest() {
    return readManifest<OJpegPage>("ojpeg", [](std::istringstream& s, OJpegPage& r) {
        s >> r.file >> r.page >> r.width >> r.height >> r.reference >> r.digest >> r.oracle;
    });
}

std::string ojpegFixture(const std::string& name) { return fixture("ojpeg/" + name); }

Raster referenceRaster(const std::string& file) {
    MemTiff ref(ojpegFixture(file.substr(0, file.size() - 4) + ".rgba.tif"));
    EXPECT_TRUE(ref);
    return ref ? readRgba(ref.get()) : Raster();
}

// ------------------------------------------------------------- the corpus

TEST(TiffOJpegReference, EveryFileReadsAsItsOracleReadsIt) {
    const auto pages = ojpegManifest();
    ASSERT_GE(pages.size(), 12u);
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file + " (" + p.oracle + ")");
        MemTiff ref(ojpegFixture(p.reference));
        ASSERT_TRUE(ref);
        const Raster expected = readRgba(ref.get());
        ASSERT_EQ(digest(expected.topDownBytes()), p.digest) << "the reference file itself";

        MemTiff tif(ojpegFixture(p.file));
        ASSERT_TRUE(tif);
        MessageLog log;
        const Raster got = readRgba(tif.get());
        EXPECT_EQ(got.result, 1);
        EXPECT_TRUE(log.errors().empty()) << log.errors().front();
        ASSERT_EQ(got.width, p.width);
        ASSERT_EQ(got.height, p.height);
        const std::string bytes = got.topDownBytes();
        const int worst = maxDifference(bytes, expected.topDownBytes());
        EXPECT_LE(worst, kSampleTolerance);
        EXPECT_EQ(digest(bytes), p.digest);
        if (std::getenv("ZOL_TIFF_DUMP") && worst != 0)
            writeFile(fs::path(std::getenv("ZOL_TIFF_DUMP")) / (p.file + ".rgba"), bytes);
    }
}

// Strips read one by one, in any order, give the rows the RGBA reader
// draws: each strip is decoded on its own.
TEST(TiffOJpegReference, StripsReadInAnyOrderGiveTheSameSamples) {
    for (const char* name : {"tables-ycbcr22-strips16.tif", "jif-ycbcr22-strips32-rst.tif", "soi-first-ycbcr22-strips16.tif",
                             "tables-ycbcr22-strips32-rst16.tif", "tables-grey-strips8.tif"}) {
        SCOPED_TRACE(name);
        MemTiff forward(ojpegFixture(name)), backward(ojpegFixture(name));
        ASSERT_TRUE(forward && backward);
        const tstrip_t n = TIFFNumberOfStrips(forward.get());
        ASSERT_GT(n, 1u);
        const size_t size = size_t(TIFFStripSize(forward.get()));
        std::vector<std::string> first(n);
        for (tstrip_t s = 0; s < n; ++s) {
            first[s].assign(size, '\0');
            ASSERT_GT(TIFFReadEncodedStrip(forward.get(), s, first[s].data(), -1), 0) << "strip " << s;
        }
        for (tstrip_t s = n; s-- > 0;) {
            std::string again(size, '\0');
            ASSERT_GT(TIFFReadEncodedStrip(backward.get(), s, again.data(), -1), 0) << "strip " << s;
            EXPECT_EQ(again, first[s]) << "strip " << s;
        }
    }
}

// The image object's page decode (what TIFF recovery runs) gives the same
// pixels: YCbCr through the RGBA reader, grey through strip reads.
TEST(TiffOJpegReference, TheImageObjectDecodesThePages) {
    for (const char* name : {"jif-ycbcr22-strips32-rst.tif", "tables-grey-strips8.tif", "soi-own-grey-strips8.tif"}) {
        SCOPED_TRACE(name);
        std::string bytes = ojpegFixture(name);
        CxMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        CxImage image;
        ASSERT_TRUE(image.Decode(file, FORMAT_TIF)) << image.GetLastError();
        const Raster want = referenceRaster(name);
        ASSERT_EQ(image.GetWidth(), want.width);
        ASSERT_EQ(image.GetHeight(), want.height);
        std::string rgb;
        for (uint32_t y = 0; y < want.height; ++y)
            for (uint32_t x = 0; x < want.width; ++x) {
                const uint32_t p = want.at(x, y);
                rgb += char(TIFFGetR(p));
                rgb += char(TIFFGetG(p));
                rgb += char(TIFFGetB(p));
            }
        EXPECT_EQ(tiffpage::rgbTopDown(image), rgb);
    }
}

// ------------------------------------------------------------- fields

TEST(TiffOJpegFields, FieldsReadFromTheDirectory) {
    MemTiff jif(ojpegFixture("jif-ycbcr22-strips32-rst.tif"));
    ASSERT_TRUE(jif);
    uint16_t proc = 0, interval = 0;
    uint32_t offset = 0, length = 0;
    EXPECT_EQ(TIFFGetField(jif.get(), TIFFTAG_JPEGPROC, &proc), 1);
    EXPECT_EQ(proc, JPEGPROC_BASELINE);
    EXPECT_EQ(TIFFGetField(jif.get(), TIFFTAG_JPEGIFOFFSET, &offset), 1);
    EXPECT_EQ(offset, 8u);
    EXPECT_EQ(TIFFGetField(jif.get(), TIFFTAG_JPEGIFBYTECOUNT, &length), 1);
    EXPECT_GT(length, 100u);
    EXPECT_EQ(TIFFGetField(jif.get(), TIFFTAG_JPEGRESTARTINTERVAL, &interval), 1);
    EXPECT_EQ(interval, 4u);  // 61 pixels: four MCUs across
    uint32_t count = 0;
    const uint32_t* offsets = nullptr;
    EXPECT_EQ(TIFFGetField(jif.get(), TIFFTAG_JPEGQTABLES, &count, &offsets), 0);

    MemTiff tables(ojpegFixture("tables-ycbcr22-strips16.tif"));
    ASSERT_TRUE(tables);
    EXPECT_EQ(TIFFGetField(tables.get(), TIFFTAG_JPEGIFOFFSET, &offset), 0);
    for (ttag_t tag : {TIFFTAG_JPEGQTABLES, TIFFTAG_JPEGDCTABLES, TIFFTAG_JPEGACTABLES}) {
        ASSERT_EQ(TIFFGetField(tables.get(), tag, &count, &offsets), 1) << tag;
        ASSERT_EQ(count, 3u);
        EXPECT_EQ(offsets[1], offsets[2]) << "Cb and Cr share their tables";
    }
    EXPECT_EQ(TIFFIsCODECConfigured(COMPRESSION_OJPEG), 1);
}

// The corrections libtiff makes: three-sample RGB is YCbCr, and the
// stream's subsampling wins over the field's.
TEST(TiffOJpegFields, PhotometricAndSubsamplingFollowTheStream) {
    {
        MessageLog log;
        MemTiff tif(ojpegFixture("jif-rgb-onestrip.tif"));
        ASSERT_TRUE(tif);
        uint16_t photometric = 0;
        ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric));
        EXPECT_EQ(photometric, PHOTOMETRIC_YCBCR);
        const auto& w = log.warnings();
        EXPECT_NE(std::find(w.begin(), w.end(),
                            "Photometric tag value assumed incorrect, assuming data is YCbCr instead of RGB"),
                  w.end());
    }
    const std::string intact = ojpegFixture("jif-ycbcr22-onestrip.tif");
    std::string f = intact;
    const Layout l = layoutOf(f);
    const size_t entry = entryOf(f, l.directories[0], TIFFTAG_YCBCRSUBSAMPLING, false);
    ASSERT_NE(entry, 0u);
    put16(f, entry + 8, 1, false);
    put16(f, entry + 10, 1, false);
    MessageLog log;
    MemTiff tif(f);
    ASSERT_TRUE(tif);
    uint16_t h = 0, v = 0;
    ASSERT_TRUE(TIFFGetField(tif.get(), TIFFTAG_YCBCRSUBSAMPLING, &h, &v));
    EXPECT_EQ(h, 2);
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(log.warnings().empty());
    EXPECT_EQ(readRgba(tif.get()).topDownBytes(), referenceRaster("jif-ycbcr22-onestrip.tif").topDownBytes());
}

// A one-strip directory without StripOffsets reads its interchange stream.
TEST(TiffOJpegFields, InterchangeStreamStandsInForMissingStripOffsets) {
    std::string f = ojpegFixture("jif-ycbcr22-onestrip.tif");
    const uint32_t dir = layoutOf(f).directories.at(0);
    put16(f, entryOf(f, dir, TIFFTAG_STRIPOFFSETS, false), 400, false);
    put16(f, entryOf(f, dir, TIFFTAG_STRIPBYTECOUNTS, false), 401, false);
    MemTiff tif(f);
    ASSERT_TRUE(tif);
    const Raster got = readRgba(tif.get());
    EXPECT_EQ(got.result, 1);
    EXPECT_EQ(got.topDownBytes(), referenceRaster("jif-ycbcr22-onestrip.tif").topDownBytes());
}

struct BoundsCase {
    const char* name;
    const char* fixture;
    void (*damage)(std::string& f, uint32_t dir);
    const char* warning;  // the warning the directory must give, or nullptr
    bool reads;           // the first strip still reads
};

uint32_t fileEnd(const std::string& f) { return uint32_t(f.size()); }

const BoundsCase boundsCases[] = {
    {"interchange stream past the end", "jif-ycbcr22-onestrip.tif",
     [](std::string& f, uint32_t dir) { setEntryValue(f, entryOf(f, dir, TIFFTAG_JPEGIFOFFSET, false), fileEnd(f) + 10, false); },
     "JPEGInterchangeFormat offset", false},
    {"interchange stream longer than the file", "jif-ycbcr22-onestrip.tif",
     [](std::string& f, uint32_t dir) { setEntryValue(f, entryOf(f, dir, TIFFTAG_JPEGIFBYTECOUNT, false), 0xFFFFFFF0u, false); },
     nullptr, true},
    {"quantisation table running past the end", "tables-ycbcr22-strips16.tif",
     [](std::string& f, uint32_t dir) { setEntryValue(f, entryOf(f, dir, TIFFTAG_JPEGQTABLES, false), fileEnd(f) - 20, false); },
     "Error fetching data for field \"JPEGQTables\"; table 0 ignored", true},
    {"DC table past the end", "tables-grey-strips8.tif",
     [](std::string& f, uint32_t dir) { setEntryValue(f, entryOf(f, dir, TIFFTAG_JPEGDCTABLES, false), 0xFFFFFF00u, false); },
     "Error fetching data for field \"JPEGDCTables\"; table 0 ignored", false},
    {"AC table with more than 256 symbols", "tables-grey-strips8.tif",
     [](std::string& f, uint32_t dir) {
         const uint32_t at = entryValues(f, entryOf(f, dir, TIFFTAG_JPEGACTABLES, false), false)[0];
         for (int i = 0; i < 16; ++i) f[at + i] = char(0x20);
     },
     "Error fetching data for field \"JPEGACTables\"; table 0 ignored", false},
    {"lossless process", "tables-grey-strips8.tif",
     [](std::string& f, uint32_t dir) { setEntryValue(f, entryOf(f, dir, TIFFTAG_JPEGPROC, false), JPEGPROC_LOSSLESS, false); },
     nullptr, false},
};

// Every offset and length the fields hold is checked against the file: a
// table or stream that is not all inside it is left out, and reading goes
// on without it.
TEST(TiffOJpegFields, OffsetsAndLengthsStayInsideTheFile) {
    for (const auto& c : boundsCases) {
        SCOPED_TRACE(c.name);
        std::string f = ojpegFixture(c.fixture);
        const uint32_t dir = layoutOf(f).directories.at(0);
        c.damage(f, dir);
        MessageLog log;
        MemTiff tif(f);
        ASSERT_TRUE(tif);
        if (c.warning) {
            const auto& w = log.warnings();
            EXPECT_TRUE(std::any_of(w.begin(), w.end(), [&](const std::string& s) { return s.find(c.warning) == 0; }));
        }
        std::string strip(size_t(TIFFStripSize(tif.get())), '\0');
        EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 0, strip.data(), -1) > 0, c.reads);
        readRgba(tif.get());
        readAllSamples(tif.get());
    }
}

// ------------------------------------------------------------- damage

struct Strips {
    uint32_t dir = 0;
    std::vector<uint32_t> offsets, counts;
};

Strips stripsOf(const std::string& f) {
    Strips s;
    s.dir = layoutOf(f).directories.at(0);
    s.offsets = entryValues(f, entryOf(f, s.dir, TIFFTAG_STRIPOFFSETS, false), false);
    s.counts = entryValues(f, entryOf(f, s.dir, TIFFTAG_STRIPBYTECOUNTS, false), false);
    return s;
}

struct DamageCase {
    const char* name;
    const char* fixture;
    uint32_t strip;  // the damaged strip
    void (*damage)(std::string& f, const Strips& s, uint32_t strip);
    bool reads;          // the damaged strip still reads (what it holds)
    uint32_t rowsKept;   // its first rows equal to the intact file's
};

void setCount(std::string& f, const Strips& s, uint32_t strip, uint32_t count) {
    setEntryValue(f, entryOf(f, s.dir, TIFFTAG_STRIPBYTECOUNTS, false), count, false, strip);
}

const DamageCase damageCases[] = {
    {"one-strip scan cut in half", "jif-ycbcr22-onestrip.tif", 0,
     [](std::string& f, const Strips& s, uint32_t n) { setCount(f, s, n, s.counts[n] / 2); }, true, 14},
    {"strip cut to a few bytes", "tables-ycbcr22-strips16.tif", 1,
     [](std::string& f, const Strips& s, uint32_t n) { setCount(f, s, n, 3); }, true, 0},
    {"restart-cut strip with its second interval gone", "jif-ycbcr22-strips32-rst.tif", 0,
     [](std::string& f, const Strips& s, uint32_t n) {
         const size_t rst = f.find("\xFF\xD0", s.offsets[n]);
         setCount(f, s, n, uint32_t(rst - s.offsets[n]));
     },
     true, 16},
    {"strip zero-filled", "tables-ycbcr21-strips8.tif", 2,
     [](std::string& f, const Strips& s, uint32_t n) { std::fill_n(f.begin() + s.offsets[n], s.counts[n], '\0'); },
     true, 0},
    {"strip all 0xFF", "tables-grey-strips8.tif", 1,
     [](std::string& f, const Strips& s, uint32_t n) { std::fill_n(f.begin() + s.offsets[n], s.counts[n], '\xFF'); },
     true, 0},
    {"strip of its own without its scan header", "soi-own-ycbcr22-strips16.tif", 1,
     [](std::string& f, const Strips& s, uint32_t n) { f[f.find("\xFF\xDA", s.offsets[n]) + 1] = '\x01'; }, false, 0},
    {"strip of its own taller than the strip", "soi-own-grey-strips8.tif", 2,
     [](std::string& f, const Strips& s, uint32_t n) {
         const size_t sof = f.find("\xFF\xC0", s.offsets[n]);
         f[sof + 5] = 0;
         f[sof + 6] = 9;
     },
     false, 0},
    {"strip zero-filled in a file whose first strip declares the image", "soi-first-ycbcr22-strips16.tif", 2,
     [](std::string& f, const Strips& s, uint32_t n) { std::fill_n(f.begin() + s.offsets[n], s.counts[n], '\0'); },
     true, 0},
};

// Damage stays in its strip: the strip reads what it holds (or fails), and
// every other strip reads exactly as in the intact file.
TEST(TiffOJpegDamage, DamageStaysInItsStrip) {
    for (const auto& c : damageCases) {
        SCOPED_TRACE(c.name);
        const std::string intact = ojpegFixture(c.fixture);
        const Strips s = stripsOf(intact);
        ASSERT_LT(c.strip, s.offsets.size());
        std::string damaged = intact;
        c.damage(damaged, s, c.strip);
        MemTiff good(intact), bad(damaged);
        ASSERT_TRUE(good && bad);
        const size_t size = size_t(TIFFStripSize(bad.get()));
        const size_t row = size_t(TIFFScanlineSize(bad.get()));
        auto read = [&](TIFF* tif, uint32_t n, std::string& out) {
            out.assign(size, '\x5A');
            return TIFFReadEncodedStrip(tif, n, out.data(), -1);
        };
        std::string want, got;
        for (uint32_t n = 0; n < s.offsets.size(); ++n) {
            ASSERT_GT(read(good.get(), n, want), 0);
            const bool ok = read(bad.get(), n, got) > 0;
            if (n != c.strip) {
                EXPECT_TRUE(ok) << "strip " << n;
                EXPECT_EQ(got, want) << "strip " << n;
                continue;
            }
            EXPECT_EQ(ok, c.reads);
            const size_t kept = c.rowsKept * row;
            EXPECT_EQ(got.substr(0, kept), want.substr(0, kept));
        }
        // The whole-image read skips a strip that fails and draws the rest.
        EXPECT_EQ(readRgba(bad.get()).result, c.reads ? 1 : 0);
    }
}

// Random damage anywhere in the strips, the tables or the interchange
// stream never crashes, overruns or hangs a read.
TEST(TiffOJpegDamage, RandomDamageNeverOverrunsOrHangs) {
    std::mt19937 rng(20261223);
    for (const auto& p : ojpegManifest()) {
        SCOPED_TRACE(p.file);
        const std::string intact = ojpegFixture(p.file);
        const Strips s = stripsOf(intact);
        const size_t dirAt = s.dir;
        for (int round = 0; round < 24; ++round) {
            std::string f = intact;
            switch (round % 3) {
                case 0:  // bytes anywhere before the directory
                    for (int k = 0; k < 6; ++k) f[8 + rng() % (dirAt - 8)] = char(rng());
                    break;
                case 1: {  // a run of zeros
                    const size_t at = 8 + rng() % (dirAt - 8);
                    std::fill(f.begin() + at, f.begin() + std::min(dirAt, at + 1 + rng() % 80), '\0');
                    break;
                }
                default: {  // a strip cut
                    const uint32_t n = uint32_t(rng() % s.counts.size());
                    setCount(f, s, n, uint32_t(rng() % (s.counts[n] + 1)));
                    break;
                }
            }
            MemTiff tif(f);
            if (!tif) continue;
            readAllSamples(tif.get());
            readRgba(tif.get());
            std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif.get())));
            for (uint32_t y = 0; y < p.height; y += 7) TIFFReadScanline(tif.get(), line.data(), y, 0);
        }
    }
}

}  // namespace
}  // namespace zol::test::tiff

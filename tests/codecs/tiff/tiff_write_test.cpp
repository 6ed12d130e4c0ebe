// The writing half of the codec, read back by its own reader: pictures of
// every sample layout through every encoder, the LZW encoder across its code
// widths and table clears, PackBits rows, the directory's layout, appending
// to existing files, and the calls a writer must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "codecs/io/cx_mem_file.h"
#include "codecs/tiff/tiff_internal.h"
#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

// A TIFF written into memory; bytes() is what the file holds so far.
class MemWriter {
public:
    // The starting bytes go in before the TIFF is opened, so that mode "a" finds an existing file
    // to extend. If opening fails, get() returns null, which the tests check before they write.
    explicit MemWriter(const char* mode = "w", std::string start = {}) {
        if (!start.empty()) file_.Write(start.data(), 1, start.size());
        tif_.reset(TIFFCxFileOpen(&file_, mode));
    }
    TIFF* get() const { return tif_.get(); }
    // Releasing the handle closes the TIFF, and closing can still write a strip and a directory.
    // Call this before bytes(), or the copy may lack the last page.
    void close() { tif_.reset(); }
    std::string bytes() {
        // Size() is signed, so a negative result is raised to 0 here; cast directly to size_t it
        // would become a huge length.
        return std::string(reinterpret_cast<const char*>(file_.Buffer()), size_t(std::max<int64_t>(file_.Size(), 0)));
    }

private:
    // The handle writes into this file when it closes. Members are destroyed in reverse order, so
    // file_ has to stay declared before tif_ to outlive it.
    CxMemFile file_;
    TIFFHandle tif_;
};

// Samples that change often and in steps, so that every encoder has runs,
// literals and new strings to deal with.
std::string samplesFor(size_t n, uint32_t seed) {
    // The result depends only on n and seed, so a failure can be repeated. Blocks of 7 bytes take
    // turns: one slowly rising value, then 14 mixed bytes. With i from 0 to 6 the bytes are 0,
    // from 7 to 20 they come from the generator, and from 63 to 69 they are 63 / 50 = 1.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = (i / 7) % 3 == 0 ? char(i / 50) : char(seed >> 16);
    }
    return s;
}

// One picture to write. The tests fill it by position, so the order of the fields matters, and new
// fields belong at the end with a default. Only writePicture uses mode; setShape passes over it.
struct Shape {
    const char* what;
    uint32_t width, height;
    uint16_t bits, samples, photometric, compression, predictor;
    uint32_t rowsPerStrip;  // 0: not set (one strip)
    const char* mode = "w";
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
};

// TIFFSetField takes variable arguments without checking their types, so each value must be passed
// in the type its tag is read as: 32 bits for the sizes, int for the 16-bit fields.
void setShape(TIFF* tif, const Shape& s) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, int(s.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, int(s.samples));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, int(s.photometric));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, int(s.compression));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, int(s.planar));
    // A predictor, fill order or strip height at its default is not set at all, so those pictures
    // also exercise the writer's own defaults.
    if (s.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, int(s.predictor));
    if (s.fillOrder != FILLORDER_MSB2LSB) TIFFSetField(tif, TIFFTAG_FILLORDER, int(s.fillOrder));
    if (s.rowsPerStrip) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
}

// Writes `samples` (rows top first, per plane for separate planes) as one
// page by scanlines.
std::string writePicture(const Shape& s, const std::string& samples) {
    MemWriter w(s.mode);
    // The ASSERT macros return without a value and so cannot be used in a function that returns a
    // string. The check is therefore an EXPECT followed by a plain return.
    EXPECT_TRUE(w.get());
    if (!w.get()) return {};
    setShape(w.get(), s);
    // The row size follows from the tags, so it can be asked for only after setShape. With
    // separate planes it covers one sample per pixel.
    const size_t row = size_t(TIFFScanlineSize(w.get()));
    const unsigned planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
    for (unsigned p = 0; p < planes; ++p)
        for (uint32_t y = 0; y < s.height; ++y) {
            // The row is a copy because the writer takes a non-const pointer. Comparing it with
            // the source afterwards shows whether a step such as the predictor or byte swapping
            // worked in the caller's buffer. For the 10x6 picture in separate planes, row 2 of
            // plane 1 starts at (1 * 6 + 2) * 10 = 80.
            std::string r = samples.substr((size_t(p) * s.height + y) * row, row);
            EXPECT_EQ(TIFFWriteScanline(w.get(), r.data(), y, tsample_t(p)), 1) << y;
            EXPECT_EQ(r, samples.substr((size_t(p) * s.height + y) * row, row)) << "the caller's row changed";
        }
    EXPECT_EQ(TIFFWriteDirectory(w.get()), 1);
    w.close();
    return w.bytes();
}

// What readAllSamples delivers for planes stored one after another.
std::string interleaved(const Shape& s, const std::string& planes) {
    // This works only for samples of one byte, as every move is a single char. In the 10x6 RGB
    // picture a plane has 60 pixels, so the second sample of pixel 1 moves from planes[61] to
    // out[4].
    if (s.planar != PLANARCONFIG_SEPARATE) return planes;
    const size_t pixels = size_t(s.width) * s.height;
    std::string out(planes.size(), '\0');
    for (size_t i = 0; i < pixels; ++i)
        for (unsigned p = 0; p < s.samples; ++p) out[i * s.samples + p] = planes[p * pixels + i];
    return out;
}

TEST(TiffWrite, EverySampleLayoutReadsBackThroughTheReader) {
    // In each shape that sets a strip height, the height of the picture is no multiple of it, so
    // the last strip is shorter: 9 rows in strips of 2 leave one row, 30 rows in strips of 8 leave
    // six.
    const Shape shapes[] = {
        {"grey 8, none, one strip", 13, 7, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 0},
        {"grey 8, PackBits, strips of 2", 40, 9, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 1, 2},
        {"RGB 8, LZW, predictor", 37, 30, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 2, 8},
        {"RGBA 8, LZW, predictor", 21, 11, 8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW, 2, 3},
        {"RGB 8, Deflate, predictor", 25, 12, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 2, 5},
        {"grey 16, LZW, predictor, big-endian", 19, 6, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 2, 4, "wb"},
        {"grey 16, none, little-endian", 9, 5, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 0, "wl"},
        {"bilevel, PackBits", 21, 8, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, 1, 3},
        {"grey 4, none", 7, 4, 4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 0},
        {"RGB separate planes, LZW", 10, 6, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 2, 4, "w", PLANARCONFIG_SEPARATE},
        {"grey 8, LZW, bits reversed", 16, 4, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 1, 0, "w",
         PLANARCONFIG_CONTIG, FILLORDER_LSB2MSB},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        // Worked out without asking the codec, and rounded up to whole bytes: 21 bilevel pixels
        // take (21 + 7) / 8 = 3 bytes, and 7 pixels of 4 bits take (28 + 7) / 8 = 4.
        const size_t row = (size_t(s.width) * s.bits * (s.planar == PLANARCONFIG_SEPARATE ? 1 : s.samples) + 7) / 8;
        const unsigned planes = s.planar == PLANARCONFIG_SEPARATE ? s.samples : 1;
        const std::string samples = samplesFor(row * s.height * planes, s.width);
        const std::string file = writePicture(s, samples);
        MemTiff tif(file);
        ASSERT_TRUE(tif);
        uint16_t compression = 0, predictor = 0, photometric = 0, bits = 0;
        TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
        // setShape leaves out a predictor of 1, so the file may not hold the tag; the defaulted
        // getter supplies the value in that case.
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PREDICTOR, &predictor);
        TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        EXPECT_EQ(compression, s.compression);
        EXPECT_EQ(predictor, s.predictor);
        EXPECT_EQ(photometric, s.photometric);
        EXPECT_EQ(bits, s.bits);
        // Only mode "wb" may give a big-endian file; both "w" and "wl" are expected to give
        // little-endian ones.
        EXPECT_EQ(TIFFIsBigEndian(tif.get()), std::strcmp(s.mode, "wb") == 0);
        if (s.bits >= 8) {
            // 16-bit samples come back in the machine's order, as written.
            EXPECT_EQ(readAllSamples(tif.get()) == interleaved(s, samples), true);
        } else {
            // Samples under 8 bits are compared as packed rows. This includes the padding: the
            // last 3 bits of a 21-pixel row hold generated data too, and must come back unchanged.
            std::string got;
            std::vector<uint8_t> r(row);
            for (uint32_t y = 0; y < s.height; ++y) {
                ASSERT_EQ(TIFFReadScanline(tif.get(), r.data(), y, 0), 1);
                got.append(r.begin(), r.end());
            }
            // Comparing to a bool first keeps a failure message from printing the whole binary
            // strings.
            EXPECT_EQ(got == samples, true);
        }
    }
}

// A whole strip through the LZW encoder and back through the decoder.
std::string lzwRoundTrip(const std::string& data, uint32_t width) {
    // The data must fill whole rows, so its size has to be a multiple of width. Failures are
    // returned as marker strings, which differ from every input used and so fail the caller's
    // comparison.
    const uint32_t height = uint32_t(data.size() / width);
    MemWriter w;
    // With as many rows per strip as the picture has, all the data falls into strip 0 and passes
    // through the encoder in one piece.
    setShape(w.get(), {"", width, height, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, 1, height});
    if (TIFFWriteEncodedStrip(w.get(), 0, const_cast<char*>(data.data()), tmsize_t(data.size())) !=
        tmsize_t(data.size()))
        return "<write failed>";
    TIFFWriteDirectory(w.get());
    w.close();
    MemTiff tif(w.bytes());
    if (!tif) return "<no open>";
    std::string out(data.size(), '\0');
    // A size of -1 asks for the whole strip, which out is exactly large enough to hold.
    if (TIFFReadEncodedStrip(tif.get(), 0, out.data(), -1) != tmsize_t(data.size())) return "<read failed>";
    return out;
}

// The repeated byte gives codes for 1, 2, 3 and more letters in turn: 99 codes cover 4950 bytes
// and one more covers the last 50. Each of them after the first names the entry the decoder is
// only just completing, a special case in LZW decoding.
TEST(TiffLzwEncode, RoundTripsThroughEveryCodeWidthAndTableClear) {
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"one byte", "x"},
        {"one byte repeated", std::string(5000, 'a')},
        {"few values, many strings", samplesFor(64 * 400, 3)},
        // Every byte value in turn, then pairs: new strings come quickly,
        // so the table fills and clears several times.
        {"noise", [] {
             std::string s;
             uint32_t x = 99;
             // The top byte is used because the low bits of such a generator repeat after a short
             // period, which would give the encoder strings to find.
             for (int i = 0; i < 60000; ++i) s += char((x = x * 1664525u + 1013904223u) >> 24);
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sizes divisible by 100 become rows of 100 bytes, so 60000 bytes make 600 rows. Any other
        // size becomes a single row, which keeps the multiple that lzwRoundTrip needs.
        const uint32_t width = c.data.size() % 100 == 0 ? 100 : uint32_t(c.data.size());
        EXPECT_EQ(lzwRoundTrip(c.data, width) == c.data, true);
    }
}

TEST(TiffLzwEncode, EveryLengthEndsWithTheCodeADecoderExpects) {
    // Every length until the codes are 12 bits wide: for some lengths the
    // last code makes the next one wider. The decoder is given room for more
    // than the data, so it has to find the end-of-information code where the
    // encoder put it, at the width it expects.
    std::string noise;
    // New LZW entries start at 258, and noise adds nearly one per byte, so 2300 bytes bring the
    // table to about 2500. That is past 2048, where 12 bits are needed, but below 4096, so the
    // table never fills up.
    uint32_t x = 7;
    for (int i = 0; i < 2300; ++i) noise += char((x = x * 1664525u + 1013904223u) >> 24);
    // The encoder and decoder are called directly, with no file around them. One decoder serves
    // all lengths, so each decode call has to start from a fresh table.
    std::unique_ptr<TiffCodec> decoder = tiffCreateLzwCodec();
    TIFF tif;
    std::vector<uint8_t> stream, out(noise.size() + 64);
    for (size_t n = 1; n <= noise.size(); ++n) {
        stream.clear();
        tiffLzwEncode(reinterpret_cast<const uint8_t*>(noise.data()), n, stream);
        MessageLog log;
        size_t produced = 0;
        // The return value is not used, since a strip that leaves room in the output is expected
        // here. The result is judged by the number of bytes, their content and the messages.
        decoder->decode(tif, {stream.data(), stream.size(), 0}, out.data(), out.size(), produced);
        ASSERT_EQ(produced, n);
        ASSERT_EQ(std::memcmp(out.data(), noise.data(), n), 0) << n;
        ASSERT_TRUE(log.warnings().empty()) << n << ": " << log.warnings()[0];
        ASSERT_FALSE(log.hasErrorContaining("Corrupted")) << n;
    }
}

TEST(TiffPackBitsEncode, RowsRoundTripAndArePackedOnTheirOwn) {
    // A PackBits packet covers at most 128 bytes. 300 equal bytes need three packets, and 129
    // equal bytes are one more than a packet can take, which leaves a single byte between the run
    // and the "s". The others mix literals, pairs and short runs.
    const std::string rows[] = {
        std::string(300, 'z'),
        "abcdefghij",
        "aabbccddee",
        std::string("q") + std::string(129, 'r') + "s",
        samplesFor(400, 5),
        "xyxyxyxyxyzzzxy",
    };
    for (const std::string& row : rows) {
        SCOPED_TRACE(row.substr(0, 20));
        std::vector<uint8_t> one, two;
        tiffPackBitsEncode(reinterpret_cast<const uint8_t*>(row.data()), row.size(), row.size(), one);
        // Two equal rows make the end of one and the start of the next join up. For the row of 300
        // equal bytes, a run across the boundary would need only 5 packets for 600 bytes, where
        // packing each row alone takes 3 + 3.
        const std::string twice = row + row;
        tiffPackBitsEncode(reinterpret_cast<const uint8_t*>(twice.data()), twice.size(), row.size(), two);
        std::vector<uint8_t> oneTwice = one;
        oneTwice.insert(oneTwice.end(), one.begin(), one.end());
        EXPECT_EQ(two, oneTwice) << "a run crossed the row boundary";
        // Read back as a picture of two rows.
        TiffBuilder b = TiffBuilder::basic(uint32_t(row.size()), 2, 8, 1, PHOTOMETRIC_MINISBLACK, 2);
        b.set(TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_PACKBITS});
        // The strip is the encoder's output placed in a file built by the test support, so the
        // check does not depend on the writer's own strip and directory code.
        b.strips = {std::string(two.begin(), two.end())};
        MemTiff tif(b.build());
        ASSERT_TRUE(tif);
        std::string out(twice.size(), '\0');
        EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 0, out.data(), -1), tmsize_t(twice.size()));
        EXPECT_EQ(out, twice);
    }
}

TEST(TiffWrite, DirectoryEntriesAreSortedAndEveryOffsetIsEven) {
    // A 3-byte strip leaves the file at an odd length before the directory.
    MemWriter w;
    setShape(w.get(), {"", 3, 1, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 0});
    // Fields set out of tag order.
    TIFFSetField(w.get(), TIFFTAG_PAGENAME, "Page 1");
    TIFFSetField(w.get(), TIFFTAG_XRESOLUTION, 72.0);
    TIFFSetField(w.get(), TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // With its closing NUL this text is 4 bytes long and fits into the entry itself. "Page 1"
    // takes 7 bytes, so it is stored elsewhere, and its odd length must not push a following value
    // to an odd offset.
    TIFFSetField(w.get(), TIFFTAG_SOFTWARE, "odd");
    TIFFSetField(w.get(), TIFFTAG_YRESOLUTION, 72.5);
    char row[3] = {1, 2, 3};
    ASSERT_EQ(TIFFWriteScanline(w.get(), row, 0, 0), 1);
    ASSERT_EQ(TIFFWriteDirectory(w.get()), 1);
    w.close();
    const std::string file = w.bytes();
    const Layout layout = layoutOf(file);
    ASSERT_EQ(layout.directories.size(), 1u);
    const uint32_t dir = layout.directories[0];
    EXPECT_EQ(dir % 2, 0u);
    const uint16_t n = get16(file, dir, false);
    uint16_t previous = 0;
    for (uint16_t i = 0; i < n; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries: tag, type, count, and a value
        // or offset. For a directory at 12, entry 2 starts at 12 + 2 + 24 = 38.
        const size_t e = dir + 2 + 12 * size_t(i);
        const uint16_t tag = get16(file, e, false), type = get16(file, e + 2, false);
        const uint32_t count = get32(file, e + 4, false);
        // Strictly greater, so a tag written twice fails as well as one out of order.
        EXPECT_GT(tag, previous);
        previous = tag;
        const unsigned width = type == TIFF_SHORT ? 2 : type == TIFF_LONG ? 4 : type == TIFF_RATIONAL ? 8 : 1;
        // Only values of more than 4 bytes are stored by offset. In a shorter one the field is the
        // value itself and may well be odd. The 64-bit product keeps a large count from wrapping
        // round.
        if (uint64_t(width) * count > 4) {
            EXPECT_EQ(get32(file, e + 8, false) % 2, 0u) << tag;
        }
    }
    MemTiff tif(file);
    ASSERT_TRUE(tif);
    float xres = 0, yres = 0;
    char* name = nullptr;
    TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres);
    TIFFGetField(tif.get(), TIFFTAG_PAGENAME, &name);
    // Exact comparison works because 72 and 72.5 have exact forms both as a fraction (145/2) and
    // as a float.
    EXPECT_EQ(xres, 72.0f);
    EXPECT_EQ(yres, 72.5f);
    EXPECT_STREQ(name, "Page 1");
}

// A one-row grey page whose single sample is `value`.
void writeGreyPage(TIFF* tif, uint8_t value) {
    // The shape is set for every page, because each written directory is followed by a new one
    // with fields of its own.
    setShape(tif, {"", 1, 1, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 0});
    // A failed ASSERT leaves only this helper, not the test that called it; the test then fails on
    // its later checks as well.
    ASSERT_EQ(TIFFWriteScanline(tif, &value, 0, 0), 1);
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
}

std::vector<int> pageValues(const std::string& file) {
    std::vector<int> values;
    MemTiff tif(file);
    if (!tif) return values;
    // Opening the file has already loaded the first directory, so the page is read before moving
    // on. A page that cannot be read gives -1, which no 8-bit sample can equal; a file that does
    // not open gives an empty list.
    do {
        uint8_t v = 0;
        values.push_back(TIFFReadScanline(tif.get(), &v, 0, 0) == 1 ? v : -1);
    } while (TIFFReadDirectory(tif.get()));
    return values;
}

TEST(TiffWrite, AppendingLinksNewPagesAfterTheLastOne) {
    struct Case {
        const char* what;
        std::string start;       // the file before appending
        std::vector<int> pages;  // after appending pages 7 and 8
    };
    std::string twoPages;
    std::string bigEndianPage;
    {
        // These files must be finished before the table of cases below is built, since relinked
        // copies twoPages when it is called.
        MemWriter w("w");
        writeGreyPage(w.get(), 1);
        writeGreyPage(w.get(), 2);
        w.close();
        twoPages = w.bytes();
        MemWriter b("wb");
        writeGreyPage(b.get(), 5);
        b.close();
        bigEndianPage = b.bytes();
    }
    // The second directory's link damaged: pointing past the end of the
    // file, or back at the first directory.
    auto relinked = [&](uint32_t target) {
        std::string f = twoPages;
        const uint32_t second = layoutOf(f).directories.at(1);
        // The offset of the next directory follows the last entry, so it is found from the entry
        // count. With 10 entries it lies 2 + 120 bytes after the start of the directory. Only the
        // copy is changed.
        put32(f, second + 2 + 12 * size_t(get16(f, second, false)), target, false);
        return f;
    };
    // After either damaged link, pages 1 and 2 must remain and the new pages must follow page 2.
    // The big-endian file is opened with plain "a", so the writer has to take the byte order from
    // the file.
    const Case cases[] = {
        {"an empty file gets a header", "", {7, 8}},
        {"a link out of the file", relinked(0x7fffff0), {1, 2, 7, 8}},
        {"a link back into the chain", relinked(layoutOf(twoPages).directories.at(0)), {1, 2, 7, 8}},
        {"a file too short for a header", "II*", {7, 8}},
        {"two pages", twoPages, {1, 2, 7, 8}},
        {"big-endian", bigEndianPage, {5, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemWriter w("a", c.start);
        ASSERT_TRUE(w.get());
        writeGreyPage(w.get(), 7);
        writeGreyPage(w.get(), 8);
        w.close();
        EXPECT_EQ(pageValues(w.bytes()), c.pages);
    }
    // A second writer appending to what the first left.
    MemWriter again("a", twoPages);
    writeGreyPage(again.get(), 9);
    again.close();
    // This start is what the previous writer left after closing, so the final chain was built by
    // three writers in turn.
    MemWriter third("a", again.bytes());
    writeGreyPage(third.get(), 10);
    third.close();
    EXPECT_EQ(pageValues(third.bytes()), (std::vector<int>{1, 2, 9, 10}));
}

TEST(TiffWrite, ClosingWritesADirectoryOnlyWhenItHoldsSomething) {
    MemWriter empty("w");
    empty.close();
    // An empty TIFF is the 8-byte header with a first directory offset of 0, meaning none. The
    // length is given because the text contains NULs, at which a plain literal would be cut off.
    EXPECT_EQ(empty.bytes(), std::string("II*\0\0\0\0\0", 8));

    MemWriter pending("w");
    // Two strips of one row each, of which only the first is written. The page must still be
    // readable up to there.
    setShape(pending.get(), {"", 1, 2, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 1});
    uint8_t v = 42;
    ASSERT_EQ(TIFFWriteScanline(pending.get(), &v, 0, 0), 1);
    pending.close();  // the row and the directory go out on closing
    EXPECT_EQ(pageValues(pending.bytes()), (std::vector<int>{42}));

    MemWriter dropped("w");
    setShape(dropped.get(), {"", 1, 1, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 0});
    // This throws away the fields just set and starts a blank directory, so closing finds nothing
    // to write.
    ASSERT_EQ(TIFFCreateDirectory(dropped.get()), 1);
    dropped.close();
    EXPECT_EQ(layoutOf(dropped.bytes()).directories.size(), 0u);
}

TEST(TiffWrite, RefusesWhatItCannotWrite) {
    struct Case {
        const char* what;
        // Earlier calls inside each lambda only prepare the state; the last one is the call that
        // must be refused. A refused write returns -1, a refused TIFFSetField 0.
        std::function<int(TIFF*)> call;  // the result of the refused call
        int result;
        const char* message;
    } cases[] = {
        {"data before the width",
         [](TIFF* t) {
             uint8_t v = 0;
             return TIFFWriteScanline(t, &v, 0, 0);
         },
         -1, "Must set \"ImageWidth\" before writing data"},
        {"rows out of order",
         [](TIFF* t) {
             setShape(t, {"", 4, 4, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 0});
             uint8_t r[4] = {};
             TIFFWriteScanline(t, r, 0, 0);
             return TIFFWriteScanline(t, r, 2, 0);
         },
         -1, "Rows go in order: row 2 written where row 1 was next"},
        {"shape changed while writing",
         [](TIFF* t) {
             setShape(t, {"", 4, 4, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 0});
             uint8_t r[4] = {};
             TIFFWriteScanline(t, r, 0, 0);
             // Row 0 has already been written uncompressed, so a new scheme would no longer match
             // the data in the file.
             return TIFFSetField(t, TIFFTAG_COMPRESSION, int(COMPRESSION_LZW));
         },
         0, "Cannot modify tag 259 while writing"},
        {"a scheme whose encoder is not built",
         [](TIFF* t) {
             // Setting the scheme passes; the refusal comes with the first data. Eight pixels of 1
             // bit fill exactly the one byte of r.
             setShape(t, {"", 8, 1, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 1, 0});
             uint8_t r[1] = {};
             return TIFFWriteScanline(t, r, 0, 0);
         },
         -1, "CCITT Group 3 strip encoding is not implemented"},
        {"a scheme that is not configured",
         [](TIFF* t) {
             setShape(t, {"", 8, 1, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PIXARLOG, 1, 0});
             uint8_t r[8] = {};
             return TIFFWriteScanline(t, r, 0, 0);
         },
         -1, "PixarLog compression support is not configured"},
        {"a scheme number outside the table",
         [](TIFF* t) {
             setShape(t, {"", 8, 1, 8, 1, PHOTOMETRIC_MINISBLACK, 40000, 1, 0});
             uint8_t r[8] = {};
             return TIFFWriteScanline(t, r, 0, 0);
         },
         -1, "Compression scheme 40000 strip encoding is not implemented"},
        {"a second plane past the samples",
         [](TIFF* t) {
             // With two samples the planes are 0 and 1, so plane 2 is the first one out of range.
             setShape(t, {"", 2, 2, 8, 2, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 1, 0, "w", PLANARCONFIG_SEPARATE});
             uint8_t r[2] = {};
             return TIFFWriteScanline(t, r, 0, 2);
         },
         -1, "2: Sample out of range, max 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new log for each case, so that a message from an earlier case cannot satisfy the check
        // for this one.
        MessageLog log;
        MemWriter w;
        ASSERT_TRUE(w.get());
        EXPECT_EQ(c.call(w.get()), c.result);
        EXPECT_TRUE(log.hasError(c.message)) << (log.errors().empty() ? "" : log.errors().back());
        // Drops whatever the case had set up, so that closing the writer does not try to write a
        // half-made page.
        TIFFCreateDirectory(w.get());
    }
    // Writing calls on a handle open for reading.
    MessageLog log;
    MemTiff reader(fixture("grey8-none.tif"));
    ASSERT_TRUE(reader);
    uint8_t r[64] = {};
    EXPECT_EQ(TIFFWriteScanline(reader.get(), r, 0, 0), -1);
    EXPECT_TRUE(log.hasError("File not open for writing"));
    // Unlike the scanline call, writing a directory on a handle open for reading reports success.
    EXPECT_EQ(TIFFWriteDirectory(reader.get()), 1);
}

}  // namespace
}  // namespace zol::test::tiff

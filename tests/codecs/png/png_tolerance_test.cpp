// The reader's tolerant rules: damaged signatures, chunks it does not know
// before the image data, image data cut short, CRC errors, huge declared
// lengths, short reads and garbage all end in a defined way.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codecs/png/png_internal.h"
#include "png_test_support.h"

namespace zol::test::png {
namespace {

// A reader on a byte string with the client's error function installed.
struct Reader {
    MemInput in;
    Messages messages;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // sized: the reader is told the input's length, as the recovery client does.
    explicit Reader(const std::string& bytes, bool sized = false) {
        in.data = bytes;
        png = png_create_read_struct("1.2.5", nullptr, nullptr, nullptr);
        info = png_create_info_struct(png);
        png_set_read_fn(png, &in, memRead);
        png_set_error_fn(png, &messages, recordError, nullptr);
        if (sized) png_set_input_size(png, bytes.size());
    }
    std::string readRows(uint32_t w, uint32_t h) {
        std::string rows;
        std::vector<uint8_t> row(w);
        for (uint32_t y = 0; y < h; ++y) {
            png_read_row(png, row.data(), nullptr);
            rows += std::string(reinterpret_cast<char*>(row.data()), w);
        }
        return rows;
    }
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
};

std::string grayRows(uint32_t w, uint32_t h) {
    std::string s;
    for (uint32_t y = 0; y < h; ++y) {
        s += '\0';
        for (uint32_t x = 0; x < w; ++x) s += char((x * 3 + y * 5) & 0xff);
    }
    return s;
}

std::string withByte(std::string s, size_t at, char v) {
    s[at] = v;
    return s;
}

TEST(PngTolerance, DamagedSignatureIsReportedAndTheChunksAreStillRead) {
    const std::string good = fixture("basn2c08");
    const std::string expected = decodeLikeClient(good).all();

    Decoded notPng = decodeLikeClient(withByte(good, 1, 'X'));
    EXPECT_TRUE(notPng.messages.has("Not a PNG file"));
    EXPECT_EQ(notPng.all(), expected);

    Decoded ascii = decodeLikeClient(withByte(good, 4, '\n'));
    EXPECT_TRUE(ascii.messages.has("PNG file corrupted by ASCII conversion"));
    EXPECT_EQ(ascii.all(), expected);
}

// The pixels of grayRows without their filter bytes.
std::string grayPixels(uint32_t w, uint32_t h) {
    const std::string rows = grayRows(w, h);
    std::string pixels;
    for (uint32_t y = 0; y < h; ++y) pixels += rows.substr(y * (w + 1) + 1, w);
    return pixels;
}

std::string withBadCrc(std::string c) {
    c.back() = char(c.back() ^ 0x5a);
    return c;
}

// Chunks of names the reader does not know, met before the image data, are
// passed over by their length, whether the reader knows the input's size or
// not and whether their CRC matches or not.
TEST(PngTolerance, UnknownChunksBeforeImageDataArePassedOverByTheirLength) {
    const uint32_t w = 7, h = 5;
    const std::string image = idat(grayRows(w, h));
    // A private chunk whose data starts like a CRC and a chunk header, so
    // that a reader resynchronising after its type would go wrong.
    const std::string lure = u32(0) + u32(3) + "IDAT" + std::string(20, 'x');
    const struct {
        const char* name;
        std::string chunks;
    } cases[] = {
        {"private", chunk("prIv", lure)},
        {"page offset", chunk("vpAg", std::string("\0\0\0\x64\0\0\0\x64\0", 9))},
        {"animation control", chunk("acTL", u32(1) + u32(0)) + chunk("fcTL", std::string(26, '\0'))},
        {"bad CRC", withBadCrc(chunk("prIv", lure))},
        {"critical name, bad CRC", withBadCrc(chunk("QRST", lure))},
        {"empty", chunk("sTER", "")},
    };
    for (const auto& c : cases) {
        for (bool sized : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (sized ? ", sized" : ", size unknown"));
            const std::string file = signature() + ihdr(w, h, 8, 0) + c.chunks + image + chunk("IEND", "");
            Reader r(file, sized);
            png_read_info(r.png, r.info);
            EXPECT_TRUE(r.png->mode & PNG_HAVE_IDAT);
            EXPECT_EQ(r.in.pos, 8u + 25u + c.chunks.size() + 8u);  // just after the IDAT type field
            EXPECT_EQ(r.readRows(w, h), grayPixels(w, h));
            EXPECT_FALSE(r.messages.has("Not enough image data"));
            EXPECT_FALSE(r.messages.has("Invalid attempt to read row data"));
        }
    }
}

// A name of letters whose length runs past the input cannot be passed over
// by it: reading goes on from the next header of a chunk the reader knows,
// and when there is none the header ends just after that chunk's type.
TEST(PngTolerance, UnknownChunkLongerThanTheInputIsPassedOverToTheNextKnownChunk) {
    const uint32_t w = 7, h = 5;
    const std::string head = signature() + ihdr(w, h, 8, 0);
    const std::string damaged = u32(100000) + "prIv" + "some data";
    const std::string file = head + damaged + chunk("gAMA", u32(45455)) + idat(grayRows(w, h)) + chunk("IEND", "");
    Reader r(file, true);
    png_read_info(r.png, r.info);
    EXPECT_TRUE(r.messages.has("prIv: Length past the end of the file; skipped to the next chunk"));
    EXPECT_TRUE(r.info->valid & PNG_INFO_gAMA);
    EXPECT_TRUE(r.png->mode & PNG_HAVE_IDAT);
    EXPECT_EQ(r.readRows(w, h), grayPixels(w, h));

    const std::string cut = head + damaged + "no chunk header follows";
    Reader c(cut, true);
    png_read_info(c.png, c.info);
    EXPECT_EQ(c.png->bytes_requested, head.size() + 8u);
    EXPECT_FALSE(c.png->mode & PNG_HAVE_IDAT);
}

// A damaged name whose length leads nowhere plausible ends the header just
// after its type; the row reader takes the next 4 bytes as its CRC and the 8
// after them as the next chunk header.
TEST(PngTolerance, DamagedChunkNameWithAnImplausibleLengthEndsTheHeaderAfterItsType) {
    const uint32_t w = 7, h = 5;
    const std::string image = idat(grayRows(w, h));
    // Length 3 points into the IDAT's data, where no chunk type is.
    const std::string damaged = u32(3) + std::string("\x01\x02\x03\x04", 4) + u32(0);
    const std::string file = signature() + ihdr(w, h, 8, 0) + damaged + image + chunk("IEND", "");
    Reader r(file, true);
    png_read_info(r.png, r.info);
    EXPECT_EQ(std::memcmp(r.png->chunk_name, "\x01\x02\x03\x04", 4), 0);
    // Just after the type field (the reader has been read ahead of that).
    EXPECT_EQ(r.png->bytes_requested, 8u + 25u + 8u);
    EXPECT_EQ(r.png->idat_size, 0u);
    EXPECT_FALSE(r.png->mode & PNG_HAVE_IDAT);
    EXPECT_EQ(r.readRows(w, h), grayPixels(w, h));
    EXPECT_TRUE(r.messages.has("Invalid attempt to read row data"));
    EXPECT_FALSE(r.messages.has("Not enough image data"));
}

// A damaged name whose length leads to four letters where the next type
// would be is passed over by that length; one over data that starts a zlib
// stream before any image data is taken for the first IDAT.
TEST(PngTolerance, DamagedChunkNameIsJudgedByWhatItsLengthLeadsTo) {
    const uint32_t w = 7, h = 5;
    const std::string image = idat(grayRows(w, h));
    const std::string head = signature() + ihdr(w, h, 8, 0);
    const std::string tail = chunk("IEND", "");

    std::string skipped = chunk("tEXt", std::string("k\0v", 3));
    skipped.replace(4, 4, "\x81\x01t\xff");
    Reader a(head + skipped + image + tail, true);
    png_read_info(a.png, a.info);
    EXPECT_EQ(a.in.pos, head.size() + skipped.size() + 8u);
    EXPECT_EQ(a.readRows(w, h), grayPixels(w, h));
    EXPECT_EQ(a.info->num_text, 0);

    for (const char* name : {"I\x00" "AT", "KDAT", "\x89\x10\x01\x02"}) {
        SCOPED_TRACE(name);
        std::string data = image;
        data.replace(4, 4, std::string(name, 4));
        Reader r(head + data + tail, true);
        png_read_info(r.png, r.info);
        EXPECT_TRUE(r.png->mode & PNG_HAVE_IDAT);
        EXPECT_EQ(r.readRows(w, h), grayPixels(w, h));
        EXPECT_FALSE(r.messages.has("Not enough image data"));
    }
    // An ancillary name is never image data: the picture has none.
    std::string ancillary = image;
    ancillary.replace(4, 4, "iDAT");
    Reader r(head + ancillary + tail, true);
    png_read_info(r.png, r.info);
    EXPECT_FALSE(r.png->mode & PNG_HAVE_IDAT);
}

TEST(PngTolerance, UnknownChunkInAPngSuitePictureIsPassedOver) {
    const std::string withExif = fixture("exif2c08");
    std::string without;
    for (const auto& c : splitChunks(withExif)) without += c.type == "eXIf" ? "" : c.bytes;
    without = withExif.substr(0, 8) + without;
    ASSERT_LT(without.size(), withExif.size());
    Decoded d = decodeLikeClient(withExif);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.messages.errors.empty());
    EXPECT_TRUE(d.sawIend);
    EXPECT_EQ(d.all(), decodeLikeClient(without).all());
}

TEST(PngTolerance, ImageDataCutShortByIendDeliversEveryRowTheRestBlack) {
    const std::string good = fixture("basn0g08");
    auto chunks = splitChunks(good);
    std::string file = good.substr(0, 8);
    std::string compressed;
    for (const auto& c : chunks)
        if (c.type == "IDAT") compressed += c.bytes.substr(8, c.bytes.size() - 12);
    for (const auto& c : chunks)
        if (c.type != "IDAT" && c.type != "IEND") file += c.bytes;
    file += chunk("IDAT", compressed.substr(0, compressed.size() / 2)) + chunk("IEND", "");

    const Decoded full = decodeLikeClient(good);
    Decoded cut = decodeLikeClient(file);
    ASSERT_TRUE(cut.ok);
    EXPECT_TRUE(cut.messages.has("Not enough image data"));
    EXPECT_TRUE(cut.messages.has("Decompression error"));
    ASSERT_EQ(cut.rows.size(), full.rows.size());
    EXPECT_EQ(cut.rows[0], full.rows[0]);
    EXPECT_EQ(cut.rows[1], full.rows[1]);
    // The rows the stream delivered are exact; where it ended, the row goes
    // on black, and every row after it is black, not what an earlier row
    // left in the decoder's buffer.
    size_t y = 0;
    while (y < cut.rows.size() && cut.rows[y] == full.rows[y]) ++y;
    ASSERT_GT(y, 1u);
    ASSERT_LT(y, cut.rows.size());
    const std::string& partial = cut.rows[y];
    size_t x = 0;
    while (x < partial.size() && partial[x] == full.rows[y][x]) ++x;
    EXPECT_EQ(partial.substr(x), std::string(partial.size() - x, '\0')) << "row " << y;
    for (++y; y < cut.rows.size(); ++y) EXPECT_EQ(cut.rows[y], std::string(cut.rows[y].size(), '\0')) << "row " << y;
}

TEST(PngTolerance, HugeDeclaredLengthIsNotSkipped) {
    Reader r(makePng(100, 100, 8, 0, grayRows(100, 100)));
    png_read_info(r.png, r.info);
    const size_t pos = r.in.pos;
    const uint64_t asked = r.png->bytes_requested;
    std::memcpy(r.png->chunk_name, "gAMA", 4);
    EXPECT_EQ(png_crc_finish(r.png, 0x80000000u), 1);
    EXPECT_EQ(r.in.pos, pos);
    EXPECT_EQ(r.png->bytes_requested, asked);
    EXPECT_EQ(png_skip_bound(r.png), 320000u);
}

TEST(PngTolerance, HugeDeclaredLengthBeforeImageDataStaysInPlace) {
    // A gAMA chunk claiming 2 GiB: its finish returns at once and the header
    // reader goes on from the bytes just after the gAMA type field.
    std::string bogus = u32(0x80000000u) + "gAMA";
    std::string file = signature() + ihdr(100, 100, 8, 0) + bogus + idat(grayRows(100, 100)) + chunk("IEND", "");
    Decoded d = decodeLikeClient(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rows.size(), 100u);
    EXPECT_EQ(d.rows[99], grayRows(100, 100).substr(99 * 101 + 1, 100));
}

TEST(PngTolerance, ReadEndStopsAtAChunkLongerThanTheLimit) {
    std::string base = makePng(4, 4, 8, 0, grayRows(4, 4));
    base.resize(base.size() - 12);  // drop IEND
    std::string file = base + u32(1000000) + "tEXt" + "key";
    Reader r(file);
    png_read_info(r.png, r.info);
    std::vector<uint8_t> row(4);
    for (int y = 0; y < 4; ++y) png_read_row(r.png, row.data(), nullptr);
    png_read_end(r.png, r.info, png_uint_32(file.size()));
    EXPECT_EQ(r.in.pos, base.size() + 8);  // after the length and type only
    EXPECT_EQ(r.info->num_text, 0);
    EXPECT_EQ(r.in.shortReads, 0u);
}

TEST(PngTolerance, ReadEndPassesOverUnknownChunksAndStopsAtADamagedName) {
    std::string base = makePng(4, 4, 8, 0, grayRows(4, 4));
    base.resize(base.size() - 12);
    std::string text = chunk("tEXt", std::string("Title\0zol", 9));
    // An animated picture's later frames follow its image data.
    std::string frames = chunk("fcTL", std::string(26, '\0')) + chunk("fdAT", u32(1) + "zzzz") + chunk("vpAg", "12345");
    std::string file = base + text + frames + chunk("IEND", "");
    Reader r(file);
    png_read_info(r.png, r.info);
    r.readRows(4, 4);
    png_read_end(r.png, r.info, 0xffffffffu);
    ASSERT_EQ(r.info->num_text, 1);
    EXPECT_STREQ(r.info->text[0].key, "Title");
    EXPECT_STREQ(r.info->text[0].text, "zol");
    EXPECT_EQ(r.in.pos, file.size());
    EXPECT_TRUE(r.png->mode & PNG_HAVE_IEND);

    std::string damaged = chunk("vpAg", "12345");
    damaged[5] = '\x01';
    file = base + text + damaged + chunk("IEND", "");
    Reader d(file, true);
    png_read_info(d.png, d.info);
    d.readRows(4, 4);
    png_read_end(d.png, d.info, png_uint_32(file.size()));
    EXPECT_EQ(d.info->num_text, 1);
    EXPECT_EQ(d.in.pos, base.size() + text.size() + 8);
    EXPECT_FALSE(d.png->mode & PNG_HAVE_IEND);
}

TEST(PngTolerance, ReadEndReachesIendAndReportsExtraImageData) {
    std::string base = makePng(4, 4, 8, 0, grayRows(4, 4));
    std::string iend = base.substr(base.size() - 12);
    base.resize(base.size() - 12);
    std::string file = base + chunk("tIME", std::string("\x07\xea\x0c\x16\x13\x00\x00", 7)) + chunk("IDAT", "xx") + iend;
    Reader r(file);
    png_read_info(r.png, r.info);
    std::vector<uint8_t> row(4);
    for (int y = 0; y < 4; ++y) png_read_row(r.png, row.data(), nullptr);
    png_read_end(r.png, r.info, png_uint_32(file.size()));
    EXPECT_TRUE(r.png->mode & PNG_HAVE_IEND);
    EXPECT_TRUE(r.messages.has("Too many IDAT's found"));
    EXPECT_EQ(r.info->mod_time.year, 2026);
    EXPECT_EQ(r.in.pos, file.size());
}

TEST(PngTolerance, CrcErrorsAreReportedAndCriticalChunksStillUsed) {
    const std::string good = fixture("basn2c08");
    const std::string expected = decodeLikeClient(good).all();
    auto chunks = splitChunks(good);
    for (const auto& c : chunks) {
        if (c.type != "IHDR" && c.type != "IDAT" && c.type != "gAMA") continue;
        SCOPED_TRACE(c.type);
        size_t crcAt = c.offset + c.bytes.size() - 1;
        std::string bad = withByte(good, crcAt, char(good[crcAt] ^ 0x55));
        Decoded d = decodeLikeClient(bad);
        EXPECT_EQ(d.all(), expected);
        if (c.type == "gAMA") {
            EXPECT_TRUE(d.messages.errors.empty());  // a warning, and the chunk is dropped
            Reader r(bad);
            png_read_info(r.png, r.info);
            EXPECT_FALSE(r.info->valid & PNG_INFO_gAMA);
        } else {
            EXPECT_TRUE(d.messages.has(c.type + ": CRC error"));
        }
    }
}

TEST(PngTolerance, TruncatedFilesWithShortReadsTerminate) {
    const std::string good = fixture("basi6a08");
    for (size_t cut = 0; cut < good.size(); cut += 23) {
        SCOPED_TRACE(cut);
        Decoded d = decodeLikeClient(good.substr(0, cut));
        if (cut < 33) continue;  // no complete header
        ASSERT_TRUE(d.ok);
        EXPECT_TRUE(d.messages.has("Read Error"));
        EXPECT_EQ(d.rows.size(), 32u);
    }
}

TEST(PngTolerance, ShortReadLeavesTheUnreadPartOfTheBuffer) {
    Reader r(std::string("\x89PN", 3));
    png_read_info(r.png, r.info);
    EXPECT_TRUE(r.messages.has("Read Error"));
    EXPECT_EQ(r.info->signature[0], 0x89);
    EXPECT_EQ(r.info->signature[3], 0);  // untouched
}

TEST(PngTolerance, GarbageTerminates) {
    std::mt19937 rng(12345);
    for (int n = 0; n < 300; ++n) {
        size_t size = rng() % 600;
        std::string junk(size, '\0');
        for (auto& ch : junk) ch = char(rng());
        std::string file;
        switch (n % 3) {
            case 0: file = junk; break;
            case 1: file = signature() + junk; break;
            default:
                file = signature() + ihdr(1 + rng() % 40, 1 + rng() % 40, (n & 4) ? 8 : 1 << (rng() % 5),
                                          int(rng() % 7), int(rng() % 2)) +
                       junk;
        }
        Decoded d = decodeLikeClient(file);
        if (d.ok) {
            EXPECT_EQ(d.rows.size(), d.height);
        }
    }
}

TEST(PngTolerance, DamagedImageDataTerminates) {
    const std::string good = fixture("basi0g04");
    std::mt19937 rng(7);
    auto chunks = splitChunks(good);
    size_t idatAt = 0, idatEnd = 0;
    for (const auto& c : chunks)
        if (c.type == "IDAT") idatAt = c.offset + 8, idatEnd = c.offset + c.bytes.size() - 4;
    for (int n = 0; n < 100; ++n) {
        std::string bad = good;
        for (int k = 0; k < 4; ++k) bad[idatAt + rng() % (idatEnd - idatAt)] = char(rng());
        Decoded d = decodeLikeClient(bad);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.rows.size(), 32u);
    }
}

TEST(PngTolerance, OversizedPaletteIsClampedToItsStorage) {
    std::string plte;
    for (int i = 0; i < 300; ++i) plte += std::string{char(i), char(i * 2), char(i * 3)};
    std::string rows;
    for (int y = 0; y < 4; ++y) rows += std::string("\0\x05\x06\x07\x08", 5);
    // 4 x 4 pixels: the 132 bytes beyond 256 entries are within the skip bound.
    std::string file = makePng(4, 4, 8, 3, rows, chunk("PLTE", plte) + chunk("tRNS", std::string(400, '\x80')));
    Reader r(file);
    png_read_info(r.png, r.info);
    EXPECT_TRUE(r.messages.has("Invalid palette chunk"));
    EXPECT_EQ(r.info->num_palette, 256);
    EXPECT_EQ(r.info->palette[255].red, 255);
    EXPECT_TRUE(r.png->mode & PNG_HAVE_IDAT);
    EXPECT_FALSE(r.info->valid & PNG_INFO_tRNS);  // longer than the palette: dropped
    std::vector<uint8_t> row(4);
    png_read_row(r.png, row.data(), nullptr);
    EXPECT_EQ(row[0], 5);
    EXPECT_EQ(row[1], 6);
}

TEST(PngTolerance, HugeTextChunkIsSkippedWithinTheBound) {
    std::string file = signature() + ihdr(4, 4, 8, 0) + u32(0x7fffff00u) + "tEXt" + "abc";
    Reader r(file);
    png_read_info(r.png, r.info);
    EXPECT_EQ(r.info->num_text, 0);
    EXPECT_LE(r.in.pos, file.size());
}

TEST(PngTolerance, InvalidHeaderIsReportedAndUsed) {
    std::string d = u32(5) + u32(3) + std::string("\x03\x02\x00\x00\x07", 5);
    std::string file = signature() + chunk("IHDR", d) + chunk("IEND", "");
    Reader r(file);
    png_read_info(r.png, r.info);
    EXPECT_TRUE(r.messages.has("Invalid bit depth in IHDR"));
    EXPECT_TRUE(r.messages.has("Unknown interlace method in IHDR"));
    EXPECT_TRUE(r.messages.has("No image in file"));
    EXPECT_EQ(r.info->width, 5u);
    EXPECT_EQ(r.info->bit_depth, 3);
    EXPECT_EQ(r.info->interlace_type, 7);
}

TEST(PngTolerance, RowsAPassDoesNotTouchLeaveTheCallersBuffer) {
    Reader r(fixture("basi0g08"));
    png_read_info(r.png, r.info);
    ASSERT_EQ(png_set_interlace_handling(r.png), 7);
    std::vector<uint8_t> row(32, 0xab);
    png_read_row(r.png, row.data(), nullptr);  // pass 0, row 0: pixels 0, 8, 16, 24
    EXPECT_NE(row[0], 0xab);
    EXPECT_EQ(row[1], 0xab);
    EXPECT_EQ(row[7], 0xab);
    std::vector<uint8_t> untouched(32, 0xcd);
    png_read_row(r.png, untouched.data(), nullptr);  // pass 0, row 1: not in the pass
    EXPECT_EQ(untouched, std::vector<uint8_t>(32, 0xcd));
}

// Random damage anywhere after the header (and to the header's depth, type
// and method bytes) in pictures of every kind: every decode ends, with every
// row delivered.
TEST(PngTolerance, MutatedPicturesTerminate) {
    std::mt19937 rng(2026);
    for (const char* name : {"basn0g01", "basi0g02", "basn0g16", "basi2c08", "basn2c16", "basi3p01", "basn3p08",
                             "basi4a08", "basn4a16", "basi6a16", "tbbn3p08", "tbrn2c08", "ct1n0g04", "oi9n0g16",
                             "s01i3p01", "s09n3p02", "ps1n0g08", "ch1n3p04"}) {
        const std::string good = fixture(name);
        for (int n = 0; n < 40; ++n) {
            std::string bad = good;
            int hits = 1 + int(rng() % 6);
            for (int k = 0; k < hits; ++k) {
                size_t at = (rng() % 8 == 0) ? 24 + rng() % 5 : 33 + rng() % (bad.size() - 33);
                bad[at] = char(rng());
            }
            if (rng() % 4 == 0) bad.resize(33 + rng() % (bad.size() - 33));
            Decoded d = decodeLikeClient(bad);
            if (!d.ok) continue;  // a damaged chunk turned into a second, unusable header
            EXPECT_EQ(d.rows.size(), d.height) << name << " " << n;
            EXPECT_LE(d.endPos, bad.size());
        }
    }
}

// A large header over no image data: every row of every pass is delivered,
// and once the input is spent the rows cost no more reading.
TEST(PngTolerance, LargeHeaderWithoutDataEndsQuickly) {
    std::string file = signature() + ihdr(20000, 3000, 1, 0, 1) + idat(std::string(40, '\0')) + chunk("IEND", "");
    Decoded d = decodeLikeClient(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rows.size(), 3000u);
    EXPECT_TRUE(d.messages.has("Extra compressed data"));  // the stream ends after 40 bytes
    EXPECT_LE(d.messages.errors.size(), size_t(PNG_ERROR_LIMIT) + 200);
    EXPECT_EQ(d.endPos, file.size());
}

TEST(PngTolerance, LargeHeaderOverNothingEndsQuickly) {
    std::string file = signature() + ihdr(20000, 3000, 1, 0, 1) + chunk("IEND", "");
    Decoded d = decodeLikeClient(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rows.size(), 3000u);
    EXPECT_TRUE(d.messages.has("No image in file"));
    EXPECT_TRUE(d.messages.has("Invalid attempt to read row data"));
    // One message a row call once the input is spent.
    EXPECT_LE(d.messages.errors.size(), size_t(PNG_ERROR_LIMIT) + 7 * 3000 + 200);
}

}  // namespace
}  // namespace zol::test::png

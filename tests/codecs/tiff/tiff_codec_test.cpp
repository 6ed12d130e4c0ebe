// The decoders on streams made here: LZW in both code styles (encoded by a
// small encoder of the test's own, through every code width and past a full
// table), PackBits runs and their edge cases, Deflate resynchronising after
// damage, and the predictors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <map>

#include "tiff_test_support.h"

namespace zol::test::tiff {
namespace {

// LZW as writers produce it: a clear code first, 9 to 12 bits, a clear code
// before the table fills. The usual style packs codes MSB-first and widens
// them one code early; the old style packs LSB-first and widens late.
std::string lzwEncode(const std::string& data, bool oldStyle) {
    std::string out;
    uint64_t acc = 0;
    unsigned bits = 0;
    unsigned width = 9;
    auto emit = [&](unsigned code) {
        if (oldStyle) {
            acc |= uint64_t(code) << bits;
            bits += width;
            while (bits >= 8) {
                out += char(acc & 0xff);
                acc >>= 8;
                bits -= 8;
            }
        } else {
            acc = (acc << width) | code;
            bits += width;
            while (bits >= 8) {
                out += char((acc >> (bits - 8)) & 0xff);
                bits -= 8;
            }
        }
    };
    const unsigned late = oldStyle ? 1 : 0;
    std::map<std::string, unsigned> dict;
    auto reset = [&] {
        dict.clear();
        for (unsigned c = 0; c < 256; ++c) dict[std::string(1, char(c))] = c;
        width = 9;
    };
    reset();
    unsigned next = 258;
    emit(256);
    std::string cur;
    for (char c : data) {
        std::string grown = cur + c;
        if (cur.empty() || dict.count(grown)) {
            cur = grown;
            continue;
        }
        emit(dict[cur]);
        dict[grown] = next++;
        if (next >= (1u << width) + late && width < 12) ++width;
        if (next >= 4094) {
            emit(256);
            reset();
            next = 258;
        }
        cur = std::string(1, c);
    }
    if (!cur.empty()) emit(dict[cur]);
    if (next + 1 >= (1u << width) + late && width < 12) ++width;
    emit(257);
    if (bits > 0) out += char(oldStyle ? (acc & 0xff) : ((acc << (8 - bits)) & 0xff));
    return out;
}

std::string noisyRows(size_t n, unsigned levels) {
    std::string s;
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s += char((x >> 16) % levels + (i % 256 < 40 ? 100 : 0));
    }
    return s;
}

// A grey picture of one strip holding `stored`, `width` × `height` samples.
std::string oneStrip(uint16_t compression, const std::string& stored, uint32_t width, uint32_t height,
                     uint16_t bits = 8, uint16_t predictor = 1, uint16_t format = 1) {
    TiffBuilder b = TiffBuilder::basic(width, height, bits, 1, PHOTOMETRIC_MINISBLACK, height);
    b.set(TIFFTAG_COMPRESSION, TIFF_SHORT, {compression});
    if (predictor != 1) b.set(TIFFTAG_PREDICTOR, TIFF_SHORT, {predictor});
    if (format != 1) b.set(TIFFTAG_SAMPLEFORMAT, TIFF_SHORT, {format});
    b.strips = {stored};
    return b.build();
}

std::string decodeStrip(const std::string& file, tmsize_t* result = nullptr) {
    MemTiff tif(file);
    if (!tif) return "<no open>";
    std::string out(size_t(TIFFStripSize(tif.get())), '\0');
    const tmsize_t n = TIFFReadEncodedStrip(tif.get(), 0, out.data(), -1);
    if (result) *result = n;
    return n < 0 ? "<failed>" : out;
}

TEST(TiffLzw, BothCodeStylesDecodeThroughEveryWidth) {
    // Enough codes to pass 9, 10, 11 and 12 bits and clear the table twice.
    const std::string data = noisyRows(64 * 400, 12);
    for (bool oldStyle : {false, true}) {
        SCOPED_TRACE(oldStyle ? "old style" : "usual style");
        const std::string stream = lzwEncode(data, oldStyle);
        ASSERT_EQ(stream[0] == 0 && (stream[1] & 1), oldStyle);
        EXPECT_EQ(decodeStrip(oneStrip(COMPRESSION_LZW, stream, 64, 400)) == data, true);
    }
}

TEST(TiffLzw, DamagedStreamsFailWithoutOverrunning) {
    const std::string data = noisyRows(32 * 32, 20);
    const std::string good = lzwEncode(data, false);
    struct Case {
        const char* what;
        std::string stream;
    } cases[] = {
        {"cut in half", good.substr(0, good.size() / 2)},
        {"all ones", std::string(200, char(0xff))},
        {"no clear code first", good.substr(2)},
        {"empty of codes", std::string(1, char(0x80))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tmsize_t n = 0;
        decodeStrip(oneStrip(COMPRESSION_LZW, c.stream, 32, 32), &n);
        EXPECT_EQ(n, -1);
    }
    // Rows before the damage still read as scanlines.
    MemTiff tif(oneStrip(COMPRESSION_LZW, good.substr(0, good.size() / 2), 32, 32));
    ASSERT_TRUE(tif);
    std::vector<uint8_t> row(32);
    ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), 0, 0), 1);
    EXPECT_EQ(std::string(row.begin(), row.end()), data.substr(0, 32));
    EXPECT_EQ(TIFFReadScanline(tif.get(), row.data(), 31, 0), -1);
}

TEST(TiffPackBits, RunsLiteralsAndEdges) {
    struct Case {
        const char* what;
        std::string stored;
        uint32_t width;
        std::string want;  // "<failed>" when the read fails
    } cases[] = {
        {"literal then run", std::string("\x02" "abc" "\xfe" "d", 6), 6, "abcddd"},
        {"no-op code", std::string("\x80\x00x", 3), 1, "x"},
        {"run longer than the row", std::string("\xfdz", 2), 2, "zz"},
        {"literal longer than the row", std::string("\x05" "abcdef", 7), 3, "abc"},
        {"literal cut short", std::string("\x05" "ab", 3), 6, "<failed>"},
        {"run without its byte", std::string("\x01" "ab" "\xfe", 4), 5, "<failed>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeStrip(oneStrip(COMPRESSION_PACKBITS, c.stored, c.width, 1)), c.want);
    }
}

TEST(TiffDeflate, DecodingResynchronisesAfterADataError) {
    const uint32_t w = 16, h = 8;
    std::string rows;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) rows += char(y * 30 + x);
    // Each row flushed so that the stream has a point to resume from after it.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    std::string stream(4096, '\0');
    z.next_out = reinterpret_cast<Bytef*>(stream.data());
    z.avail_out = uInt(stream.size());
    for (uint32_t y = 0; y < h; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(rows.data() + y * w);
        z.avail_in = w;
        ASSERT_NE(deflate(&z, y + 1 == h ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
    }
    stream.resize(z.total_out);
    deflateEnd(&z);

    for (uint16_t scheme : {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_DEFLATE}) {
        EXPECT_EQ(decodeStrip(oneStrip(scheme, stream, w, h)), rows);
        // The first row's block made invalid: the rows after it come out
        // from the start, and the strip as a whole is short.
        std::string damaged = stream;
        damaged[2] = char(0xff);
        MessageLog log;
        MemTiff tif(oneStrip(scheme, damaged, w, h));
        ASSERT_TRUE(tif);
        std::vector<uint8_t> row(w);
        for (uint32_t y = 0; y + 1 < h; ++y) {
            ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), y, 0), 1) << y;
            EXPECT_EQ(std::string(row.begin(), row.end()), rows.substr((y + 1) * w, w)) << y;
        }
        EXPECT_EQ(TIFFReadScanline(tif.get(), row.data(), h - 1, 0), -1);
        EXPECT_TRUE(log.hasErrorContaining("Decoding error at scanline 0"));
    }
}

// A strip is inflated whole in one call where the build can, all or
// nothing; these streams are ones that call must refuse or answer exactly as
// zlib inflating the strip would.
TEST(TiffDeflate, StripsOutsideTheWholeStripInflaterComeOutAsZlibGivesThem) {
    const uint32_t w = 16, h = 8;
    const std::string rows = noisyRows(w * h, 256);
    const auto zlibOf = [](const std::string& data) {
        std::string z(compressBound(uLong(data.size())), '\0');
        uLongf n = uLongf(z.size());
        compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()));
        z.resize(n);
        return z;
    };
    std::string badSum = zlibOf(rows);
    badSum.back() = char(badSum.back() ^ 1);
    const struct Case {
        const char* what;
        std::string stream;
        uint32_t rowsGiven;  // of h, read as scanlines
        bool stripReads;     // the strip read as a whole succeeds
        const char* message;
    } cases[] = {
        // zlib gives every row, then fails the strip on the check.
        {"a wrong Adler-32 after the whole strip", badSum, h, false, "incorrect data check"},
        {"more data than the strip holds", zlibOf(rows + rows.substr(0, 3 * w)), h, true, nullptr},
        {"an intact stream that ends early", zlibOf(rows.substr(0, 5 * w)), 5, false,
         "Not enough data at scanline 0 (short 48 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint16_t scheme : {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_DEFLATE}) {
            MessageLog log;
            EXPECT_EQ(decodeStrip(oneStrip(scheme, c.stream, w, h)), c.stripReads ? rows : "<failed>");
            MemTiff tif(oneStrip(scheme, c.stream, w, h));
            ASSERT_TRUE(tif);
            std::vector<uint8_t> row(w);
            for (uint32_t y = 0; y < c.rowsGiven; ++y) {
                ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), y, 0), 1) << y;
                EXPECT_EQ(std::string(row.begin(), row.end()), rows.substr(y * w, w)) << y;
            }
            if (c.rowsGiven < h) {
                EXPECT_EQ(TIFFReadScanline(tif.get(), row.data(), c.rowsGiven, 0), -1);
            }
            if (c.message) {
                EXPECT_TRUE(log.hasErrorContaining(c.message));
            } else {
                EXPECT_TRUE(log.errors().empty());
            }
        }
    }
}

TEST(TiffPredictor, HorizontalAndFloatingPointDifferencesAreUndone) {
    // 8 bits: each sample stored as the difference to its left neighbour.
    const std::string data = noisyRows(24 * 6, 256);
    std::string diff = data;
    for (size_t y = 0; y < 6; ++y)
        for (size_t x = 23; x > 0; --x) diff[y * 24 + x] = char(data[y * 24 + x] - data[y * 24 + x - 1]);
    EXPECT_EQ(decodeStrip(oneStrip(COMPRESSION_LZW, lzwEncode(diff, false), 24, 6, 8, 2)), data);

    // 32-bit floats: the bytes of a row spread over planes, most significant
    // first, then differenced byte by byte.
    const uint32_t w = 5, h = 3;
    std::vector<float> values;
    for (uint32_t i = 0; i < w * h; ++i) values.push_back(float(i) * 1.5f - 7.25f);
    std::string stored;
    for (uint32_t y = 0; y < h; ++y) {
        std::string planes(w * 4, '\0');
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t v;
            std::memcpy(&v, &values[y * w + x], 4);
            for (int b = 0; b < 4; ++b) planes[b * w + x] = char(v >> (24 - 8 * b));
        }
        for (size_t i = planes.size() - 1; i > 0; --i) planes[i] = char(planes[i] - planes[i - 1]);
        stored += planes;
    }
    const std::string decoded = decodeStrip(oneStrip(COMPRESSION_ADOBE_DEFLATE, [&] {
        std::string z(compressBound(uLong(stored.size())), '\0');
        uLongf n = uLongf(z.size());
        compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(stored.data()), uLong(stored.size()));
        z.resize(n);
        return z;
    }(), w, h, 32, 3, SAMPLEFORMAT_IEEEFP));
    ASSERT_EQ(decoded.size(), values.size() * 4);
    std::vector<float> got(values.size());
    std::memcpy(got.data(), decoded.data(), decoded.size());
    EXPECT_EQ(got, values);
}

TEST(TiffPredictor, UnsupportedCombinationsFailTheRead) {
    const std::string stream = lzwEncode(std::string(16, 'a'), false);
    struct Case {
        uint16_t bits, predictor, format;
        const char* message;
    } cases[] = {
        {4, 2, 1, "Horizontal differencing \"Predictor\" not supported with 4-bit samples"},
        {8, 3, 1, "Floating point \"Predictor\" not supported with 1 data format"},
        {8, 9, 1, "\"Predictor\" value 9 not supported"},
    };
    for (const auto& c : cases) {
        MessageLog log;
        tmsize_t n = 0;
        decodeStrip(oneStrip(COMPRESSION_LZW, stream, 16 * 8 / c.bits, 1, c.bits, c.predictor, c.format), &n);
        EXPECT_EQ(n, -1);
        EXPECT_TRUE(log.hasError(c.message)) << c.message;
    }
}

}  // namespace
}  // namespace zol::test::tiff

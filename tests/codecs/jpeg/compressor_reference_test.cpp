// The compressor against the reference encoder's output recorded in the
// fixture manifest: the entropy-coded data and tables of the encoder
// references, and whole files for every sequential fixture the reference
// encoder made from our source pictures.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "compressor_test_support.h"
#include "json_reader.h"
#include "sha256.h"
#include "test_support.h"

namespace zol::compresstest {
namespace {

using host::test::Json;

const Json& manifest() {
    static const Json parsed = host::test::parse_json(test::readFile(fixturePath("manifest.json")));
    return parsed;
}

std::string sha256Of(const std::vector<JOCTET>& bytes) { return test::sha256Hex(bytes.data(), bytes.size()); }

// The DQT tables (id, zigzag hex) and DHT tables (class/id byte, counts
// hex, symbols hex) of a stream, in stream order.
struct Tables {
    std::vector<std::pair<int, std::string>> quant;
    std::vector<std::tuple<int, std::string, std::string>> huff;
};

Tables tablesOf(const std::vector<JOCTET>& data) {
    Tables tables;
    for (const Segment& s : parseSegments(data)) {
        const std::vector<uint8_t>& p = s.payload;
        if (s.marker == 0xDB) {
            for (size_t pos = 0; pos + 65 <= p.size(); pos += 65)
                tables.quant.emplace_back(p[pos], toHex(&p[pos + 1], 64));
        } else if (s.marker == 0xC4) {
            for (size_t pos = 0; pos + 17 <= p.size();) {
                size_t count = 0;
                for (int i = 1; i <= 16; ++i) count += p[pos + i];
                if (pos + 17 + count > p.size()) break;
                tables.huff.emplace_back(p[pos], toHex(&p[pos + 1], 16), toHex(&p[pos + 17], count));
                pos += 17 + count;
            }
        }
    }
    return tables;
}

TEST(JpegCompressorReference, EncoderReferencesMatchScanDataAndTables) {
    const Json& references = manifest()["encoder_references"];
    ASSERT_EQ(references.size(), 6u);
    for (const Json& entry : references.items) {
        SCOPED_TRACE(entry["command"].text);
        const Picture picture = loadPnm(fixturePath(entry["source"].text));
        ASSERT_EQ(picture.components, 3);
        EncodeOptions options;
        options.quality = static_cast<int>(entry["quality"].number);
        options.forceBaseline = true;
        const std::vector<JOCTET> jpeg = encodePicture(picture, options);
        ASSERT_FALSE(jpeg.empty());

        const size_t offset = static_cast<size_t>(entry["scan_data_offset"].number);
        const size_t bytes = static_cast<size_t>(entry["scan_data_bytes"].number);
        const std::vector<JOCTET> scan = scanData(jpeg);
        EXPECT_EQ(jpeg.size(), offset + bytes + 2) << "headers, scan data and EOI";
        EXPECT_EQ(scan.size(), bytes);
        EXPECT_EQ(sha256Of(scan), entry["scan_data_sha256"].text);

        const Tables tables = tablesOf(jpeg);
        const Json& quant = entry["quant_tables"];
        ASSERT_EQ(tables.quant.size(), quant.size());
        for (size_t i = 0; i < quant.size(); ++i) {
            EXPECT_EQ(tables.quant[i].first, static_cast<int>(quant[i]["id"].number));
            EXPECT_EQ(tables.quant[i].second, quant[i]["zigzag_hex"].text);
        }
        const Json& huff = entry["huffman_tables"];
        ASSERT_EQ(tables.huff.size(), huff.size());
        for (size_t i = 0; i < huff.size(); ++i) {
            const int classId = (huff[i]["class"].text == "AC" ? 0x10 : 0) + static_cast<int>(huff[i]["id"].number);
            EXPECT_EQ(std::get<0>(tables.huff[i]), classId);
            EXPECT_EQ(std::get<1>(tables.huff[i]), huff[i]["counts_hex"].text);
            EXPECT_EQ(std::get<2>(tables.huff[i]), huff[i]["symbols_hex"].text);
        }
    }
}

// The options of a "cjpeg ..." command line as our encoder's parameters;
// false for what the compressor does not write (progressive files).
bool optionsFromCommand(const std::string& command, EncodeOptions* options, std::string* source) {
    std::istringstream words(command);
    std::string word;
    words >> word;
    if (word != "cjpeg") return false;
    options->forceBaseline = false;
    while (words >> word) {
        if (word == "-dct") {
            words >> word;
            if (word != "int") return false;
        } else if (word == "-quality") {
            words >> options->quality;
        } else if (word == "-baseline") {
            options->forceBaseline = true;
        } else if (word == "-sample") {
            char x = 0;
            words >> options->lumaH >> x >> options->lumaV;
        } else if (word == "-grayscale") {
            options->grayscale = true;
        } else if (word == "-rgb") {
            options->rgb = true;
        } else if (word == "-optimize") {
            options->optimize = true;
        } else if (word == "-restart") {
            words >> word;
            if (word.back() == 'B') {
                options->restartMcus = std::stoi(word.substr(0, word.size() - 1));
            } else {
                options->restartRows = std::stoi(word);
            }
        } else if (word[0] == '-') {
            return false;  // -progressive and anything unknown
        } else {
            *source = word;
        }
    }
    return !source->empty();
}

TEST(JpegCompressorReference, SequentialFixturesAreReproducedByteForByte) {
    const Json& files = manifest()["files"];
    int compared = 0;
    for (const Json& entry : files.items) {
        EncodeOptions options;
        std::string source;
        if (!optionsFromCommand(entry["made_with"].text, &options, &source)) continue;
        SCOPED_TRACE(entry["file"].text + ": " + entry["made_with"].text);
        const Picture picture = loadPnm(fixturePath(source));
        ASSERT_GT(picture.width, 0u);
        // Several rows per call and a buffer that fills in the middle of
        // headers and data give the same bytes as the client's one row.
        options.rowsPerCall = compared % 3 == 0 ? 1 : 7;
        options.chunk = compared % 2 == 0 ? 64 : 4096;
        const std::vector<JOCTET> jpeg = encodePicture(picture, options);
        ASSERT_FALSE(jpeg.empty());
        EXPECT_EQ(jpeg.size(), static_cast<size_t>(entry["file_bytes"].number));
        EXPECT_EQ(sha256Of(jpeg), entry["file_sha256"].text);
        compared++;
    }
    // 4:4:4 to 4:1:1, grey from RGB and PGM, RGB, qualities 50 to 100,
    // restarts in rows and MCUs, optimised tables.
    EXPECT_EQ(compared, 55);
}

// The four-component fixtures: Adobe CMYK stored as it is (Pillow, which
// hands the encoder inverted samples) and YCCK (TurboJPEG, whose default
// YCCK layout subsamples only the chrominance).
TEST(JpegCompressorReference, FourComponentFixturesAreReproducedByteForByte) {
    struct Case {
        const char* file;
        const char* source;
        int quality;
        bool ycck;
        bool subsampled;
    };
    const Case cases[] = {
        {"cmyk-64x48-444-q75.jpg", "src-64x48.ppm", 75, false, false},
        {"cmyk-17x9-444-q95.jpg", "src-17x9.ppm", 95, false, false},
        {"ycck-64x48-420-q75.jpg", "src-64x48.ppm", 75, true, true},
        {"ycck-17x9-444-q90.jpg", "src-17x9.ppm", 90, true, false},
    };
    std::map<std::string, const Json*> entries;
    for (const Json& entry : manifest()["files"].items) entries[entry["file"].text] = &entry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(entries.count(c.file));
        const Json& entry = *entries[c.file];
        const Picture picture = cmykPicture(loadPnm(fixturePath(c.source)), !c.ycck);
        EncodeOptions options;
        options.quality = c.quality;
        options.ycck = c.ycck;
        if (!c.subsampled) options.allH = options.allV = 1;
        const std::vector<JOCTET> jpeg = encodePicture(picture, options);
        ASSERT_FALSE(jpeg.empty());
        EXPECT_EQ(jpeg.size(), static_cast<size_t>(entry["file_bytes"].number));
        EXPECT_EQ(sha256Of(jpeg), entry["file_sha256"].text);
    }
}

// Options that none of the fixtures use: smoothing, and quality low enough
// for 16-bit quantisation tables (an extended-sequential frame). These
// digests are of the reference encoder's output for the same options
// (cjpeg -dct int -quality Q [-smooth S] [-sample HxV] [-grayscale]
// [-restart R] SOURCE, libjpeg-turbo 2.1.5). The smoothed ones cover both
// smoothing filters, the context rows above and below each row group, and
// their wrap around the three-group ring on tall and tiny pictures.
TEST(JpegCompressorReference, OptionsOutsideTheFixturesMatchTheReferenceEncoder) {
    struct Case {
        const char* source;
        int quality, smoothing, h, v;
        bool grayscale;
        int restartRows;
        size_t bytes;
        const char* sha256;
    };
    const Case cases[] = {
        {"src-127x65.ppm", 75, 30, 2, 2, false, 0, 4015,
         "f7448732e0f8dc2411d3c4b6d3735b7df329c0cac73c54990145d807a67c8124"},
        {"src-127x65.ppm", 90, 50, 1, 1, false, 0, 8023,
         "fb5c4956c60156635b8410c2d1f09e48bb3b105da3691e25b8a0f80d7d5fd11b"},
        {"src-17x9.ppm", 75, 10, 2, 2, false, 0, 766,
         "676ba3ec8d567ec98aa9d90e94eea7222a9fe4cb5cbfd37b6922b534f0c33456"},
        {"src-3x1000.ppm", 80, 20, 1, 1, false, 0, 5910,
         "a366e7346641eeb6b44b0783ba14b46597ede25ceabbd4c84c2493e304af1976"},
        {"src-1000x3.ppm", 80, 100, 2, 2, false, 0, 3879,
         "04049196e6adcefac34db21c4e7cdfab5e823538c0398c79a87b38aeecc2a0d9"},
        {"src-1x1.ppm", 75, 40, 2, 2, false, 0, 633,
         "34c7f564bb82e9c5006dee8e816f531e2a44dbbd7d25e750f086fb115e054036"},
        {"src-127x65.ppm", 1, 0, 0, 0, false, 0, 953,
         "14a89fba66f8994c154d28cd98242807870cfa14a17bf1e1afa562655f05f8f2"},
        {"src-64x48.ppm", 12, 0, 0, 0, true, 1, 718,
         "3cb345272b0644ac10a427ff22b60551efba19a4e0566bc0a65336ba51225a07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " quality " + std::to_string(c.quality) + " smoothing " +
                     std::to_string(c.smoothing));
        EncodeOptions options;
        options.quality = c.quality;
        options.forceBaseline = false;
        options.smoothing = c.smoothing;
        options.lumaH = c.h;
        options.lumaV = c.v;
        options.grayscale = c.grayscale;
        options.restartRows = c.restartRows;
        options.rowsPerCall = 5;
        const std::vector<JOCTET> jpeg = encodePicture(loadPnm(fixturePath(c.source)), options);
        EXPECT_EQ(jpeg.size(), c.bytes);
        EXPECT_EQ(sha256Of(jpeg), c.sha256);
    }
}

}  // namespace
}  // namespace zol::compresstest

// Every fixture decodes to exactly the samples of the reference decode
// recorded in the fixture manifest.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/jpeg/jpeg_lib.h"
#include "front_test_support.h"
#include "json_reader.h"
#include "sha256.h"
#include "test_support.h"

namespace zol::test {
namespace {

using host::test::Json;

const fs::path fixtureDir = fs::path(ZOL_TEST_DATA_DIR) / "jpeg";

struct Decoded {
    JDIMENSION width = 0, height = 0;
    int components = 0;
    std::vector<uint8_t> samples;
};

Decoded decodeAll(const std::string& bytes) {
    fronttest::MemorySource source(fronttest::Bytes(bytes.begin(), bytes.end()));
    fronttest::Decoder decoder;
    decoder.attach(source);
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    Decoded d;
    if (cinfo.mem && jpeg_read_header(&cinfo, 1) == JPEG_HEADER_OK && jpeg_start_decompress(&cinfo)) {
        d.width = cinfo.output_width;
        d.height = cinfo.output_height;
        d.components = cinfo.output_components;
        const size_t row = size_t{d.width} * static_cast<size_t>(d.components);
        std::vector<uint8_t> line(row);
        JSAMPROW rows[1] = {line.data()};
        for (JDIMENSION guard = 0; cinfo.output_scanline < cinfo.output_height && guard < 4 * d.height + 8; ++guard) {
            if (jpeg_read_scanlines(&cinfo, rows, 1) == 1) d.samples.insert(d.samples.end(), line.begin(), line.end());
        }
        jpeg_finish_decompress(&cinfo);
    }
    return d;
}

TEST(JpegReference, EveryFixtureDecodesToTheReferenceSamples) {
    const Json manifest = host::test::parse_json(readFile(fixtureDir / "manifest.json"));
    const Json& files = manifest["files"];
    ASSERT_GT(files.size(), 50u);
    for (const Json& entry : files.items) {
        const std::string name = entry["file"].text;
        SCOPED_TRACE(name);
        const Decoded d = decodeAll(readFile(fixtureDir / name));
        EXPECT_EQ(d.width, static_cast<JDIMENSION>(entry["width"].number));
        EXPECT_EQ(d.height, static_cast<JDIMENSION>(entry["height"].number));
        const Json& reference = entry["reference"];
        ASSERT_EQ(d.samples.size(), static_cast<size_t>(reference["bytes"].number));
        EXPECT_EQ(sha256Hex(d.samples.data(), d.samples.size()), reference["sha256"].text)
            << "rule: " << reference["rule"].text;
    }
}

}  // namespace
}  // namespace zol::test

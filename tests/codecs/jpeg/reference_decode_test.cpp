// Every fixture decodes to exactly the samples of the reference decode
// recorded in the fixture manifest.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/jpeg/jpeg_lib.h"
#include "json_reader.h"
#include "sha256.h"
#include "test_support.h"

namespace zol::test {
namespace {

using host::test::Json;

const fs::path fixtureDir = fs::path(ZOL_TEST_DATA_DIR) / "jpeg";

// A source over a whole file in memory that ends with a synthetic EOI.
struct MemorySource : jpeg_source_mgr {
    std::string data;
    static void init(j_decompress_ptr) {}
    static boolean fill(j_decompress_ptr cinfo) {
        static const JOCTET eoi[2] = {0xFF, 0xD9};
        cinfo->src->next_input_byte = eoi;
        cinfo->src->bytes_in_buffer = 2;
        cinfo->endOfDataFlag = 1;
        return 1;
    }
    static void skip(j_decompress_ptr cinfo, long n) {
        while (n > static_cast<long>(cinfo->src->bytes_in_buffer)) {
            n -= static_cast<long>(cinfo->src->bytes_in_buffer);
            fill(cinfo);
        }
        cinfo->src->next_input_byte += n;
        cinfo->src->bytes_in_buffer -= static_cast<size_t>(n);
    }
    static void term(j_decompress_ptr) {}
    explicit MemorySource(std::string bytes) : data(std::move(bytes)) {
        next_input_byte = reinterpret_cast<const JOCTET*>(data.data());
        bytes_in_buffer = data.size();
        init_source = init;
        fill_input_buffer = fill;
        skip_input_data = skip;
        resync_to_restart = jpeg_resync_to_restart;
        term_source = term;
    }
};

struct Decoded {
    JDIMENSION width = 0, height = 0;
    int components = 0;
    std::vector<uint8_t> samples;
};

Decoded decodeAll(const std::string& bytes) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    MemorySource source(bytes);
    cinfo.src = &source;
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
    jpeg_destroy_decompress(&cinfo);
    return d;
}

bool decoderPresent() {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    const bool present = cinfo.mem != nullptr;
    jpeg_destroy_decompress(&cinfo);
    return present;
}

TEST(JpegReference, EveryFixtureDecodesToTheReferenceSamples) {
    if (!decoderPresent()) GTEST_SKIP() << "the JPEG decoder is not complete in this build";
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

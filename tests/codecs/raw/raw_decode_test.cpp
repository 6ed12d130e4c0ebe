// Camera RAW decoding through LibRaw: the pictures dcraw_emu makes, the
// stage log, and a defined result for every file LibRaw does not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include "codecs/io/cx_io_file.h"
#include "codecs/io/cx_mem_file.h"
#include "codecs/raw/raw_input.h"
#include "image/cx_image.h"
#include "image/cx_image_raw.h"
#include "raw_test_support.h"

namespace zol::test {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Decodes the bytes with the RAW codec alone.
bool decodeBytes(CxImageRAW& codec, std::string bytes) {
    CxMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return codec.Decode(file);
}

class RawReferenceDecode : public testing::TestWithParam<RawReference> {};

TEST_P(RawReferenceDecode, CodecGivesDcrawEmuPixels) {
    const RawReference& reference = GetParam();
    std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(rawFixture(reference.name).string().c_str(), "rb"));
    ASSERT_TRUE(stream);
    CxIOFile file(stream.get());
    CxImageRAW codec;
    ASSERT_TRUE(codec.Decode(file)) << codec.GetLastError();
    EXPECT_EQ(codec.GetWidth(), reference.width);
    EXPECT_EQ(codec.GetHeight(), reference.height);
    EXPECT_EQ(codec.GetBpp(), 24u);
    EXPECT_EQ(rgbDigest(codec), reference.sha256);
}

TEST_P(RawReferenceDecode, ImageObjectLoadsItAsRaw) {
    const RawReference& reference = GetParam();
    CxImage image;
    ASSERT_TRUE(image.Load(wide(rawFixture(reference.name)), FORMAT_RAW));
    EXPECT_EQ(image.GetFormat(), FORMAT_RAW);
    EXPECT_EQ(rgbDigest(image), reference.sha256);
}

INSTANTIATE_TEST_SUITE_P(RawManifest, RawReferenceDecode, testing::ValuesIn(rawReferences()),
                         [](const testing::TestParamInfo<RawReference>& info) {
                             std::string name = info.param.name.substr(0, info.param.name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(RawDecode, StagesAreLoggedInOrder) {
    ScratchLog log;
    CxImageRAW codec;
    ASSERT_TRUE(decodeBytes(codec, readFile(rawFixture("rggb16-64x48.dng"))));
    const std::vector<std::string> expected = {
        "Decode starts",
        "Decode - initting raw structure",
        "Decode - raw structure was initted",
        "Decode - trying to identify raw format",
        "Decode - raw format identification succeded",
        "Decode - start decoding of image",
        "Decode - decoding finished",
        "Decode - starting interpolation block",
        "Decode - end of interpolation block",
        "Decode - start of blend/filter block",
        "Decode - end of blend/filter block",
        "Decode - start of converting to rgb",
        "Decode - end of converting to rgb",
        "Decode - cleaning structures",
        "Decode - structures were cleaned",
        "Decode ends",
    };
    EXPECT_EQ(log.lines(), expected);
}

// The interpolation quality comes from the image's RAW codec option: VNG
// and AHD give other pixels than the bilinear default.
TEST(RawDecode, CodecOptionChoosesTheInterpolation) {
    const std::string bytes = readFile(rawFixture("rggb16-64x48.dng"));
    const RawReference bilinear = rawReference("rggb16-64x48.dng");
    for (uint32_t option : {0u, 4u}) {
        CxImageRAW codec;
        codec.Settings().codecOption[FORMAT_RAW] = option;
        ASSERT_TRUE(decodeBytes(codec, bytes));
        EXPECT_EQ(rgbDigest(codec), bilinear.sha256) << option;
    }
    for (uint32_t option : {1u, 3u}) {
        CxImageRAW codec;
        codec.Settings().codecOption[FORMAT_RAW] = option;
        ASSERT_TRUE(decodeBytes(codec, bytes));
        EXPECT_NE(rgbDigest(codec), bilinear.sha256) << option;
    }
}

// LibRaw's OpenMP loops would leave a pool of worker threads behind, which
// crash once a host unloads the engine; the decode runs them on its own
// thread.
TEST(RawDecode, NoThreadOutlivesTheDecode) {
    const fs::path tasks = "/proc/self/task";
    if (!fs::exists(tasks)) GTEST_SKIP() << "no /proc/self/task";
    const auto threads = [&] { return std::distance(fs::directory_iterator(tasks), fs::directory_iterator()); };
    const auto before = threads();
    const std::string bytes = readFile(rawFixture("rggb12in16-130x98.dng"));
    for (uint32_t quality : {0u, 1u, 2u, 3u}) {
        CxImageRAW codec;
        codec.Settings().codecOption[FORMAT_RAW] = quality;
        ASSERT_TRUE(decodeBytes(codec, bytes));
        EXPECT_EQ(threads(), before) << quality;
    }
}

struct Refusal {
    const char* what;
    std::string bytes;
    const char* lastError;
    const char* lastLine;
};

std::string truncated(const std::string& bytes, size_t size) { return bytes.substr(0, std::min(size, bytes.size())); }

std::vector<Refusal> refusals() {
    const std::string dng = readFile(rawFixture("rggb16-64x48.dng"));
    return {
        {"empty", "", "not a raw image", "Decode - raw format identification failed"},
        {"text", "just some text, nothing else", "not a raw image", "Decode - raw format identification failed"},
        {"jpeg", readFile(fs::path(ZOL_TEST_DATA_DIR) / "jpeg" / "rgb-64x48-444-base-q90.jpg"), "not a raw image",
         "Decode - raw format identification failed"},
        {"tiff header only", truncated(dng, 8), "not a raw image", "Decode - raw format identification failed"},
        {"half a directory", truncated(dng, 150), "not a raw image", "Decode - raw format identification failed"},
        {"no loader", readFile(rawFixture("noloader-lzw-64x48.dng")), "missing raw decoder",
         "Decode - no decoder found for raw file"},
        // LibRaw's data-error report goes to the log, never to a standard stream.
        {"data missing", truncated(dng, dng.size() / 2), "Input/output error", "CxImageRAW: Unexpected end of file"},
        {"30001 x 20000", readFile(rawFixture("huge-30001x20000.dng")), "CxImageRAW: picture too large for a bitmap",
         "Decode - unable to create BMP body"},
    };
}

TEST(RawDecode, RefusedFilesFailWithTheirReason) {
    for (const Refusal& r : refusals()) {
        ScratchLog log;
        CxImageRAW codec;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(decodeBytes(codec, r.bytes)) << r.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << r.what;
        EXPECT_STREQ(codec.GetLastError(), r.lastError) << r.what;
        EXPECT_FALSE(codec.HasBitmap()) << r.what;
        const auto lines = log.lines();
        EXPECT_EQ(lines.empty() ? "" : lines.back(), r.lastLine) << r.what;
    }
}

// Whatever LibRaw makes of damaged bytes, the decode ends with a result:
// a bitmap of the declared size or a failure with a reason.
TEST(RawDecode, DamagedFilesGiveADefinedResult) {
    const std::string dng = readFile(rawFixture("rggb16-64x48.dng"));
    for (size_t at : {size_t{2}, size_t{4}, size_t{10}, size_t{20}, size_t{30}, size_t{100}, size_t{200},
                      size_t{300}, size_t{380}}) {
        for (unsigned char value : {0x00, 0x7F, 0xFF}) {
            std::string bytes = dng;
            for (size_t i = at; i < at + 4 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(value);
            CxImageRAW codec;
            const bool decoded = decodeBytes(codec, bytes);
            EXPECT_EQ(decoded, codec.HasBitmap()) << at;
            if (!decoded) {
                EXPECT_STRNE(codec.GetLastError(), "") << at << " " << int{value};
            }
        }
    }
}

// A file larger than can be held in memory for LibRaw is refused with the
// out-of-memory text, and the decode fails without throwing.
class OversizedFile : public CxMemFile {
public:
    using CxMemFile::CxMemFile;
    int64_t Size() override { return static_cast<int64_t>(rawInputLimit) + 1; }
};

TEST(RawDecode, FileTooLargeToHoldFailsWithTheMemoryText) {
    ScratchLog log;
    std::string bytes = readFile(rawFixture("rggb16-64x48.dng"));
    OversizedFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    CxImageRAW codec;
    EXPECT_FALSE(codec.Decode(file));
    EXPECT_STREQ(codec.GetLastError(), "CxImageRAW: Out of memory in reading the file");
    EXPECT_FALSE(codec.HasBitmap());
    const auto lines = log.lines();
    EXPECT_EQ(lines.empty() ? "" : lines.back(), "Decode - raw format identification failed");
}

TEST(RawDecode, FileWithoutStreamIsRefused) {
    ScratchLog log;
    CxIOFile none;
    CxImageRAW codec;
    EXPECT_FALSE(codec.Decode(none));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Decode starts", "Decode - not valid hFile"}));
}

// Automatic recognition follows the failed RAW decode; when no codec takes
// the file either, the RAW reason is what Load leaves.
TEST(RawDecode, LoadKeepsTheRawReasonWhenNoCodecTakesTheFile) {
    const std::pair<std::string, const char*> cases[] = {
        {readFile(rawFixture("noloader-lzw-64x48.dng")), "missing raw decoder"},
        {std::string(4096, '\x5A'), "not a raw image"},
    };
    for (const auto& [bytes, reason] : cases) {
        ScratchDir dir;
        writeFile(dir / "in.dng", bytes);
        CxImage image;
        EXPECT_FALSE(image.Load(wide(dir / "in.dng"), FORMAT_RAW));
        EXPECT_STREQ(image.GetLastError(), reason);
    }
}

TEST(RawDecode, EncodeIsRefused) {
    CxImageRAW codec;
    CxMemFile file;
    EXPECT_FALSE(codec.Encode(file));
    EXPECT_STREQ(codec.GetLastError(), "Save RAW not supported");
    CxImage image;
    ASSERT_TRUE(image.Create(4, 4, 24));
    EXPECT_FALSE(image.Encode(file, FORMAT_RAW));
    EXPECT_STREQ(image.GetLastError(), "Save RAW not supported");
}

}  // namespace
}  // namespace zol::test

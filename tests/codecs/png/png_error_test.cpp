// Error and warning reporting: the client's function, the standard error
// stream lines, numbered messages and chunk-name prefixes; png_error returns.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/png/png_internal.h"
#include "png_test_support.h"

namespace zol::test::png {
namespace {

struct Fixture {
    Messages messages;
    png_structp png = png_create_read_struct("1.2.5", nullptr, nullptr, nullptr);
    Fixture() { png_set_error_fn(png, &messages, recordError, nullptr); }
    ~Fixture() { png_destroy_read_struct(&png, nullptr, nullptr); }
};

TEST(PngError, ErrorCallsTheClientWritesStderrAndReturns) {
    Fixture f;
    testing::internal::CaptureStderr();
    png_error(f.png, "Something failed");
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(f.messages.errors.size(), 1u);
    EXPECT_EQ(f.messages.errors[0], "Something failed");
    EXPECT_EQ(err, "libpng error: Something failed\n");
    EXPECT_EQ(png_get_error_ptr(f.png), &f.messages);
}

TEST(PngError, NumberedMessages) {
    Fixture f;
    testing::internal::CaptureStderr();
    png_error(f.png, "#42 numbered");
    png_error(f.png, "#1234567890123456789 long");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.messages.errors[0], "#42 numbered");
    EXPECT_NE(err.find("libpng error no. 42:  numbered\n"), std::string::npos) << err;
    EXPECT_NE(err.find("libpng error: #1234567890123456789 long, offset=15\n"), std::string::npos) << err;

    png_set_strip_error_numbers(f.png, PNG_FLAG_STRIP_ERROR_NUMBERS);
    testing::internal::CaptureStderr();
    png_error(f.png, "#42 stripped");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.messages.errors.back(), " stripped");
}

TEST(PngError, ChunkErrorsAndWarningsNameTheChunk) {
    Fixture f;
    std::memcpy(f.png->chunk_name, "tE\x01t", 4);
    testing::internal::CaptureStderr();
    png_chunk_error(f.png, "CRC error");
    png_chunk_warning(f.png, "odd");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.messages.errors.back(), "tE[01]t: CRC error");
    EXPECT_NE(err.find("libpng warning: tE[01]t: odd\n"), std::string::npos) << err;
}

TEST(PngError, WarningWithoutFunctionGoesToStderrOnly) {
    Fixture f;
    testing::internal::CaptureStderr();
    png_warning(f.png, "just so");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "libpng warning: just so\n");
    EXPECT_TRUE(f.messages.errors.empty());
}

}  // namespace
}  // namespace zol::test::png

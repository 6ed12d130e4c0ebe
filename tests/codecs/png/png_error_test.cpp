// Error and warning reporting: the client's function, the engine log lines
// for messages no client function takes, numbered messages and chunk-name
// prefixes; png_error returns, and nothing reaches the standard streams.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/png/png_internal.h"
#include "diagnostics/logger.h"
#include "png_test_support.h"
#include "test_support.h"

namespace zol::test::png {
namespace {

struct Fixture {
    Messages messages;
    png_structp png = png_create_read_struct("1.2.5", nullptr, nullptr, nullptr);
    ScratchDir dir;
    Fixture() {
        png_set_error_fn(png, &messages, recordError, nullptr);
        engineLog().OpenFile((dir / "engine.log").string().c_str(), true);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~Fixture() {
        png_destroy_read_struct(&png, nullptr, nullptr);
        engineLog().CloseFile();
    }
    // The engine log's lines so far; checks that neither standard stream got
    // anything.
    std::vector<std::string> logLines() {
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        engineLog().Flush();
        return logMessages(dir / "engine.log");
    }
};

TEST(PngError, ErrorCallsTheClientOnlyAndReturns) {
    Fixture f;
    png_error(f.png, "Something failed");
    ASSERT_EQ(f.messages.errors.size(), 1u);
    EXPECT_EQ(f.messages.errors[0], "Something failed");
    EXPECT_EQ(png_get_error_ptr(f.png), &f.messages);
    // The client's function decides where the text goes; the codec adds nothing.
    EXPECT_TRUE(f.logLines().empty());
}

TEST(PngError, WithoutErrorFunctionTheErrorGoesToTheLog) {
    Fixture f;
    png_set_error_fn(f.png, nullptr, nullptr, nullptr);
    png_error(f.png, "#42 numbered");
    png_error(f.png, "#1234567890123456789 long");
    png_error(f.png, "plain");
    png_error(nullptr, "no structure");
    EXPECT_EQ(f.logLines(), (std::vector<std::string>{"libpng error no. 42:  numbered",
                                                      "libpng error: #1234567890123456789 long, offset=15",
                                                      "libpng error: plain", "libpng error: no structure"}));
}

TEST(PngError, StrippedNumbersReachTheClient) {
    Fixture f;
    png_error(f.png, "#42 numbered");
    EXPECT_EQ(f.messages.errors[0], "#42 numbered");
    png_set_strip_error_numbers(f.png, PNG_FLAG_STRIP_ERROR_NUMBERS);
    png_error(f.png, "#42 stripped");
    EXPECT_EQ(f.messages.errors.back(), " stripped");
    EXPECT_TRUE(f.logLines().empty());
}

TEST(PngError, ChunkErrorsAndWarningsNameTheChunk) {
    Fixture f;
    std::memcpy(f.png->chunk_name, "tE\x01t", 4);
    png_chunk_error(f.png, "CRC error");
    png_chunk_warning(f.png, "odd");
    EXPECT_EQ(f.messages.errors.back(), "tE[01]t: CRC error");
    EXPECT_EQ(f.logLines(), std::vector<std::string>{"libpng warning: tE[01]t: odd"});
}

TEST(PngError, WarningWithoutFunctionGoesToTheLogOnly) {
    Fixture f;
    png_warning(f.png, "just so");
    EXPECT_TRUE(f.messages.errors.empty());
    EXPECT_EQ(f.logLines(), std::vector<std::string>{"libpng warning: just so"});
}

TEST(PngError, AWarningFunctionTakesTheWarningInstead) {
    Fixture f;
    png_set_error_fn(f.png, &f.messages, recordError, recordError);
    png_warning(f.png, "for the client");
    EXPECT_EQ(f.messages.errors, std::vector<std::string>{"for the client"});
    EXPECT_TRUE(f.logLines().empty());
}

}  // namespace
}  // namespace zol::test::png

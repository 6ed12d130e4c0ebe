// Every converter writes its log lines to the log of the run it was made
// for, not to the process-wide one: a host running several recoveries at
// once keeps each run's lines in its own log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "output/converter.h"
#include "test_support.h"

namespace zol::test {
namespace {

class ConverterLog : public testing::TestWithParam<const char*> {};

TEST_P(ConverterLog, LinesGoToTheRunsLog) {
    ScratchDir dir;
    resetEngine(dir / "engine.log");
    engineLog().OpenAppend((dir / "engine.log").string().c_str());
    Logger own;
    own.OpenAppend((dir / "run.log").string().c_str());
    TestRun test;
    RunContext run{.log = own,
                   .report = test.run.report,
                   .status = test.run.status,
                   .cancel = test.run.cancel,
                   .outputExtension = wide(GetParam()),
                   .keepBitmap = 0,
                   .inputPath = {},
                   .resultPath = {}};

    CxImage picture;
    ASSERT_TRUE(picture.Create(16, 8, 24));
    auto converter = CreateConverterForExtension(run, FORMAT_BMP, wide(GetParam()));
    ASSERT_NE(converter, nullptr);
    fs::create_directory(dir / "out");
    EXPECT_EQ(converter->ConvertOne(wide(dir / "out" / "pic.bmp"), FORMAT_BMP, picture), ConvertResult::written);
    own.Flush();
    engineLog().Flush();

    const auto mine = logMessages(dir / "run.log");
    const auto process = logMessages(dir / "engine.log");
    const auto saving = [](const std::string& line) { return line.find("output file to") != std::string::npos; };
    EXPECT_TRUE(std::any_of(mine.begin(), mine.end(), saving)) << GetParam();
    EXPECT_FALSE(std::any_of(process.begin(), process.end(), saving)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Formats, ConverterLog, testing::Values(".jpg", ".png", ".gif", ".tif"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param + 1); });

}  // namespace
}  // namespace zol::test

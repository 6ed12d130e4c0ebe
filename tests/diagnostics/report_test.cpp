// The report's rows as the host reads them back.
#include <gtest/gtest.h>

#include "diagnostics/vx_report.h"
#include "test_support.h"
#include "zol/zol.h"

namespace zol::test {
namespace {

class Report : public testing::Test {
protected:
    void SetUp() override { engineReport().Reset(); }
    void TearDown() override { engineReport().Reset(); }
};

TEST_F(Report, SummaryRowThenItemsInOrderThenNull) {
    VxUtils::VxReport& report = engineReport();
    report.AddItem(ZOL_W("File"), ZOL_W("C:\\a.jpg"));
    report.AddItem(ZOL_W("Size"), ZOL_W("1024 bytes"), ZOL_W("described"));
    report.AddItem(ZOL_W("File"), ZOL_W("again"));
    FillRecoveryReport(report, ZOL_W("640x480"), ZOL_W("24"), ZOL_W("Lossless"), ZOL_W("1"), ZOL_W("JPEG Image File"),
                       2);
    const auto rows = reportRows();
    const std::vector<std::vector<std::string>> expected = {
        {"", "", "2", ""},
        {"File", "C:\\a.jpg", "", " "},
        {"Size", "1024 bytes", "", "described"},
        {"File", "again", "", " "},
        {"Image Dimensions", "640x480", "", " "},
        {"Bits per Pixel", "24", "", " "},
        {"Image Quality", "Lossless", "", " "},
        {"Recovered Frames", "1", "", " "},
        {"Output Format", "JPEG Image File", "", " "},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ((std::vector<std::string>{rows[i].name, rows[i].value, rows[i].code, rows[i].description}), expected[i])
            << "row " << i;
    }
}

TEST_F(Report, StatusTexts) {
    const std::pair<int, const char*> cases[] = {{1, "1"}, {2, "2"}, {3, "3"}, {7, "1"}, {0, "1"}, {-2, "1"}};
    for (const auto& [status, text] : cases) {
        engineReport().SetStatus(status);
        EXPECT_EQ(reportRows()[0].code, text) << status;
    }
    engineReport().Reset();
    EXPECT_EQ(engineReport().Status(), 1);
}

TEST_F(Report, EveryCallHandsOutTheSameRowsAndEarlierArraysStayValid) {
    engineReport().AddItem(ZOL_W("File"), ZOL_W("x"));
    zol_char** firstNames = nullptr;
    zol_char** values = nullptr;
    zol_char** codes = nullptr;
    zol_char** descriptions = nullptr;
    EXPECT_EQ(RecoveryReport(&firstNames, &values, &codes, &descriptions), 0);
    zol_char** secondNames = nullptr;
    RecoveryReport(&secondNames, &values, &codes, &descriptions);
    EXPECT_EQ(narrow(firstNames[1]), "File");
    EXPECT_EQ(narrow(secondNames[1]), "File");
    EXPECT_EQ(firstNames[2], nullptr);
    EXPECT_EQ(secondNames[2], nullptr);
}

TEST_F(Report, EmptyReportIsTheSummaryRowAlone) {
    zol_char** names = nullptr;
    zol_char** values = nullptr;
    zol_char** codes = nullptr;
    zol_char** descriptions = nullptr;
    EXPECT_EQ(engineReport().BuildColumns(&names, &values, &codes, &descriptions), 1u);
    EXPECT_EQ(narrow(codes[0]), "1");
    EXPECT_EQ(names[1], nullptr);
    // Null out-parameters are skipped.
    EXPECT_EQ(RecoveryReport(nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace zol::test

// Input names the file system allows but that are awkward to print or to
// build on: bytes that are not UTF-8, names near the length limit, control
// characters. Each is recovered under a name of its own, and what the tool
// prints stays one plain line per file.
#include <set>

#include "host_fixture.h"

namespace zol::host::test {
namespace {

struct NameCase {
    std::string name;
    std::string stem;
    std::string shown;  // the stem as the tool prints it
    friend void PrintTo(const NameCase &c, std::ostream *out) { *out << c.name; }
};

class RealNamesTest : public RealHostTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(RealNamesTest, IsRecoveredAgainAndAgainUnderFreshNamesAndPrintedEscaped) {
    const NameCase &c = GetParam();
    const std::string input = c.stem + ".jpg";
    fs::copy_file(kSample, work() / input);
    const fs::path out = subdir("out");

    // Repeated runs within one second each get a name of their own.
    for (int run = 0; run < 3; ++run) {
        const ProcessResult r = run_real({"-o", "out", "-f", "bmp", input});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        EXPECT_TRUE(lines[0].starts_with("0 " + c.shown + ".jpg -> out")) << lines[0];
        for (const char ch : r.out + r.err) {
            EXPECT_NE(ch, '\x1b') << "raw escape on the terminal";
        }
    }
    const std::vector<std::string> written = files_in(out);
    ASSERT_EQ(written.size(), 3u);
    for (const std::string &name : written) {
        EXPECT_LE(name.size(), 255u - 20u) << name;
        EXPECT_TRUE(name.ends_with(".bmp")) << name;
        EXPECT_EQ(fs::file_size(out / name), fs::file_size(out / written.front())) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, RealNamesTest,
    ::testing::Values(NameCase{"NotUtf8", "bad\xff\xfe", "bad\\xff\\xfe"},
                      NameCase{"LongName", std::string(240, 'a'), std::string(240, 'a')},
                      NameCase{"ControlCharacters", "esc\x1b[31mred\nline", "esc\\x1b[31mred\\nline"}),
    [](const auto &info) { return info.param.name; });

}  // namespace
}  // namespace zol::host::test

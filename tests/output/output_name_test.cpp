// Output names that never replace a file the host did not name: taken names
// and links are passed over, the host's own name is written over, and the
// name is created in the same step it is chosen.
#include <gtest/gtest.h>

#include "output/output_name.h"
#include "platform/file.h"
#include "test_support.h"

namespace zol::test {
namespace {

struct OpenCase {
    const char* name;
    std::vector<std::string> existing;  // files there before ("@x" a link to nowhere)
    bool hostNamesIt;                   // the output is the host's own path
    const char* chosen;
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenFreeOutputCases : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenFreeOutputCases, ChoosesAndCreatesInOneStep) {
    const OpenCase& c = GetParam();
    ScratchDir dir;
    for (const std::string& name : c.existing) {
        if (name[0] == '@') {
            std::error_code ec;
            fs::create_symlink(dir / "nowhere" / "x", dir / name.substr(1), ec);
            if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
        } else {
            writeFile(dir / name, "theirs");
        }
    }
    const WString wanted = wide(dir / "pic_(1).png");
    WString chosen;
    platform::Stream stream(OpenFreeOutput(wanted, c.hostNamesIt ? wanted : wide(dir / "pic.png"), "wb", chosen));
    ASSERT_TRUE(stream) << narrow(chosen);
    std::fputs("ours", stream.get());
    ASSERT_TRUE(platform::closeStream(stream));
    EXPECT_EQ(narrow(chosen), (dir / c.chosen).string());
    EXPECT_EQ(readFile(dir / c.chosen), "ours");
    for (const std::string& name : c.existing) {
        if (name[0] == '@') {
            EXPECT_TRUE(fs::is_symlink(dir / name.substr(1))) << name;
        } else if (name != c.chosen) {
            EXPECT_EQ(readFile(dir / name), "theirs") << name;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere")) << "written through a link";
}

INSTANTIATE_TEST_SUITE_P(
    Names, OpenFreeOutputCases,
    testing::Values(OpenCase{"free", {}, false, "pic_(1).png"},
                    OpenCase{"taken", {"pic_(1).png"}, false, "pic_(1)(2).png"},
                    OpenCase{"takenTwice", {"pic_(1).png", "pic_(1)(2).png"}, false, "pic_(1)(3).png"},
                    OpenCase{"danglingLink", {"@pic_(1).png"}, false, "pic_(1)(2).png"},
                    OpenCase{"hostsOwnName", {"pic_(1).png"}, true, "pic_(1).png"}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zol::test

// --log and --html: neither may damage a picture. A log goes only into an
// empty file or an engine log, a page replaces only a page of this tool,
// and neither may be one of the inputs.
#include "host_fixture.h"

namespace zol::host::test {
namespace {

struct SideCase {
    std::string name;
    std::string option;    // --log or --html
    std::string target;    // the file named by the option
    std::string existing;  // its content before the run; "-" when it does not exist
    int exit_code;
    friend void PrintTo(const SideCase &c, std::ostream *out) { *out << c.name; }
};

class SideFileTest : public HostTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(SideFileTest, IsWrittenOnlyWhereNothingIsLost) {
    const SideCase &c = GetParam();
    input("a.jpg", "result=0");
    const std::string picture = read_file(work() / "a.jpg");
    if (c.existing != "-") write_file(work() / c.target, c.existing);

    const ProcessResult r = run({c.option, c.target, "a.jpg"});

    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(read_file(work() / "a.jpg"), picture);
    if (c.exit_code == 2) {
        EXPECT_NE(r.err.find("zol-recover: " + c.option + " " + c.target), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(journal_path())) << "nothing may be recovered";
        if (c.existing != "-") {
            EXPECT_EQ(read_file(work() / c.target), c.existing);
        }
    }
}

const std::string kPicture = "\xFF\xD8\xFF\xE0 a picture";
const std::string kLog = "[04:18:23]\nLog file name: [run.log]\n";
const std::string kPage = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<title>zol-recover: 1 files</title>\n</head></html>\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SideFileTest,
    ::testing::Values(SideCase{"LogIsAnInput", "--log", "a.jpg", "-", 2},
                      SideCase{"LogIsAnotherPicture", "--log", "b.jpg", kPicture, 2},
                      SideCase{"LogIsAPage", "--log", "page.html", kPage, 2},
                      SideCase{"LogIsEmpty", "--log", "run.log", "", 0},
                      SideCase{"LogIsAnEngineLog", "--log", "run.log", kLog, 0},
                      SideCase{"LogInANewFolder", "--log", "logs/today/run.log", "-", 0},
                      SideCase{"PageIsAnInput", "--html", "a.jpg", "-", 2},
                      SideCase{"PageIsAnotherPicture", "--html", "b.jpg", kPicture, 2},
                      SideCase{"PageIsALog", "--html", "run.log", kLog, 2},
                      SideCase{"PageIsOurs", "--html", "page.html", kPage, 0},
                      SideCase{"PageInANewFolder", "--html", "pages/index.html", "-", 0}),
    [](const auto &info) { return info.param.name; });

}  // namespace
}  // namespace zol::host::test

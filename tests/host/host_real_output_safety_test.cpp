// Output names that other runs or other users hold: two runs at once never
// share a picture's name, and a link planted at a name the engine will use
// is passed over, never written through.
#include <time.h>
#include <unistd.h>

#include <set>

#include "host_fixture.h"

namespace zol::host::test {
namespace {

const fs::path kTwoPages = kSourceDir / "tests/data/tiff/multipage-lzw.tif";

using RealOutputSafetyTest = RealHostTest;

TEST_F(RealOutputSafetyTest, RunsAtOnceWithSameNamedInputsKeepEveryPicture) {
    for (const char *folder : {"A", "B"}) fs::copy_file(kSample, subdir(folder) / "pic.jpg");
    const fs::path out = subdir("out");
    constexpr int kTrials = 8;
    for (int trial = 0; trial < kTrials; ++trial) {
        ChildProcess a(real_tool({"-q", "-o", "out", "-f", "bmp", "A/pic.jpg"}), spawn_options());
        ChildProcess b(real_tool({"-q", "-o", "out", "-f", "bmp", "B/pic.jpg"}), spawn_options());
        const ProcessResult ra = a.finish();
        const ProcessResult rb = b.finish();
        ASSERT_EQ(ra.exit_code, 0) << ra.err;
        ASSERT_EQ(rb.exit_code, 0) << rb.err;
    }
    const std::vector<std::string> written = files_in(out);
    EXPECT_EQ(written.size(), 2u * kTrials);
    for (const std::string &name : written) {
        EXPECT_EQ(fs::file_size(out / name), fs::file_size(out / written.front())) << name << " was cut or emptied";
    }
}

// "Recovered <day>-<Mon>-<yy> <h>.<m>.<s> " for a UTC time, as the engine spells it.
std::string dated_prefix(time_t when) {
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm t {};
    gmtime_r(&when, &t);
    return "Recovered " + std::to_string(t.tm_mday) + "-" + months[t.tm_mon] + "-" +
           std::to_string((t.tm_year + 1900) % 2000) + " " + std::to_string(t.tm_hour) + "." +
           std::to_string(t.tm_min) + "." + std::to_string(t.tm_sec) + " ";
}

TEST_F(RealOutputSafetyTest, LinkAtANumberedOutputNameIsPassedOverNotFollowed) {
    fs::copy_file(kTwoPages, work() / "pages.tif");
    const fs::path out = subdir("out");
    const fs::path elsewhere = subdir("elsewhere");
    // Links at the second page's name for this second and the next few, so
    // that the clock cannot step past them.
    const time_t now = ::time(nullptr);
    std::set<std::string> links;
    for (int s = 0; s < 5; ++s) {
        const std::string name = dated_prefix(now + s) + "pages_(1).png";
        fs::create_symlink(elsewhere / ("planted" + std::to_string(s) + ".png"), out / name);
        links.insert(name);
    }

    const ProcessResult r = run_real({"-o", "out", "-f", "png", "pages.tif"});

    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(files_in(elsewhere).empty()) << "a picture was written through a link";
    std::size_t pictures = 0;
    for (const auto &entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        if (links.count(name)) {
            EXPECT_TRUE(fs::is_symlink(entry.symlink_status())) << name << " was replaced";
            continue;
        }
        EXPECT_TRUE(entry.is_regular_file()) << name;
        EXPECT_GT(entry.file_size(), 0u) << name;
        ++pictures;
    }
    EXPECT_EQ(pictures, 4u) << r.out;  // every page, the second under a free name
}

}  // namespace
}  // namespace zol::host::test

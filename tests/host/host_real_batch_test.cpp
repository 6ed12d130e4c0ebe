// Batches with the real engine: same-named inputs recovered by several
// workers, and the --html page as a browser draws it.
#include <unistd.h>

#include <set>

#include "host_fixture.h"

namespace zol::host::test {
namespace {

const fs::path kData = kSourceDir / "tests/data";

using RealBatchTest = RealHostTest;

class RealBatchJobsTest : public RealBatchTest, public ::testing::WithParamInterface<int> {};

// Camera cards repeat names across folders; recovered within one second,
// by one engine or by four, every one still gets its own picture (the
// engine alone has two names per second: "x" and "x(2)").
TEST_P(RealBatchJobsTest, SameNamedInputsGetDistinctPictures) {
    constexpr int kCopies = 8;
    for (int i = 0; i < kCopies; ++i) {
        const fs::path dir = subdir("card/DCIM/" + std::to_string(100 + i));
        fs::copy_file(kSample, dir / (i % 2 ? "img_0001.jpg" : "IMG_0001.JPG"));
    }
    const fs::path out = subdir("out");

    const ProcessResult r = run_real({"-j", std::to_string(GetParam()), "-r", "-o", "out", "card"});

    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kCopies)) << r.out << r.err;
    for (const std::string &line : lines) EXPECT_TRUE(line.starts_with("0 card/DCIM/1")) << line;
    const std::vector<std::string> written = files_in(out);
    EXPECT_EQ(written.size(), static_cast<std::size_t>(kCopies)) << r.out;
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()).size(), written.size());
    for (const std::string &name : written) {
        EXPECT_EQ(fs::file_size(out / name), fs::file_size(out / written.front())) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, RealBatchJobsTest, ::testing::Values(1, 4), [](const auto &info) {
    std::string name = "j";
    name += std::to_string(info.param);
    return name;
});

std::string find_program(const std::vector<std::string> &candidates) {
    for (const std::string &path : candidates) {
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// How many clearly coloured (not grey) colours the screenshot holds: the
// page's own text and frames have a handful, the pictures thousands.
int coloured_colours(const std::string &python, const fs::path &png) {
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\n"
        "print(len([c for n, c in im.getcolors(1 << 24) if max(c) - min(c) > 60]))\n";
    const ProcessResult r = ChildProcess({python, "-c", script, png.string()}, {}).finish();
    if (r.exit_code != 0) return -1;
    return std::stoi(r.out);
}

TEST_F(RealBatchTest, PageShowsThePicturesInAHeadlessBrowser) {
    const std::string chromium = find_program({"/usr/bin/chromium", "/usr/bin/chromium-browser"});
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    const fs::path pictures = subdir("card");
    fs::copy_file(kSample, pictures / "damaged.jpg");
    fs::copy_file(kData / "png/pngsuite/basn2c08.png", pictures / "basn2c08.png");
    fs::copy_file(kData / "gif/pillow-256-noise-64x48.gif", pictures / "noise.gif");
    fs::copy_file(kData / "jpeg/gray-127x65-base-q75.jpg", pictures / "gray.jpg");
    write_file(pictures / "five.bin", "zzzzz");
    subdir("out");
    subdir("page");

    const ProcessResult r = run_real({"-j", "2", "-o", "out", "--html", "page/index.html", "card"});

    EXPECT_EQ(r.exit_code, 1) << r.err;  // five.bin is no picture
    ASSERT_TRUE(fs::exists(work() / "page/index.html")) << r.err;

    TempDir profile;
    const fs::path shot = work() / "shot.png";
    std::vector<std::string> argv = {chromium, "--headless", "--disable-gpu", "--no-first-run",
                                     "--disable-background-networking", "--user-data-dir=" + profile.path().string(),
                                     "--enable-logging=stderr", "--v=0", "--screenshot=" + shot.string(),
                                     "--window-size=1280,2400"};
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.push_back("file://" + (work() / "page/index.html").string());
    const ProcessResult browser = ChildProcess(argv, spawn_options()).finish();

    ASSERT_EQ(browser.exit_code, 0) << browser.err;
    ASSERT_TRUE(fs::exists(shot)) << browser.err;
    EXPECT_EQ(browser.err.find("ERR_FILE_NOT_FOUND"), std::string::npos) << browser.err;
    EXPECT_EQ(browser.err.find("Not allowed to load local resource"), std::string::npos) << browser.err;
    const std::string python = find_program({"/usr/bin/python3"});
    const int colours = python.empty() ? -1 : coloured_colours(python, shot);
    if (colours < 0) {
        // Without Pillow: a page of pictures makes a big PNG, a blank one a tiny one.
        EXPECT_GT(fs::file_size(shot), 100000u);
    } else {
        EXPECT_GT(colours, 1000) << "the pictures did not show";
    }
}

// Chromium, headless, with the flags it needs here; empty when it is not installed.
std::vector<std::string> chromium_command(const std::string &chromium, const fs::path &profile) {
    std::vector<std::string> argv = {chromium, "--headless", "--disable-gpu", "--no-first-run",
                                     "--disable-background-networking", "--user-data-dir=" + profile.string()};
    if (::geteuid() == 0) argv.push_back("--no-sandbox");  // Chromium refuses to start as root otherwise
    return argv;
}

// A card of 300 files of every outcome, as a user opens its page first: at
// a desktop's width and a phone's, nothing sticks out of its card or the
// page, thumbnails load lazily, failures are explained in words, and all
// of it without scripts. Screenshots of both widths stay in the test output
// folder for a look by eye.
TEST_F(RealBatchTest, PageOfAWholeCardReadsAtDesktopAndPhoneWidths) {
    const std::string chromium = find_program({"/usr/bin/chromium", "/usr/bin/chromium-browser"});
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    const fs::path card = subdir("card");
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string(1000 + i);
        fs::copy_file(kData / "jpeg/gray-127x65-base-q75.jpg",
                      card / ("IMG_" + n + "_ANAMEWITHOUTANYPLACETOBREAKITFROMACAMERATHATLIKESLONGNAMES.jpg"));
        fs::copy_file(kData / "png/pngsuite/basn2c08.png", card / ("scan " + n + ".png"));
        fs::copy_file(kSample, card / ("damaged " + n + ".jpg"));
        write_file(card / ("notes " + n + ".bin"), "zzzzz");
        write_file(card / ("empty " + n + ".jpg"), "");
    }
    const ProcessResult r = run_real({"-q", "-r", "-j", "4", "-o", "out", "--html", "out/index.html", "card"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::string page = read_file(work() / "out/index.html");
    EXPECT_EQ(page.find("<script"), std::string::npos);
    std::size_t images = 0, lazy = 0;
    for (auto at = page.find("<img "); at != std::string::npos; at = page.find("<img ", at + 1)) {
        ++images;
        if (page.substr(at, page.find('>', at) - at).find("loading=\"lazy\"") != std::string::npos) ++lazy;
    }
    EXPECT_GE(images, 180u);
    EXPECT_EQ(lazy, images);
    const auto failed = page.find("<h2>Failed (");
    ASSERT_NE(failed, std::string::npos);
    EXPECT_NE(page.find("not a picture of a known kind", failed), std::string::npos);
    EXPECT_NE(page.find("(the file has 5 bytes)"), std::string::npos) << "the true size beside the report's";

    const fs::path shots = fs::path(ZOL_TEST_OUTPUT_DIR);
    fs::create_directories(shots);
    for (const int width : {1280, 390}) {
        TempDir profile;
        const std::string w = std::to_string(width);
        // The page in a frame of that width; the frame's script (the test's,
        // not the page's) counts what is wider than its box.
        write_file(work() / "measure.html",
                   "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"f\" src=\"out/index.html\" "
                   "style=\"border:0;width:" + w + "px;height:900px\"></iframe><script>"
                   "document.getElementById('f').onload=function(){var d=this.contentDocument,n=0;"
                   "d.querySelectorAll('.file').forEach(function(c){if(c.scrollWidth>c.clientWidth+1)n++;});"
                   "var e=d.documentElement;document.title='wider:'+(e.scrollWidth>e.clientWidth+1)+' cards:'+n;};"
                   "</script></body></html>");
        std::vector<std::string> measure = chromium_command(chromium, profile.path());
        measure.insert(measure.end(), {"--allow-file-access-from-files", "--virtual-time-budget=15000",
                                       "--dump-dom", "file://" + (work() / "measure.html").string()});
        const ProcessResult dom = ChildProcess(measure, spawn_options()).finish();
        ASSERT_EQ(dom.exit_code, 0) << dom.err;
        EXPECT_NE(dom.out.find("<title>wider:false cards:0</title>"), std::string::npos)
            << "at " << w << " pixels: " << dom.out.substr(0, 300);

        TempDir shot_profile;
        std::vector<std::string> shoot = chromium_command(chromium, shot_profile.path());
        const fs::path shot = shots / ("card-page-" + w + ".png");
        fs::remove(shot);
        shoot.insert(shoot.end(), {"--screenshot=" + shot.string(), "--window-size=" + w + ",1600",
                                   "file://" + (work() / "out/index.html").string()});
        const ProcessResult browser = ChildProcess(shoot, spawn_options()).finish();
        EXPECT_EQ(browser.exit_code, 0) << browser.err;
        EXPECT_TRUE(fs::exists(shot)) << browser.err;
    }
}

}  // namespace
}  // namespace zol::host::test

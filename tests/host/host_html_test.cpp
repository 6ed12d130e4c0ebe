// The --html page: grouped by outcome, everything from names and reports
// escaped, pictures referred to relative to the page, nothing external.
#include <algorithm>

#include "host_fixture.h"

namespace zol::host::test {
namespace {

std::size_t count_of(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The page must stand alone: no scripts, no style or picture from elsewhere.
void expect_self_contained(const std::string &page) {
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page;
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("://"), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_NE(page.find("<style>"), std::string::npos);
}

TEST_F(HostTest, PageGroupsFilesByOutcome) {
    input("good.jpg", "result=0 status=3 write=1\nType|JPEG image||");
    input("partly.jpg", "result=0 status=1 write=1");
    input("bad.jpg", "result=-4");
    input("good2.jpg", "result=0 status=3 write=1");
    subdir("out");

    const ProcessResult r = run({"-j", "2", "-f", "png", "-o", "out", "--html", "report.html", "bad.jpg",
                                 "good.jpg", "partly.jpg", "good2.jpg"});

    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::string page = read_file(work() / "report.html");
    expect_self_contained(page);
    const auto recovered = page.find("<h2>Recovered (2)</h2>");
    const auto partly = page.find("<h2>Partly recovered (1)</h2>");
    const auto failed = page.find("<h2>Failed (1)</h2>");
    ASSERT_NE(recovered, std::string::npos) << page;
    ASSERT_NE(partly, std::string::npos) << page;
    ASSERT_NE(failed, std::string::npos) << page;
    EXPECT_LT(recovered, partly);
    EXPECT_LT(partly, failed);
    // Within a group the files keep their input order.
    const auto at = [&](const std::string &name) { return page.find("<h3>" + name + "</h3>"); };
    EXPECT_LT(recovered, at("good.jpg"));
    EXPECT_LT(at("good.jpg"), at("good2.jpg"));
    EXPECT_LT(at("good2.jpg"), partly);
    EXPECT_LT(partly, at("partly.jpg"));
    EXPECT_LT(at("partly.jpg"), failed);
    EXPECT_LT(failed, at("bad.jpg"));

    EXPECT_NE(page.find("JPEG image"), std::string::npos);
    EXPECT_NE(page.find("unknown format</span> (result -4)"), std::string::npos) << page;
    EXPECT_NE(page.find("<img src=\"out/Recovered%20good.png\""), std::string::npos) << page;
    EXPECT_EQ(count_of(page, "<img "), 3u);
    // The report rows are on the page too.
    EXPECT_NE(page.find("<td>Mask</td><td>*.png</td>"), std::string::npos) << page;
}

TEST_F(HostTest, PageEscapesNamesAndReportTexts) {
    const std::string name = "<b>&\"' é.jpg";
    input(name, "result=0 status=3 write=1\nNote|<script>x</script>|<>|\"&\"");
    subdir("out");

    const ProcessResult r = run({"-f", "gif", "-o", "out", "--html", "page.html", name});

    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string page = read_file(work() / "page.html");
    expect_self_contained(page);
    EXPECT_NE(page.find("<h3>&lt;b&gt;&amp;&quot;&#39; é.jpg</h3>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>&lt;script&gt;x&lt;/script&gt;</td><td>&lt;&gt;</td><td>&quot;&amp;&quot;</td>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    // In the address every unsafe byte is percent-encoded.
    EXPECT_NE(page.find("src=\"out/Recovered%20%3Cb%3E%26%22%27%20%C3%A9.gif\""), std::string::npos) << page;
}

struct PlaceCase {
    std::string name;
    std::string page;   // --html, relative to the scratch directory
    std::string output; // -o
    std::string src;

    friend void PrintTo(const PlaceCase &c, std::ostream *out) { *out << c.name; }
};

class PagePlaceTest : public HostTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PagePlaceTest, PicturesAreRelativeToThePage) {
    const PlaceCase &c = GetParam();
    input("a.jpg", "result=0 status=3 write=1");
    subdir("out");
    subdir("pages/deep");

    const ProcessResult r = run({"-f", "png", "-o", c.output, "--html", c.page, "a.jpg"});

    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string page = read_file(work() / c.page);
    EXPECT_NE(page.find("<img src=\"" + c.src + "\""), std::string::npos) << page;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagePlaceTest,
    ::testing::Values(PlaceCase{"Beside", "report.html", "out", "out/Recovered%20a.png"},
                      PlaceCase{"Below", "pages/deep/report.html", "out", "../../out/Recovered%20a.png"},
                      PlaceCase{"InTheOutput", "out/report.html", "out", "Recovered%20a.png"},
                      PlaceCase{"OutputGivenWithDots", "pages/report.html", "pages/../out/",
                                "../out/Recovered%20a.png"}),
    [](const auto &info) { return info.param.name; });

struct FormatCase {
    std::string format;
    bool shown;  // an <img>, else a note with a link

    friend void PrintTo(const FormatCase &c, std::ostream *out) { *out << c.format; }
};

class PageFormatTest : public HostTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PageFormatTest, ShowsWhatABrowserCanShow) {
    const FormatCase &c = GetParam();
    input("a.jpg", "result=0 status=3 write=1");
    subdir("out");

    const ProcessResult r = run({"-f", c.format, "-o", "out", "--html", "page.html", "a.jpg"});

    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string page = read_file(work() / "page.html");
    const std::string url = "out/Recovered%20a." + c.format;
    if (c.shown) {
        EXPECT_NE(page.find("<img src=\"" + url + "\""), std::string::npos) << page;
    } else {
        EXPECT_EQ(page.find("<img "), std::string::npos) << page;
        EXPECT_NE(page.find("TIFF picture, not shown by browsers: <a href=\"" + url + "\">"), std::string::npos)
            << page;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PageFormatTest,
                         ::testing::Values(FormatCase{"jpg", true}, FormatCase{"png", true},
                                           FormatCase{"gif", true}, FormatCase{"bmp", true},
                                           FormatCase{"tif", false}),
                         [](const auto &info) { return info.param.format; });

TEST_F(HostTest, UnwritablePageIsAUsageErrorBeforeAnyRecovery) {
    input("a.jpg", "result=0");
    // Its folder cannot be made: a file stands where it would be.
    const ProcessResult r = run({"--html", "a.jpg/dir/page.html", "a.jpg"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("not a writable directory"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(journal_path()));
}

}  // namespace
}  // namespace zol::host::test

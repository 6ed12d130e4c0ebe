// --json: one document on stdout with every file's report, strings intact.
#include "host_fixture.h"
#include "json_reader.h"

namespace zol::host::test {
namespace {

struct Row {
    std::string name, value, code, description;
    bool operator==(const Row &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Row &row) {
    return out << "{" << row.name << " | " << row.value << " | " << row.code << " | " << row.description << "}";
}

// The engine of a batch writes into a work directory inside the output
// directory; its Output row then reads "out/.zol-recover-XXXXXX", shown
// here as "out/.zol-recover-*".
std::string work_directory_pattern(const std::string &path) {
    const auto at = path.find("/.zol-recover-");
    return at == std::string::npos ? path : path.substr(0, at) + "/.zol-recover-*";
}

std::vector<Row> rows_of(const Json &file) {
    std::vector<Row> rows;
    const Json &array = file["rows"];
    EXPECT_EQ(array.kind, Json::Kind::Array);
    for (const Json &row : array.items) {
        EXPECT_EQ(row.keys, (std::vector<std::string>{"name", "value", "code", "description"}));
        std::string value = row["name"].text == "Output" ? work_directory_pattern(row["value"].text) : row["value"].text;
        rows.push_back({row["name"].text, value, row["code"].text, row["description"].text});
    }
    return rows;
}

std::vector<std::string> strings_of(const Json &array) {
    std::vector<std::string> out;
    for (const Json &item : array.items) out.push_back(item.text);
    return out;
}

// The rows the fake engine always reports, echoing what it was given.
std::vector<Row> echo_rows(const std::string &input, const std::string &mask, const std::string &output) {
    return {{"File", input, "", " "},   {"Mask", mask, "", " "},        {"Log", "", "", " "},
            {"Extern", "0", "", " "},  {"Host", "zol-recover", "", " "}, {"Output", output, "", " "}};
}

TEST_F(HostTest, JsonCarriesEveryFileAndItsRows) {
    input("a.jpg", "result=0 write=1\nQuality|high|3|all good");
    input("b.jpg", "result=-3 status=1");
    subdir("out");

    const ProcessResult r = run({"--json", "-o", "out", "-f", "png", "a.jpg", "b.jpg", "gone.jpg"});

    EXPECT_EQ(r.exit_code, 1);
    const Json doc = parse_json(r.out);
    ASSERT_EQ(doc.kind, Json::Kind::Array);
    ASSERT_EQ(doc.size(), 3u);

    const Json &a = doc[0];
    EXPECT_EQ(a.keys, (std::vector<std::string>{"input", "result", "result_text", "status", "written", "rows"}));
    EXPECT_EQ(a["input"].text, "a.jpg");
    EXPECT_EQ(a["result"].kind, Json::Kind::Number);
    EXPECT_EQ(a["result"].number, 0);
    EXPECT_EQ(a["result_text"].text, "recovered");
    EXPECT_EQ(a["status"].text, "2");
    EXPECT_EQ(strings_of(a["written"]), std::vector<std::string>{"out/Recovered a.png"});
    std::vector<Row> expected = echo_rows("a.jpg", "*.png", "out/.zol-recover-*");
    expected.push_back({"Quality", "high", "3", "all good"});
    EXPECT_EQ(rows_of(a), expected);

    const Json &b = doc[1];
    EXPECT_EQ(b["input"].text, "b.jpg");
    EXPECT_EQ(b["result"].number, -3);
    EXPECT_EQ(b["result_text"].text, "not recovered");
    EXPECT_EQ(b["status"].text, "1");
    EXPECT_EQ(b["written"].kind, Json::Kind::Array);
    EXPECT_TRUE(b["written"].items.empty());
    EXPECT_EQ(rows_of(b), echo_rows("b.jpg", "*.png", "out/.zol-recover-*"));

    const Json &gone = doc[2];
    EXPECT_EQ(gone["result"].number, -2);
    EXPECT_EQ(gone["result_text"].text, "failed");
    EXPECT_EQ(gone["status"].text, "1");

    // The per-file lines move to stderr.
    const auto err = lines_of(r.err);
    EXPECT_NE(std::find(err.begin(), err.end(), "0 a.jpg -> out/Recovered a.png"), err.end()) << r.err;
    EXPECT_NE(std::find(err.begin(), err.end(), "-3 b.jpg: not recovered (nothing written)"), err.end());
    EXPECT_NE(std::find(err.begin(), err.end(), "zol-recover: gone.jpg: no such file"), err.end());
}

TEST_F(HostTest, JsonWithQuietLeavesStderrEmpty) {
    input("a.jpg", "result=0 write=1");
    const ProcessResult r = run({"--json", "-q", "-o", subdir("out").string(), "a.jpg"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(parse_json(r.out).size(), 1u);
}

// Text that must come back byte for byte after UTF-8 -> UTF-16 -> engine ->
// UTF-16 -> JSON escaping -> decoding.
struct TextCase {
    std::string name;
    std::string text;

    friend void PrintTo(const TextCase &c, std::ostream *out) { *out << c.name; }
};

class JsonTextTest : public HostTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(JsonTextTest, ReportTextSurvivesExactly) {
    const std::string &text = GetParam().text;
    input("a.jpg", "result=0\n" + text + "|" + text + "|" + text + "|" + text);

    const ProcessResult r = run({"--json", "-o", ".", "a.jpg"});

    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto rows = rows_of(parse_json(r.out)[0]);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows.back(), (Row{text, text, text, text}));
}

TEST_P(JsonTextTest, InputNameSurvivesExactly) {
    const std::string name = GetParam().text + ".jpg";
    input(name, "result=0");

    const ProcessResult r = run({"--json", "-o", ".", name});

    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json doc = parse_json(r.out);
    EXPECT_EQ(doc[0]["input"].text, name);
    EXPECT_EQ(rows_of(doc[0]).front(), (Row{"File", name, "", " "}));
    EXPECT_EQ(journal().back(), "FileRecover " + name + " -> .");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonTextTest,
    ::testing::Values(TextCase{"Accented", "caf\u00e9"},
                      TextCase{"OutsideTheBasicPlane", "smile \U0001F600 and \U0001F4F7"},
                      TextCase{"Mixed", "\u00e9\U0001F600\u65e5\u672c"},
                      TextCase{"Quote", "say \"cheese\""},
                      TextCase{"Backslash", "C:\\Pictures\\\\x"},
                      TextCase{"Controls", "tab\there\x01\x1f\x7f\b\f\r"},
                      TextCase{"Slash", "a/b"}),
    [](const auto &info) { return info.param.name; });

}  // namespace
}  // namespace zol::host::test

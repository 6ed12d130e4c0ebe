// The log file: timestamp lines, values, dumps, long messages, re-opening
// and concurrent writers.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <cstdio>
#include <sstream>
#include <thread>

#include "diagnostics/vx_log.h"
#include "platform/clock.h"
#include "test_support.h"

namespace zol::test {
namespace {

// Keeps the timestamp lines, for the tests that check where they stand; logMessages is used where
// only the messages matter.
std::vector<std::string> allLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Returns shortly after a second begins, which leaves the caller most of that second to write
// lines that should share a timestamp. Only a difference is looked for, so the step from 59 to 0
// counts too.
void waitForNextSecond() {
    const uint16_t start = platform::localTime().second;
    while (platform::localTime().second == start) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// log is declared after dir and so is destroyed before it; a count still held back can be written
// while the directory exists.
class Log : public testing::Test {
protected:
    std::string path() const { return (dir / "log.txt").string(); }
    ScratchDir dir;
    VxLog log;
};

TEST_F(Log, TimestampLineBeforeTheFirstLineOfEverySecond) {
    waitForNextSecond();
    log.OpenAppend(path().c_str());
    log.WriteLine("one");
    log.WriteLine("two");
    // Forces a new second between "two" and "three", which is what makes the log write its second
    // timestamp.
    waitForNextSecond();
    log.WriteLine("three");
    const auto lines = allLines(path());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(isTimestampLine(lines[0]));
    EXPECT_EQ(lines[1], "one");
    EXPECT_EQ(lines[2], "two");
    EXPECT_TRUE(isTimestampLine(lines[3]));
    EXPECT_NE(lines[3], lines[0]);
    EXPECT_EQ(lines[4], "three");
    // Lines end with a bare line feed.
    EXPECT_EQ(readFile(path()).find('\r'), std::string::npos);
    EXPECT_EQ(readFile(path()).back(), '\n');
}

TEST_F(Log, TimestampIsTheLocalTimeOfDay) {
    log.OpenAppend(path().c_str());
    const platform::SystemTime t = platform::localTime();
    log.WriteLine("x");
    // If the second is the same before and after the write, the timestamp must show it. If it
    // changed in between, either value could be right, so the text is not compared.
    const bool sameSecond = platform::localTime().second == t.second;
    char expected[32];
    std::snprintf(expected, sizeof expected, "[%02d:%02d:%02d]", t.hour, t.minute, t.second);
    const auto lines = allLines(path());
    ASSERT_EQ(lines.size(), 2u);
    if (sameSecond) {
        EXPECT_EQ(lines[0], expected);
    }
}

TEST_F(Log, ValuesInSquareBracketsAndNullSpelledOut) {
    log.OpenAppend(path().c_str());
    log.WriteValue("File name:", "C:\\cam\\IMG_7.jpg");
    log.WriteValue("File name:", nullptr);
    // The last letter is two bytes in UTF-8. It goes in as wide text and has to come out as the
    // same two bytes.
    log.WriteValueW("Wide:", wide("caf\xC3\xA9"));
    log.Printf("RecoverJpeg(): Unresolved exception (code = %d)", -3);
    EXPECT_EQ(logMessages(path()), (std::vector<std::string>{"File name: [C:\\cam\\IMG_7.jpg]", "File name: [null]",
                                                             "Wide: [caf\xC3\xA9]",
                                                             "RecoverJpeg(): Unresolved exception (code = -3)"}));
}

TEST_F(Log, LongFormattedMessageIsCutAtTheBuffer) {
    log.OpenAppend(path().c_str());
    // Longer than the format buffer, so "tail" is lost completely. One byte of the buffer goes to
    // the terminator, hence the size less 1 below. The cut line must still get its line end, or
    // "after" would be joined to it.
    const std::string huge(40000, 'x');
    log.Printf("%s%s", huge.c_str(), "tail");
    log.WriteLine("after");
    const auto lines = logMessages(path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(VxLog::formatBufferSize - 1, 'x'));
    EXPECT_EQ(lines[1], "after");
}

TEST_F(Log, ReopeningAppendsAndTruncatingEmpties) {
    log.OpenAppend(path().c_str());
    log.WriteLine("first");
    // Opens the same file while it is still open; the line already written must survive. Passing
    // true to OpenFile further down empties the file instead.
    log.OpenAppend(path().c_str());
    log.WriteLine("second");
    EXPECT_EQ(logMessages(path()), (std::vector<std::string>{"first", "second"}));
    log.OpenFile(path().c_str(), true);
    log.WriteLine("third");
    EXPECT_EQ(logMessages(path()), (std::vector<std::string>{"third"}));
}

TEST_F(Log, UnopenableOrClosedFileDropsLinesSilently) {
    log.WriteLine("before any file");
    log.OpenAppend((dir / "no" / "such" / "dir.log").string().c_str());
    log.WriteLine("into nowhere");
    // A missing folder is not created on the way to the log file.
    EXPECT_FALSE(fs::exists(dir / "no"));
    log.OpenAppend(path().c_str());
    log.CloseFile();
    log.WriteLine("after close");
    EXPECT_TRUE(logMessages(path()).empty());
}

TEST_F(Log, DumpLaysOutSixteenBytesPerLine) {
    log.OpenAppend(path().c_str());
    unsigned char bytes[20];
    // The values run from 1A to DD in the first 16 bytes and go on with EA. The last, 19 * 13 + 26
    // = 273, wraps to 11 hex. This covers control characters, printable ones and bytes above 7F.
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<unsigned char>(i * 13 + 0x1A);
    log.DumpBytes(bytes, sizeof bytes);
    const auto lines = logMessages(path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "00000000:  1A 27 34 41 4E 5B 68 75 82 8F 9C A9 B6 C3 D0 DD  | .'4AN[hu\x82\x8F\x9C\xA9\xB6\xC3\xD0\xDD");
    EXPECT_EQ(lines[1], "00000010:  EA F7 04 11                                      | \xEA\xF7..            ");
    // 8 digits and a colon, 2 spaces, 47 characters of hex, 2 spaces, the bar with its space and
    // 16 characters of text make 78. A short last line is padded to the same width in both
    // columns.
    EXPECT_EQ(lines[0].size(), 78u);
    EXPECT_EQ(lines[1].size(), 78u);
}

TEST_F(Log, DumpOfNothingAndOfUnreadableMemory) {
    log.OpenAppend(path().c_str());
    const char one = 'a';
    log.DumpBytes(&one, 0);
    log.DumpBytes(nullptr, 16);
    // Address 16 is not null but lies in a page that is normally not mapped, so the log has to
    // notice the unreadable block itself instead of crashing.
    log.DumpBytes(reinterpret_cast<const void*>(uintptr_t{16}), 16);
    // The second warning repeats the first: it reaches the file when the
    // repetition is counted out.
    log.Flush();
    EXPECT_EQ(logMessages(path()),
              (std::vector<std::string>{"", "The binary data here seems to be an invalid memory block",
                                        "The binary data here seems to be an invalid memory block"}));
}

// The count line's ellipsis: "…" in the system code page (UTF-8 on POSIX,
// 0x85 in the Windows Latin and Cyrillic code pages).
std::string repeated(const std::string& count) {
    std::string ellipsis = platform::toAnsi(ZOL_W("\u2026"));
    // A code page without the ellipsis character turns it into "?", and three dots are expected in
    // its place.
    if (ellipsis == "?") ellipsis = "...";
    return ellipsis + " (repeated " + count + " times)";
}

// Runs of equal lines: what is written, and what the file holds once the
// run has been counted out by each of the ways a run ends.
struct FoldCase {
    const char* name;
    std::vector<std::string> written;
    std::vector<std::string> expected;  // "#N" stands for the line "… (repeated N times)"
};

class LogFolding : public Log, public testing::WithParamInterface<FoldCase> {};

// Each case is run once for every way a run can end, and the file must hold the same lines each
// time. Only "next line" adds one, the line that ended the run.
TEST_P(LogFolding, RepeatedLinesAreWrittenOnceWithTheirCount) {
    const FoldCase& c = GetParam();
    for (const char* end : {"flush", "close", "reopen", "destroy", "next line"}) {
        SCOPED_TRACE(end);
        std::vector<std::string> expected;
        for (const std::string& line : c.expected) {
            expected.push_back(line.starts_with("#") ? repeated(line.substr(1)) : line);
        }
        // Removes the file of the previous pass, so that its lines cannot stand in for ones this
        // pass fails to write.
        fs::remove(path());
        // Held by pointer so that the "destroy" pass can end the log before the file is read. The
        // fixture's own log stays unopened here.
        auto own = std::make_unique<VxLog>();
        own->OpenFile(path().c_str(), true);
        for (const auto& line : c.written) own->WriteLine(line.c_str());
        if (std::string(end) == "flush") {
            own->Flush();
        } else if (std::string(end) == "close") {
            own->CloseFile();
        } else if (std::string(end) == "reopen") {
            own->OpenAppend(path().c_str());
        } else if (std::string(end) == "destroy") {
            own.reset();
        } else {
            own->WriteLine("a different line");
            expected.push_back("a different line");
        }
        EXPECT_EQ(logMessages(path()), expected);
    }
}

std::vector<std::string> times(const std::string& line, int n) { return std::vector<std::string>(n, line); }

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The number counts the repetitions after the first line, so three equal lines give "#2" and 13120
// give "#13,119", with commas between thousands. A single repetition is written out as the line
// itself, and empty lines fold like any others.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogFolding,
    testing::Values(
        FoldCase{"single", {"a"}, {"a"}},
        FoldCase{"twice", {"a", "a"}, {"a", "a"}},
        FoldCase{"thrice", times("a", 3), {"a", "#2"}},
        FoldCase{"many", times("Decompression error", 13120),
                 {"Decompression error", "#13,119"}},
        FoldCase{"million", times("x", 1234568), {"x", "#1,234,567"}},
        FoldCase{"alternating", {"a", "b", "a", "b", "a"}, {"a", "b", "a", "b", "a"}},
        FoldCase{"runs", joined({times("a", 4), {"b"}, times("a", 3), times("", 5)}),
                 {"a", "#3", "b", "a", "#2", "", "#4"}},
        FoldCase{"repetition at the end", joined({{"start", "b"}, times("end", 1000)}),
                 {"start", "b", "end", "#999"}},
        FoldCase{"almost equal", {"abc", "abcd", "abc", "ab"}, {"abc", "abcd", "abc", "ab"}}),
    [](const testing::TestParamInfo<FoldCase>& info) {
        std::string name;
        // gtest allows only letters, digits and underscores in these names, so "almost equal"
        // becomes "almost_equal". The cast is needed because isalnum is undefined for a negative
        // char.
        for (char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(Log, CountFollowsItsLineUnderItsTimestampAndFoldingRestartsAfterAFlush) {
    waitForNextSecond();
    log.OpenAppend(path().c_str());
    log.WriteLine("same");
    log.WriteLine("same");
    log.WriteLine("same");
    // The fourth "same" falls into the next second but is still only counted. The count of 3
    // therefore stands under the first timestamp, and the second one appears only before "other",
    // the next line to be written.
    waitForNextSecond();
    log.WriteLine("same");
    log.WriteLine("other");
    log.Flush();
    // The flush ended the run, so this "other" is written at once. The one after it is a single
    // repetition and goes out as a plain line with the last flush.
    log.WriteLine("other");
    log.WriteLine("other");
    log.Flush();
    const auto lines = allLines(path());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(isTimestampLine(lines[0]));
    EXPECT_EQ(lines[1], "same");
    EXPECT_EQ(lines[2], repeated("3"));
    EXPECT_TRUE(isTimestampLine(lines[3]));
    EXPECT_NE(lines[3], lines[0]);
    EXPECT_EQ(lines[4], "other");
    // After a flush an equal line is written again and starts its own count.
    EXPECT_EQ(lines[5], "other");
    EXPECT_EQ(lines[6], "other");
}

TEST_F(Log, RepetitionsWhileNoFileIsOpenAreNotCarriedIntoTheNextFile) {
    log.WriteLine("nowhere");
    log.WriteLine("nowhere");
    log.WriteLine("nowhere");
    log.OpenAppend(path().c_str());
    // If the three lines written without a file still counted, this one would be taken for a
    // repetition and the file would show a count.
    log.WriteLine("nowhere");
    log.Flush();
    EXPECT_EQ(logMessages(path()), (std::vector<std::string>{"nowhere"}));
}

TEST_F(Log, ConcurrentWritersNeverTearALine) {
    log.OpenAppend(path().c_str());
    constexpr int threads = 4, perThread = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i) {
                // Worker and line number make each of the 1200 lines different, so none is folded,
                // and the letters at the end show a line mixed with another worker's.
                log.Printf("worker %d line %04d %s", t, i, std::string(50, char('a' + t)).c_str());
            }
        });
    }
    for (auto& w : workers) w.join();
    // The line number expected next from each worker. Workers may interleave freely, but each
    // one's own lines must stay in order, and the final check that all reach 300 finds lost lines.
    std::vector<int> next(threads, 0);
    for (const auto& line : logMessages(path())) {
        if (line.empty()) continue;  // a line feed may land between another writer's pieces
        int t = -1, i = -1;
        // %d reads the zero-padded number as decimal, so "0042" gives 42. The whole line is then
        // rebuilt from the two numbers and compared.
        ASSERT_EQ(std::sscanf(line.c_str(), "worker %d line %d", &t, &i), 2) << line;
        char expected[128];
        std::snprintf(expected, sizeof expected, "worker %d line %04d %s", t, i, std::string(50, char('a' + t)).c_str());
        ASSERT_EQ(line, expected);
        EXPECT_EQ(i, next[t]++);
    }
    for (int t = 0; t < threads; ++t) EXPECT_EQ(next[t], perThread);
}

}  // namespace
}  // namespace zol::test

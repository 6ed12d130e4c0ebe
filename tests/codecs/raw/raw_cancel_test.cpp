// The break flag is polled at every stage boundary of a RAW decode; found
// set, the decode releases LibRaw and throws RunError{-1000}.
#include <gtest/gtest.h>

#include <tuple>

#include "codecs/io/cx_mem_file.h"
#include "image/cx_image_raw.h"
#include "raw_test_support.h"
#include "run/run_error.h"

namespace zol::test {
namespace {

// Stands in for the host: the flag goes up once the log's last line is the
// trigger, as a host would raise it while watching the decode.
class FlagRaisedAfter : public CxImageRAW {
public:
    FlagRaisedAfter(const ScratchLog& log, std::string trigger) : log_(log), trigger_(std::move(trigger)) {}

protected:
    bool breakPending() const override {
        const auto lines = log_.lines();
        return !lines.empty() && lines.back() == trigger_;
    }

private:
    const ScratchLog& log_;
    std::string trigger_;
};

// The last line before a poll, and the interpolation quality (LibRaw runs
// some interpolations on several threads; the flag must stop all of them).
class RawCancel : public testing::TestWithParam<std::tuple<const char*, uint32_t>> {};

TEST_P(RawCancel, BoundaryEndsTheDecodeWithTheCancelSequence) {
    const auto [trigger, quality] = GetParam();
    ScratchLog log;
    std::string bytes = readFile(rawFixture("bggr16-65x49.dng"));
    CxMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    FlagRaisedAfter codec(log, trigger);
    codec.Settings().codecOption[FORMAT_RAW] = quality;
    int thrown = 0;
    try {
        codec.Decode(file);
    } catch (const RunError& e) {
        thrown = e.code;
    }
    EXPECT_EQ(thrown, -1000);
    EXPECT_FALSE(codec.HasBitmap());
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 4u);
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{trigger, "Decode - user break flag", "Decode - cleaning structures",
                                              "Decode - structures were cleaned"}));
}

INSTANTIATE_TEST_SUITE_P(
    RawBoundary, RawCancel,
    testing::Combine(testing::Values("Decode - raw structure was initted", "Decode - trying to identify raw format",
                                     "Decode - raw format identification succeded", "Decode - decoding finished",
                                     "Decode - starting interpolation block", "Decode - end of interpolation block",
                                     "Decode - end of blend/filter block", "Decode - end of converting to rgb"),
                     testing::Values(0u, 1u, 2u, 3u)));

}  // namespace
}  // namespace zol::test

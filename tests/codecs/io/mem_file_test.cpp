// The memory file: growth, reads at and past the end, seeks.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/io/cx_mem_file.h"

namespace zol::test {
namespace {

TEST(MemFile, WithoutABufferEverythingAnswersNeutrally) {
    CxMemFile file;
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1, 1), 0u);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Size(), -1);
    EXPECT_FALSE(file.Seek(0, SEEK_SET));
    EXPECT_EQ(file.Error(), -1);
    EXPECT_FALSE(file.Flush());
    EXPECT_EQ(file.GetC(), -1);
}

// Capacity grows by adding 4096-byte steps to what is already there. One byte takes the first
// step, and 4096 more need 4097 bytes, so a second step makes 8192.
TEST(MemFile, GrowsInWholeStepsOf4096) {
    CxMemFile file;
    const std::string one(1, 'a');
    ASSERT_EQ(file.Write(one.data(), 1, 1), 1u);
    EXPECT_EQ(file.Capacity(), 4096u);
    const std::string more(4096, 'b');
    ASSERT_EQ(file.Write(more.data(), 1, more.size()), more.size());
    EXPECT_EQ(file.Capacity(), 8192u);
    EXPECT_EQ(file.Size(), 4097);

    uint8_t caller[10] = {};
    // The capacity starts at the caller's 10 bytes, so the first growth gives 4106. It is not
    // rounded up to a multiple of 4096.
    CxMemFile over(caller, sizeof caller);
    ASSERT_TRUE(over.Seek(0, SEEK_END));
    ASSERT_EQ(over.Write("xy", 1, 2), 2u);
    EXPECT_EQ(over.Capacity(), 10u + 4096u);
    EXPECT_EQ(caller[0], 0);  // the caller's buffer is copied, not written
}

TEST(MemFile, ReadsStopAtTheEndAndCountWholeItems) {
    uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CxMemFile file(data, sizeof data);
    uint8_t out[16] = {};
    EXPECT_EQ(file.Read(out, 4, 2), 2u);
    // The position is 8 after the first read. The request for 8 bytes gets the last two, 8 and 9,
    // and 2 / 4 whole items is 0.
    EXPECT_EQ(file.Read(out, 4, 2), 0u);  // two bytes left: copied, no whole item
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(file.GetC(), -1);
    EXPECT_EQ(file.Read(nullptr, 1, 1), 0u);
}

TEST(MemFile, SeekPastTheEndReadsNothingAndIsAnErrorUntilWritten) {
    uint8_t data[4] = {1, 2, 3, 4};
    CxMemFile file(data, sizeof data);
    EXPECT_FALSE(file.Seek(-1, SEEK_SET));
    EXPECT_FALSE(file.Seek(0, 7));
    // Seeking beyond the 4 bytes succeeds and leaves the size alone. Only the write at offset 6
    // extends it, to 7, with offsets 4 and 5 as the gap.
    ASSERT_TRUE(file.Seek(6, SEEK_SET));
    uint8_t out = 0xEE;
    EXPECT_EQ(file.Read(&out, 1, 1), 0u);
    EXPECT_EQ(file.Error(), 1);
    ASSERT_EQ(file.Write("z", 1, 1), 1u);
    EXPECT_EQ(file.Error(), 0);
    EXPECT_EQ(file.Size(), 7);
    // 7 - 3 puts the position at offset 4, the first byte of the gap.
    ASSERT_TRUE(file.Seek(-3, SEEK_END));
    EXPECT_EQ(file.GetC(), 0);  // the gap reads as zeros
    EXPECT_EQ(file.GetC(), 0);
    EXPECT_EQ(file.GetC(), 'z');
}

}  // namespace
}  // namespace zol::test

// "not a raw image" and "missing raw decoder" from what LibRaw's
// identification leaves behind, and the input bytes LibRaw reads.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "codecs/io/cx_io_file.h"
#include "codecs/io/cx_mem_file.h"
#include "codecs/raw/raw_identification.h"
#include "codecs/raw/raw_input.h"

namespace zol {
namespace {

libraw_iparams_t identified(const char* make, unsigned filters, unsigned dngVersion) {
    libraw_iparams_t p{};
    std::strncpy(p.make, make, sizeof p.make - 1);
    p.filters = filters;
    p.dng_version = dngVersion;
    return p;
}

TEST(RawIdentification, OpenResultAndIdentificationDataGiveTheVerdict) {
    struct Case {
        const char* what;
        int openResult;
        libraw_iparams_t data;
        RawIdentification verdict;
    };
    const Case cases[] = {
        {"opened", LIBRAW_SUCCESS, identified("Zol", 0x94949494, 0x1040000), RawIdentification::Raw},
        {"DNG without loader", LIBRAW_FILE_UNSUPPORTED, identified("Zol", 0x94949494, 0x1040000),
         RawIdentification::NoLoader},
        {"DNG without make", LIBRAW_FILE_UNSUPPORTED, identified("", UINT_MAX, 0x1000000), RawIdentification::NoLoader},
        {"camera raw without loader", LIBRAW_FILE_UNSUPPORTED, identified("Canon", 0x94949494, 0),
         RawIdentification::NoLoader},
        {"camera JPEG", LIBRAW_FILE_UNSUPPORTED, identified("Canon", UINT_MAX, 0), RawIdentification::NotRaw},
        {"anything else", LIBRAW_FILE_UNSUPPORTED, identified("", UINT_MAX, 0), RawIdentification::NotRaw},
        {"input ended in a DNG", LIBRAW_IO_ERROR, identified("Zol", 0x94949494, 0x1040000),
         RawIdentification::Failed},
        {"input ended before anything was recognised", LIBRAW_IO_ERROR, identified("", UINT_MAX, 0),
         RawIdentification::NotRaw},
        {"out of memory", LIBRAW_UNSUFFICIENT_MEMORY, identified("", UINT_MAX, 0), RawIdentification::Failed},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyIdentification(c.openResult, c.data), c.verdict) << c.what;
}

// A CxMemFile whose size promises more than it can read, as a file on a
// failing medium does.
class ShortFile : public CxMemFile {
public:
    using CxMemFile::CxMemFile;
    int64_t Size() override { return CxMemFile::Size() + 100; }
};

TEST(RawInput, HoldsTheWholeFileFromItsFirstByte) {
    std::string bytes = "0123456789";
    CxMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(file.Seek(7, SEEK_SET));
    RawInput input;
    ASSERT_EQ(readRawInput(file, rawInputLimit, input), RawInputResult::Read);
    ASSERT_TRUE(input.bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(input.bytes.get()), input.size), bytes);

    ShortFile failing(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(readRawInput(failing, rawInputLimit, input), RawInputResult::Read);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(input.bytes.get()), input.size), bytes);

    CxMemFile empty(reinterpret_cast<uint8_t*>(bytes.data()), 0);
    ASSERT_EQ(readRawInput(empty, rawInputLimit, input), RawInputResult::Read);
    EXPECT_TRUE(input.bytes);
    EXPECT_EQ(input.size, 0u);
}

TEST(RawInput, RefusesWhatCannotBeHeld) {
    std::string bytes(64, 'x');
    CxMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    RawInput input;
    EXPECT_EQ(readRawInput(file, 63, input), RawInputResult::OutOfMemory);
    EXPECT_FALSE(input.bytes);
    EXPECT_EQ(readRawInput(file, 64, input), RawInputResult::Read);
    EXPECT_EQ(input.size, 64u);
    CxIOFile none;
    EXPECT_EQ(readRawInput(none, rawInputLimit, input), RawInputResult::NoFile);
    EXPECT_FALSE(input.bytes);
}

}  // namespace
}  // namespace zol

// "not a raw image" and "missing raw decoder" from what LibRaw's
// identification leaves behind, and the stream LibRaw reads through.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "codecs/raw/cx_file_datastream.h"
#include "codecs/raw/raw_identification.h"
#include "image/cx_mem_file.h"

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

TEST(RawDatastream, OnlySingleNumericConversionsReachScanf) {
    for (const char* format : {"%d", "%f", " %u ", "%lf", "%hd", "%hhu", "%lld", "%x", "%5d", "%g"}) {
        EXPECT_TRUE(isSingleNumericConversion(format)) << format;
    }
    for (const char* format : {"%s", "%c", "%[a-z]", "%n", "%d %d", "%*d", "d", "", "%", "%10s", "%p", "%d%s"}) {
        EXPECT_FALSE(isSingleNumericConversion(format)) << format;
    }
    EXPECT_FALSE(isSingleNumericConversion(nullptr));
}

TEST(RawDatastream, PassesReadsAndPositionsToTheFile) {
    std::string bytes = "0123456789\nabc";
    CxMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    CxFileDatastream stream(file);
    EXPECT_EQ(stream.valid(), 1);
    EXPECT_EQ(stream.size(), 14);
    char buffer[4] = {};
    EXPECT_EQ(stream.read(buffer, 2, 2), 2);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(stream.tell(), 4);
    EXPECT_EQ(stream.get_char(), '4');
    EXPECT_EQ(stream.seek(-3, SEEK_END), 0);
    EXPECT_EQ(stream.get_char(), 'a');
    EXPECT_EQ(stream.seek(0, SEEK_SET), 0);
    char line[32];
    ASSERT_NE(stream.gets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "0123456789\n");
    EXPECT_EQ(stream.read(buffer, 1, 4), 3);
    EXPECT_EQ(stream.get_char(), -1);
    EXPECT_NE(stream.eof(), 0);
    char word[4] = {};
    EXPECT_EQ(stream.scanf_one("%s", word), 0);
    EXPECT_EQ(stream.gets(nullptr, 4), nullptr);
}

}  // namespace
}  // namespace zol

// The LibRaw functions the decoder may call: only a LibRaw of the version
// whose structures this code knows, and without one the decode fails with
// the reason and leaves the file to the other codecs.
#include <gtest/gtest.h>

#include "codecs/io/cx_mem_file.h"
#include "codecs/raw/libraw_functions.h"
#include "image/cx_image_raw.h"
#include "raw_test_support.h"

namespace zol::test {
namespace {

TEST(RawBinding, OnlyTheCompiledMajorAndMinorVersionIsAccepted) {
    struct Case {
        int version;
        const char* problem;  // empty when accepted
    };
    const int compiled = LIBRAW_MAKE_VERSION(LIBRAW_MAJOR_VERSION, LIBRAW_MINOR_VERSION, 0);
    const Case cases[] = {
        {compiled, ""},
        {compiled + 7, ""},
        {compiled + 0xFF, ""},
        {compiled + 0x100, nullptr},
        {compiled - 1, nullptr},
        {LIBRAW_MAKE_VERSION(1, LIBRAW_MINOR_VERSION, 0), nullptr},
        {0, nullptr},
        {-1, nullptr},
    };
    for (const Case& c : cases) {
        const std::string problem = libRawVersionProblem(c.version, "libraw.dll", "use the right one");
        if (c.problem) {
            EXPECT_EQ(problem, c.problem) << std::hex << c.version;
        } else {
            EXPECT_NE(problem.find("libraw.dll is LibRaw "), std::string::npos) << problem;
            EXPECT_NE(problem.find(": use the right one"), std::string::npos) << problem;
        }
    }
    EXPECT_EQ(libRawVersionProblem(LIBRAW_MAKE_VERSION(0, 21, 3), "libraw.dll", "put LibRaw 0.20 there"),
              "libraw.dll is LibRaw 0.21.3, not LibRaw 0.20: put LibRaw 0.20 there");
}

TEST(RawBinding, TheLinkedLibraryIsBound) {
    const LibRawBinding& binding = libRaw();
    EXPECT_TRUE(binding.available()) << binding.unavailable;
    EXPECT_EQ(&binding, &libRaw());
}

class WithoutLibRaw : public CxImageRAW {
public:
    WithoutLibRaw() { binding_.unavailable = "camera RAW decoding needs libraw.dll: put it next to zol.dll"; }

protected:
    const LibRawBinding& binding() const override { return binding_; }

private:
    LibRawBinding binding_;
};

TEST(RawBinding, WithoutLibRawTheDecodeFailsWithTheReason) {
    ScratchLog log;
    std::string bytes = readFile(rawFixture("rggb16-64x48.dng"));
    CxMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    WithoutLibRaw codec;
    EXPECT_FALSE(codec.Decode(file));
    EXPECT_FALSE(codec.HasBitmap());
    EXPECT_STREQ(codec.GetLastError(), "camera RAW decoding needs libraw.dll: put it next to zol.dll");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Decode starts", "Decode - initting raw structure",
                               "Decode - camera RAW decoding needs libraw.dll: put it next to zol.dll"}));
}

}  // namespace
}  // namespace zol::test

// Which files LibRaw is given: TIFF-shaped files whose directories hold
// together, and camera formats with a signature of their own.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/raw/camera_signature.h"
#include "codecs/raw/raw_screening.h"
#include "raw_test_support.h"

namespace zol::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Each pair of digits becomes one byte, so "49492a00" gives 0x49 0x49 0x2a 0x00; an odd last digit
// is dropped.
Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A found crash of LibRaw 0.20.2's directory parser: 24 entries declared in
// a 64-byte file, and a 36-value CFAPattern whose values lie far past the end.
const std::string crashHex =
    "49492a00080000001800fe0004000100050001000000160100008e8201002400000001000201f17599d3f6f602008e8201002400000001"
    "000201f17599d3f6f6";

// Grows a little-endian TIFF by appending. The initial bytes are the header, whose first-directory
// offset is 8, so the first value appended must be that directory's entry count.
struct Tiff {
    Bytes bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
    void u16(uint32_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    // An entry takes 2 + 2 + 4 + 4 = 12 bytes. The comma operator runs the calls from left to
    // right, which keeps the fields in file order.
    void entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { u16(tag), u16(type), u32(count), u32(value); }
};

// One directory at 8 with these entries and no next one, then 64 bytes of
// pattern data; value offsets below 0x100 point into that data.
Bytes oneDirectory(const std::vector<std::array<uint32_t, 4>>& entries) {
    Tiff t;
    t.u16(static_cast<uint16_t>(entries.size()));
    // Header, entry count, entries and next-directory offset come before the data: it starts at 26
    // for one entry and at 38 for two.
    const uint32_t data = 8 + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    for (const auto& e : entries) {
        // The shift goes by the value alone, so small inline values move too: 64 in a single entry
        // is stored as 90. An inline value that must stay exact has to be 0x100 or more, as
        // 0x00060006 is.
        t.entry(static_cast<uint16_t>(e[0]), static_cast<uint16_t>(e[1]), e[2], e[3] < 0x100 ? data + e[3] : e[3]);
    }
    t.u32(0);
    // Exactly 64 bytes follow, with values 0 to 2. A case that counts 65 byte values from offset 0
    // therefore ends one byte past the file.
    for (int i = 0; i < 64; ++i) t.bytes.push_back(static_cast<uint8_t>(i % 3));
    return t.bytes;
}

struct ScreeningCase {
    const char* name;
    Bytes bytes;
    const char* refusal;  // a part of the text, or null when accepted
};
// GoogleTest finds this overload by argument type and prints the name instead of the raw bytes of
// the case.
void PrintTo(const ScreeningCase& c, std::ostream* os) { *os << c.name; }

// Pads with zeros to 64 bytes and would cut a longer head. Signatures containing zero bytes need a
// std::string with an explicit length, since a plain literal would end at the first one.
Bytes withSignature(const std::string& head) {
    Bytes b(head.begin(), head.end());
    b.resize(64, 0);
    return b;
}

std::vector<ScreeningCase> screeningCases() {
    // The lambda further down uses cfa and byteType without capturing them, which compiles only
    // while they are constants with constant initialisers.
    const uint32_t cfaDim = 33421, cfa = 33422, byteType = 1, shortType = 3, longType = 4;
    // CFARepeatPatternDim 6 x 6 inline (two SHORTs: 6 | 6 << 16).
    const std::array<uint32_t, 4> dim6x6{cfaDim, shortType, 2, 0x00060006};
    Bytes loop = oneDirectory({{256, shortType, 1, 64}});
    // With one entry the next-directory offset sits at 22. Its low byte comes first and the other
    // three are zero, so setting this byte makes the offset 8.
    loop[8 + 2 + 12] = 8;  // the next directory is the same one
    return {
        {"crash_file", fromHex(crashHex), "the directory at offset 8 (24 entries) runs past the end of the file"},
        {"pattern_of_36_alone", oneDirectory({{cfa, byteType, 36, 0}}), "36 values without a 6 x 6"},
        {"pattern_of_36_after_2x2", oneDirectory({{cfaDim, shortType, 2, 0x00020002}, {cfa, byteType, 36, 0}}),
         "36 values without a 6 x 6"},
        {"pattern_of_36_after_6x6", oneDirectory({dim6x6, {cfa, byteType, 36, 0}}), nullptr},
        {"pattern_of_4", oneDirectory({{cfaDim, shortType, 2, 0x00020002}, {cfa, byteType, 4, 0x02010100}}), nullptr},
        {"values_past_the_end", oneDirectory({{273, longType, 4, 0x1000}}), "run past the end of the file"},
        {"values_ending_one_byte_late", oneDirectory({{273, byteType, 65, 0}}), "run past the end of the file"},
        {"unknown_type", oneDirectory({{256, 0x828e, 1, 64}}), "unknown type 33422"},
        {"directory_outside", fromHex("49492a00ff000000") , "lies outside the file"},
        {"directory_loop", loop, "reached twice"},
        {"exif_pointer_outside", oneDirectory({{34665, longType, 1, 0x10000}}), "lies outside the file"},
        {"exif_pointer_of_shorts", oneDirectory({{34665, shortType, 1, 8}}), "points to directories"},
        {"sub_directory_with_bad_pattern",
         [] {
             // IFD0 (8): SubIFDs -> 26; IFD at 26: a 36-value pattern.
             Tiff t;
             // This directory takes 2 + 12 + 4 = 18 bytes, from 8 to 26, where the second one
             // starts. That one ends at 44, so its 36 pattern values fill 44 to 80 and only the
             // missing 6 x 6 dimension is left to refuse.
             t.u16(1), t.entry(330, 4, 1, 26), t.u32(0);
             t.u16(1), t.entry(cfa, byteType, 36, 44), t.u32(0);
             t.bytes.resize(44 + 36, 1);
             return t.bytes;
         }(),
         "36 values without a 6 x 6"},
        {"empty_directory", fromHex("49492a0008000000000000000000"), nullptr},
        {"panasonic_rw2_header", fromHex("4949550008000000000000000000"), nullptr},
        {"olympus_orf_header_cut", fromHex("4949524f08000000"), "lies outside the file"},
        {"fujifilm", withSignature("FUJIFILMCCD-RAW 0201FF383501"), nullptr},
        {"minolta", withSignature(std::string("\0MRM", 4)), nullptr},
        {"sigma", withSignature("FOVb"), nullptr},
        {"canon_crw", withSignature(std::string("II\x1a\0\0\0HEAPCCDR", 14)), nullptr},
        {"canon_cr3", withSignature(std::string("\0\0\0\x18" "ftypcrx ", 12)), nullptr},
        {"phase_one", withSignature("IIII"), nullptr},
        {"jpeg", withSignature("\xff\xd8\xff\xe0"), "neither a TIFF-based camera file nor"},
        {"text", withSignature("hello, world"), "neither a TIFF-based camera file nor"},
        {"empty", Bytes{}, "neither a TIFF-based camera file nor"},
    };
}

class RawScreeningCases : public testing::TestWithParam<ScreeningCase> {};

TEST_P(RawScreeningCases, AcceptsOrRefusesWithTheReason) {
    const ScreeningCase& c = GetParam();
    const RawScreening screening = screenRawInput(c.bytes.data(), c.bytes.size());
    if (!c.refusal) {
        EXPECT_TRUE(screening.accepted()) << screening.refused;
    } else {
        // Only a part of the text is compared, so a case fails when the input is accepted or
        // refused for another reason, and the actual text is printed.
        EXPECT_NE(screening.refused.find(c.refusal), std::string::npos) << screening.refused;
    }
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, RawScreeningCases, testing::ValuesIn(screeningCases()),
                         [](const testing::TestParamInfo<ScreeningCase>& info) { return std::string(info.param.name); });

// Every fixture that LibRaw is meant to see still reaches it.
TEST(RawScreening, AcceptsEveryDngFixture) {
    for (const char* name : {"bggr16-65x49.dng", "grbg8-31x23.dng", "huge-30001x20000.dng", "mono16-40x30.dng",
                             "noloader-lzw-64x48.dng", "rggb12in16-130x98.dng", "rggb12packed-64x48.dng",
                             "rggb16-64x48-rot90.dng", "rggb16-64x48.dng"}) {
        const std::string bytes = readFile(rawFixture(name));
        const RawScreening screening = screenRawInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // EXPECT lets the loop go on, so one run reports every fixture that is refused.
        EXPECT_TRUE(screening.accepted()) << name << ": " << screening.refused;
    }
}

TEST(RawScreening, NamesTheSignatureFormat) {
    const Bytes crw = withSignature(std::string("MM\0\0\0\x1aHEAPCCDR", 14));
    EXPECT_STREQ(cameraSignature(crw.data(), crw.size()), "Canon CRW");
    // The buffer has 64 bytes but only 4 are declared: two letters and two zeros match no
    // signature, and the lookup answers null.
    const Bytes shortCrw = withSignature("II");
    EXPECT_EQ(cameraSignature(shortCrw.data(), 4), nullptr);
}

}  // namespace
}  // namespace zol::test

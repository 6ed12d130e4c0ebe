// The code tables of the CCITT schemes, as ITU-T T.4 lists them: the
// Modified Huffman run-length codes of each colour (terminating codes for
// runs of 0..63, make-up codes for multiples of 64 up to 1728, and the
// make-up codes of 1792..2560 both colours share), the end-of-line code, the
// entry code of uncompressed mode, and the two-dimensional mode codes. The
// decoder's lookup tables are built from them once.
#include <array>

#include "codecs/tiff/tiff_fax3.h"

namespace zol {

const FaxCode kFaxWhiteTerminating[64] = {
    {0x035, 8, 0}, {0x007, 6, 1}, {0x007, 4, 2}, {0x008, 4, 3},
    {0x00b, 4, 4}, {0x00c, 4, 5}, {0x00e, 4, 6}, {0x00f, 4, 7},
    {0x013, 5, 8}, {0x014, 5, 9}, {0x007, 5, 10}, {0x008, 5, 11},
    {0x008, 6, 12}, {0x003, 6, 13}, {0x034, 6, 14}, {0x035, 6, 15},
    {0x02a, 6, 16}, {0x02b, 6, 17}, {0x027, 7, 18}, {0x00c, 7, 19},
    {0x008, 7, 20}, {0x017, 7, 21}, {0x003, 7, 22}, {0x004, 7, 23},
    {0x028, 7, 24}, {0x02b, 7, 25}, {0x013, 7, 26}, {0x024, 7, 27},
    {0x018, 7, 28}, {0x002, 8, 29}, {0x003, 8, 30}, {0x01a, 8, 31},
    {0x01b, 8, 32}, {0x012, 8, 33}, {0x013, 8, 34}, {0x014, 8, 35},
    {0x015, 8, 36}, {0x016, 8, 37}, {0x017, 8, 38}, {0x028, 8, 39},
    {0x029, 8, 40}, {0x02a, 8, 41}, {0x02b, 8, 42}, {0x02c, 8, 43},
    {0x02d, 8, 44}, {0x004, 8, 45}, {0x005, 8, 46}, {0x00a, 8, 47},
    {0x00b, 8, 48}, {0x052, 8, 49}, {0x053, 8, 50}, {0x054, 8, 51},
    {0x055, 8, 52}, {0x024, 8, 53}, {0x025, 8, 54}, {0x058, 8, 55},
    {0x059, 8, 56}, {0x05a, 8, 57}, {0x05b, 8, 58}, {0x04a, 8, 59},
    {0x04b, 8, 60}, {0x032, 8, 61}, {0x033, 8, 62}, {0x034, 8, 63},
};

const FaxCode kFaxBlackTerminating[64] = {
    {0x037, 10, 0}, {0x002, 3, 1}, {0x003, 2, 2}, {0x002, 2, 3},
    {0x003, 3, 4}, {0x003, 4, 5}, {0x002, 4, 6}, {0x003, 5, 7},
    {0x005, 6, 8}, {0x004, 6, 9}, {0x004, 7, 10}, {0x005, 7, 11},
    {0x007, 7, 12}, {0x004, 8, 13}, {0x007, 8, 14}, {0x018, 9, 15},
    {0x017, 10, 16}, {0x018, 10, 17}, {0x008, 10, 18}, {0x067, 11, 19},
    {0x068, 11, 20}, {0x06c, 11, 21}, {0x037, 11, 22}, {0x028, 11, 23},
    {0x017, 11, 24}, {0x018, 11, 25}, {0x0ca, 12, 26}, {0x0cb, 12, 27},
    {0x0cc, 12, 28}, {0x0cd, 12, 29}, {0x068, 12, 30}, {0x069, 12, 31},
    {0x06a, 12, 32}, {0x06b, 12, 33}, {0x0d2, 12, 34}, {0x0d3, 12, 35},
    {0x0d4, 12, 36}, {0x0d5, 12, 37}, {0x0d6, 12, 38}, {0x0d7, 12, 39},
    {0x06c, 12, 40}, {0x06d, 12, 41}, {0x0da, 12, 42}, {0x0db, 12, 43},
    {0x054, 12, 44}, {0x055, 12, 45}, {0x056, 12, 46}, {0x057, 12, 47},
    {0x064, 12, 48}, {0x065, 12, 49}, {0x052, 12, 50}, {0x053, 12, 51},
    {0x024, 12, 52}, {0x037, 12, 53}, {0x038, 12, 54}, {0x027, 12, 55},
    {0x028, 12, 56}, {0x058, 12, 57}, {0x059, 12, 58}, {0x02b, 12, 59},
    {0x02c, 12, 60}, {0x05a, 12, 61}, {0x066, 12, 62}, {0x067, 12, 63},
};

const FaxCode kFaxWhiteMakeUp[27] = {
    {0x01b, 5, 64}, {0x012, 5, 128}, {0x017, 6, 192}, {0x037, 7, 256},
    {0x036, 8, 320}, {0x037, 8, 384}, {0x064, 8, 448}, {0x065, 8, 512},
    {0x068, 8, 576}, {0x067, 8, 640}, {0x0cc, 9, 704}, {0x0cd, 9, 768},
    {0x0d2, 9, 832}, {0x0d3, 9, 896}, {0x0d4, 9, 960}, {0x0d5, 9, 1024},
    {0x0d6, 9, 1088}, {0x0d7, 9, 1152}, {0x0d8, 9, 1216}, {0x0d9, 9, 1280},
    {0x0da, 9, 1344}, {0x0db, 9, 1408}, {0x098, 9, 1472}, {0x099, 9, 1536},
    {0x09a, 9, 1600}, {0x018, 6, 1664}, {0x09b, 9, 1728},
};

const FaxCode kFaxBlackMakeUp[27] = {
    {0x00f, 10, 64}, {0x0c8, 12, 128}, {0x0c9, 12, 192}, {0x05b, 12, 256},
    {0x033, 12, 320}, {0x034, 12, 384}, {0x035, 12, 448}, {0x06c, 13, 512},
    {0x06d, 13, 576}, {0x04a, 13, 640}, {0x04b, 13, 704}, {0x04c, 13, 768},
    {0x04d, 13, 832}, {0x072, 13, 896}, {0x073, 13, 960}, {0x074, 13, 1024},
    {0x075, 13, 1088}, {0x076, 13, 1152}, {0x077, 13, 1216}, {0x052, 13, 1280},
    {0x053, 13, 1344}, {0x054, 13, 1408}, {0x055, 13, 1472}, {0x05a, 13, 1536},
    {0x05b, 13, 1600}, {0x064, 13, 1664}, {0x065, 13, 1728},
};

const FaxCode kFaxSharedMakeUp[13] = {
    {0x008, 11, 1792}, {0x00c, 11, 1856}, {0x00d, 11, 1920}, {0x012, 12, 1984},
    {0x013, 12, 2048}, {0x014, 12, 2112}, {0x015, 12, 2176}, {0x016, 12, 2240},
    {0x017, 12, 2304}, {0x01c, 12, 2368}, {0x01d, 12, 2432}, {0x01e, 12, 2496},
    {0x01f, 12, 2560},
};

// a1 - b1 = -3 .. 3: VL3 0000010, VL2 000010, VL1 010, V0 1, VR1 011,
// VR2 000011, VR3 0000011.
const FaxBits kFaxVertical[7] = {{0x02, 7}, {0x02, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x03, 6}, {0x03, 7}};

namespace {

// The 1-D entry code of uncompressed mode: 000000001111.
constexpr FaxCode kUncompressed1D = {0x00f, 12, 0};

using RunTable = std::array<FaxRunEntry, size_t(1) << kFaxRunPeek>;

void place(RunTable& t, const FaxCode& c, FaxRunKind kind) {
    const unsigned spare = kFaxRunPeek - c.bits;
    const size_t first = size_t(c.code) << spare;
    for (size_t i = 0; i < (size_t(1) << spare); ++i) t[first + i] = {kind, c.bits, c.run};
}

RunTable buildRunTable(const FaxCode* terminating, const FaxCode* makeUp) {
    RunTable t{};
    for (int i = 0; i < 64; ++i) place(t, terminating[i], FaxRunKind::Terminating);
    for (int i = 0; i < 27; ++i) place(t, makeUp[i], FaxRunKind::MakeUp);
    for (const FaxCode& c : kFaxSharedMakeUp) place(t, c, FaxRunKind::MakeUp);
    place(t, {kFaxEol, kFaxEolBits, 0}, FaxRunKind::Eol);
    place(t, kUncompressed1D, FaxRunKind::Uncompressed);
    // Twelve zero bits or more: fill before an end-of-line code.
    place(t, {0x000, 12, 0}, FaxRunKind::Eol);
    return t;
}

using ModeTable = std::array<FaxModeEntry, size_t(1) << kFaxModePeek>;

void placeMode(ModeTable& t, uint16_t code, unsigned bits, FaxMode mode, unsigned length) {
    const unsigned spare = kFaxModePeek - bits;
    const size_t first = size_t(code) << spare;
    for (size_t i = 0; i < (size_t(1) << spare); ++i) t[first + i] = {mode, uint8_t(length)};
}

ModeTable buildModeTable() {
    ModeTable t{};
    placeMode(t, kFaxPass.code, kFaxPass.bits, FaxMode::Pass, kFaxPass.bits);
    placeMode(t, kFaxHorizontal.code, kFaxHorizontal.bits, FaxMode::Horizontal, kFaxHorizontal.bits);
    const FaxMode vertical[7] = {FaxMode::VL3, FaxMode::VL2, FaxMode::VL1, FaxMode::V0,
                                 FaxMode::VR1, FaxMode::VR2, FaxMode::VR3};
    for (int i = 0; i < 7; ++i) placeMode(t, kFaxVertical[i].code, kFaxVertical[i].bits, vertical[i], kFaxVertical[i].bits);
    placeMode(t, 0x01, 7, FaxMode::Extension, 10);  // 0000001xxx
    placeMode(t, 0x00, 7, FaxMode::Eol, 0);         // the caller looks further
    return t;
}

}  // namespace

const FaxRunEntry* tiffFaxRunTable(bool black) {
    static const RunTable white = buildRunTable(kFaxWhiteTerminating, kFaxWhiteMakeUp);
    static const RunTable blackTable = buildRunTable(kFaxBlackTerminating, kFaxBlackMakeUp);
    return black ? blackTable.data() : white.data();
}

const FaxModeEntry* tiffFaxModeTable() {
    static const ModeTable table = buildModeTable();
    return table.data();
}

}  // namespace zol

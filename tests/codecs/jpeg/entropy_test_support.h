// Shared by the entropy-decoder tests: a hand-set-up decompression object,
// an in-memory data source, a restart-marker reader stand-in, a message
// recorder, the standard Huffman tables of ITU T.81 Annex K and a small
// Huffman encoder to make test data with.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codecs/jpeg/jpeg_huffman_tables.h"

namespace zol::entropytest {

// ---------------------------------------------------------------- messages

struct Message {
    int level;  // -1 for a warning
    int code;
    int p0;
    int p1;
    bool operator==(const Message&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Message& m);

inline Message warning(int code, int p0 = 0, int p1 = 0) { return {-1, code, p0, p1}; }
inline Message trace(int level, int code, int p0 = 0, int p1 = 0) { return {level, code, p0, p1}; }

// ---------------------------------------------------------------- tables

struct TableDef {
    std::array<UINT8, 17> bits;  // bits[l]: codes of length l; bits[0] unused
    std::vector<UINT8> vals;
};
const TableDef& dcLuminance();    // Table K.3
const TableDef& dcChrominance();  // Table K.4
const TableDef& acLuminance();    // Table K.5

struct Code {
    uint32_t bits = 0;
    int length = 0;  // 0: the symbol has no code
};
using CodeTable = std::array<Code, 256>;
// The canonical codes of a table, assigned in order of length.
CodeTable codesOf(const TableDef& def);

// Zigzag position -> natural index, walked out independently of the codec.
const std::array<int, 64>& zigzag();

// ---------------------------------------------------------------- encoder

// Writes entropy-coded data MSB first with 0xFF 0x00 stuffing.
class BitWriter {
public:
    void put(uint32_t value, int nbits);
    void putBits(const std::string& bits);  // "0101..."
    void putCode(const CodeTable& codes, int symbol);
    // Pads with 1-bits to a byte boundary.
    void flush();
    // Bytes written as they are (markers); the writer must be flushed.
    void raw(std::initializer_list<uint8_t> bytes);
    size_t bitCount() const { return bits_; }
    const std::vector<uint8_t>& bytes() const { return out_; }

private:
    std::vector<uint8_t> out_;
    uint32_t acc_ = 0;
    int accBits_ = 0;
    size_t bits_ = 0;
};

// Bits needed for |v| (the JPEG magnitude category).
int category(int v);
// The magnitude bits of v in its category.
uint32_t magnitudeBits(int v, int cat);

struct Coef {
    int k;      // zigzag position
    int value;  // nonzero
};
// A sequential block: DC difference, then run/size coded AC coefficients
// (in increasing k), ZRL for long runs and EOB unless k = 63 was coded.
void encodeSequentialBlock(BitWriter& w, const CodeTable& dc, const CodeTable& ac, int dcDiff,
                           const std::vector<Coef>& acs);

using Block = std::array<JCOEF, 64>;  // natural order

// ---------------------------------------------------------------- source

// Hands out data in chunks of at most `chunk` bytes and never past
// `available` (it suspends there). After the data: the synthetic 0xFF 0xD9
// with endOfDataFlag set, or an empty buffer.
struct MemorySource {
    enum class End { SyntheticEoi, Empty };
    jpeg_source_mgr pub{};
    std::vector<uint8_t> data;
    size_t chunk = 1 << 20;
    size_t available = SIZE_MAX;
    End end = End::SyntheticEoi;
    size_t handedOut = 0;  // bytes of data given to the decoder so far
    int fills = 0;
    int suspensions = 0;

    void attach(j_decompress_ptr cinfo, std::vector<uint8_t> bytes);
    // Offset in data of the next byte the decoder will read (its committed
    // position), or data.size() once the synthetic bytes are in use.
    size_t position() const;
};

// Restart-marker reader stand-in: finds the next marker through the data
// source when none is pending, records it, and consumes it when it is the
// expected RSTn (otherwise leaves it pending, as a resync would).
struct RestartReader {
    jpeg_marker_reader pub{};
    std::vector<int> seen;
    bool fail = false;
    void attach(j_decompress_ptr cinfo);
};

// ---------------------------------------------------------------- object

// A decompression object set up by hand, with its own error manager that
// records every warning and trace message.
class DecoderHarness {
public:
    DecoderHarness();
    ~DecoderHarness();
    DecoderHarness(const DecoderHarness&) = delete;
    DecoderHarness& operator=(const DecoderHarness&) = delete;

    JHUFF_TBL* defineTable(bool dc, int number, const TableDef& def);
    // Scan components with h x v blocks per MCU each; component i of the
    // frame is scan component i unless indices are given.
    void setComponents(int count);
    void setScan(const std::vector<std::pair<int, int>>& samplingPerScanComponent,
                 const std::vector<int>& frameIndices = {});
    // A bit reader over the source, starting with an empty buffer.
    bitread_working_state reader();
    // Offset in the data of a working state's next byte (the data's size
    // once it reads the synthetic end), and the bits of stuffed entropy
    // data (no markers) it has consumed.
    size_t offsetOf(const bitread_working_state& br) const;
    long consumedBits(const bitread_working_state& br) const;

    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    MemorySource source;
    RestartReader restarts;
    std::vector<Message> messages;
    std::vector<jpeg_component_info> components;
};

}  // namespace zol::entropytest

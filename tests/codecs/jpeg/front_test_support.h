// Helpers of the decompression front end's tests (marker reader, input
// controller, master, public calls): crafted JPEG byte streams, an
// in-memory data source and a decompression object that records every
// message it emits.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_internal.h"

namespace zol::fronttest {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts);
Bytes marker(int code);  // 0xFF, code
Bytes segment(int code, const Bytes& payload);  // marker, 2-byte length, payload
Bytes soi();
Bytes eoi();
Bytes jfif(int unit, int xDensity, int yDensity, int major = 1, int minor = 1);
Bytes adobe(int transform);
// One quantization table whose k-th value in zigzag order is first + k.
Bytes dqtBody(int table, int first = 1, bool sixteenBit = false);
Bytes dqt(int table, int first = 1, bool sixteenBit = false);

struct Huffman {
    int index;                // 0x00..0x03 DC, 0x10..0x13 AC
    std::vector<int> counts;  // codes of length 1, 2, ... (up to 16)
    Bytes symbols;
};
Bytes dhtBody(const Huffman& table);
Bytes dht(const Huffman& table);
Huffman dcTable(int number);  // a table of three symbols
Huffman acTable(int number);

struct FrameComponent {
    int id, h, v, q;
};
Bytes sof(int code, int width, int height, const std::vector<FrameComponent>& components, int precision = 8);

struct ScanComponent {
    int selector, dc, ac;
};
Bytes sos(const std::vector<ScanComponent>& components, int ss = 0, int se = 63, int ahal = 0);
Bytes dri(int interval);

// Everything up to and including the first scan header of a sequential
// greyscale image with its tables.
Bytes grayHeader(int width, int height);
// The same for a three-component image of the given sampling factors
// (ids 1, 2, 3), with a JFIF marker.
Bytes colourHeader(int width, int height, const std::vector<FrameComponent>& components, int sofCode = 0xC0);

// What a data source does once its data is used up.
enum class End {
    eoiAndFlag,  // warns, hands out 0xFF 0xD9 and sets endOfDataFlag, every time
    eoiOnly,     // the same without setting endOfDataFlag
    failure,     // fails the refill
};
constexpr End allEnds[] = {End::eoiAndFlag, End::eoiOnly, End::failure};
const char* endName(End end);

// A data source over a byte string; a skip past the end stops at the end
// marker. An empty string makes the very first refill fail. chunk bounds
// the bytes per refill. After endRefillLimit refills at the end it fails,
// so that a reader that would loop for ever stops (tests check that the
// limit was never reached).
//
// The skip is where this source parts from the engine's (CxFileJpg), which
// refills through the end as often as the count asks: a segment length read
// from the end marker itself (0xFFD9) then takes about 32,700 refills, each
// a warning 120, before reading goes on. The marker reader's bound on end
// refills (ReadingEndsOnGarbageZerosAndTruncation) holds for this source
// only.
class MemorySource {
public:
    static constexpr int endRefillLimit = 200000;

    explicit MemorySource(Bytes data, End end = End::eoiAndFlag, size_t chunk = SIZE_MAX);
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    jpeg_source_mgr* manager() { return &manager_; }
    int refills() const { return refills_; }
    int endRefills() const { return endRefills_; }
    int initCalls() const { return initCalls_; }
    int termCalls() const { return termCalls_; }
    // Offset in the data of the next byte the decoder will read.
    size_t position() const;

private:
    struct Manager : jpeg_source_mgr {
        MemorySource* owner;
    };
    static void initSource(j_decompress_ptr cinfo);
    static boolean fillInputBuffer(j_decompress_ptr cinfo);
    static void skipInputData(j_decompress_ptr cinfo, long count);
    static void termSource(j_decompress_ptr cinfo);

    Manager manager_{};
    Bytes data_;
    End end_;
    size_t chunk_;
    size_t handedOut_ = 0;
    bool atEnd_ = false;
    int refills_ = 0;
    int endRefills_ = 0;
    int initCalls_ = 0;
    int termCalls_ = 0;
    JOCTET eoi_[2] = {0xFF, 0xD9};
};

struct Message {
    int code;
    int level;
    int p0;
    int p1;
};

// A decompression object with the standard error manager, whose
// emit_message records every message instead of dropping it.
class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void attach(MemorySource& source) { cinfo.src = source.manager(); }
    // Marker codes dispatched so far, from the "marker found" traces.
    std::vector<int> dispatched() const;
    std::vector<Message> withCode(int code) const;
    int countOf(int code) const { return static_cast<int>(withCode(code).size()); }

    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    std::vector<Message> messages;
};

struct FixtureInfo {
    std::string file;
    int width = 0;
    int height = 0;
    int components = 0;
    std::string colour;
    bool jfif = false;
    int adobeTransform = -1;  // -1: no Adobe marker
    int restartInterval = 0;
    bool progressive = false;
    int scans = 0;
};

// The "files" entries of tests/data/jpeg/manifest.json.
std::vector<FixtureInfo> fixtureManifest();
Bytes readFixture(const std::string& name);

}  // namespace zol::fronttest

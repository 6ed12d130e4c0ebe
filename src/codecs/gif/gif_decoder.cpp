/*
 * Decodes one chosen image of a GIF stream into a sink and gathers facts about the whole stream in
 * the same forward pass. decodeStream reads the header, then dispatches on each block's first
 * byte; extensions fill the pending Control or the facts, and the chosen image goes through
 * decodeSelected to decodeIndices. Each step must leave the file just past its block's terminator,
 * because the next byte read is taken as a block type. Errors travel as a thrown Failure, which
 * decodeGif turns into false and a text.
 */
#include "codecs/gif/gif_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "codecs/bmp/bitmap_types.h"
#include "codecs/gif/gif_blocks.h"
#include "codecs/io/cx_file.h"

namespace zol {

namespace {

using namespace gif;

constexpr uint32_t maxCodes = 4096;
// The LZW minimum code sizes a stream may carry.
constexpr uint32_t smallestCodeSize = 2, largestCodeSize = 11;
constexpr size_t maxComment = 0x10000;

// A failure with its text; decoding stops at the first one.
struct Failure {
    const char* text;
};

[[noreturn]] void fail(const char* text) { throw Failure{text}; }

// Turns a short read into a Failure. A count of zero passes without calling Read, as happens for
// the terminator, whose length byte is 0.
void readExactly(CxFile& file, uint8_t* buffer, size_t count, const char* text) {
    if (count && file.Read(buffer, 1, count) != count) fail(text);
}

uint8_t readByte(CxFile& file, const char* text) {
    uint8_t b = 0;
    readExactly(file, &b, 1, text);
    return b;
}

// The data sub-blocks after a block's header, one at a time.
class SubBlocks {
public:
    explicit SubBlocks(CxFile& file) : file_(file) {}

    // The next sub-block, or false after the zero-length terminator.
    bool Next() {
        // Once the terminator is read, further calls leave the file alone. SkipRest can therefore
        // follow a loop that already reached the end without swallowing bytes of the next block.
        if (ended_) return false;
        length_ = readByte(file_, "GIF: file ends inside a block");
        readExactly(file_, data_.data(), length_, "GIF: file ends inside a block");
        position_ = 0;
        ended_ = length_ == 0;
        return !ended_;
    }
    // Reads the remaining sub-blocks up to the terminator.
    void SkipRest() {
        while (Next()) {
        }
    }
    const uint8_t* Data() const { return data_.data(); }
    size_t Length() const { return length_; }

    // The next data byte across sub-blocks; false after the terminator.
    bool NextByte(uint8_t& b) {
        // Both counters start at 0, so the first call loads the first sub-block. LZW codes may
        // straddle sub-blocks, which is why the decoder reads through here.
        while (position_ >= length_) {
            if (!Next()) return false;
        }
        b = data_[position_++];
        return true;
    }

private:
    CxFile& file_;
    // The length is a single byte, so 255 bytes hold the largest sub-block.
    std::array<uint8_t, 255> data_{};
    size_t length_ = 0;
    size_t position_ = 0;
    bool ended_ = false;
};

// The latest graphic control extension, pending until the next image. decodeStream resets it after
// each image, chosen or skipped, so it never carries over to a later one.
struct Control {
    bool present = false;
    uint8_t packed = 0;
    uint16_t delay = 0;
    uint8_t transparentIndex = 0;
};

struct Descriptor {
    uint16_t left, top, width, height;
    bool interlaced;
};

// The destination rows of an image's stream rows, top-down.
std::vector<uint32_t> rowOrder(uint32_t height, bool interlaced) {
    // Holds each row exactly once, so its size equals height. Ten interlaced rows arrive as 0, 8,
    // then 4, then 2, 6, then 1, 3, 5, 7, 9.
    std::vector<uint32_t> rows;
    rows.reserve(height);
    if (!interlaced) {
        for (uint32_t r = 0; r < height; ++r) rows.push_back(r);
        return rows;
    }
    static constexpr uint32_t starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (uint32_t r = starts[pass]; r < height; r += steps[pass]) rows.push_back(r);
    }
    return rows;
}

// Standard LZW decoding of one image's data into the bitmap's indices. A
// full dictionary stays as it is, codes keeping 12 bits, until the
// encoder's clear code. A minimum code size above 8 has literal codes
// beyond the bitmap's 256 colours; the picture may not use them.
void decodeIndices(SubBlocks& blocks, uint32_t minimumCodeSize, GifImageSink& sink, uint32_t width, uint32_t height,
                   bool interlaced) {
    const std::vector<uint32_t> rows = rowOrder(height, interlaced);
    const uint64_t total = uint64_t{width} * height;
    uint64_t written = 0;
    uint32_t row = 0, column = 0;
    // Needs a height of at least 1, which decodeSelected has checked, and a sink whose Begin has
    // succeeded.
    uint8_t* destination = sink.Row(rows[0]);
    const auto put = [&](uint16_t index) {
        if (written >= total) return;  // indices beyond the picture are dropped
        if (index > 255) fail("GIF: bad LZW code");
        destination[column] = static_cast<uint8_t>(index);
        ++written;
        // The row advances only while pixels are still due, so after the last pixel rows[++row] is
        // not evaluated past the end of the list.
        if (++column == width && written < total) {
            column = 0;
            destination = sink.Row(rows[++row]);
        }
    };

    // With a minimum code size of 2, codes 0 to 3 are literals, 4 is clear, 5 is end and 6 is the
    // first free entry; codes start 3 bits wide.
    const uint32_t clear = 1u << minimumCodeSize, end = clear + 1;
    std::array<uint16_t, maxCodes> prefix{};
    std::array<uint16_t, maxCodes> suffix{}, first{};
    std::array<uint16_t, maxCodes> stack{};
    for (uint32_t i = 0; i < clear; ++i) suffix[i] = first[i] = static_cast<uint16_t>(i);
    uint32_t codeSize = minimumCodeSize + 1, next = clear + 2;
    constexpr uint32_t none = 0xFFFFFFFF;
    uint32_t previous = none;

    uint32_t bits = 0, bitCount = 0;
    for (;;) {
        // Codes are packed least significant bit first. At most 11 bits wait here before a byte is
        // added, so bits holds no more than 19.
        while (bitCount < codeSize) {
            uint8_t b = 0;
            if (!blocks.NextByte(b)) {
                // The data may end without an end code once the picture is full.
                if (written < total) fail("GIF: image data ends before the picture is complete");
                return;
            }
            bits |= uint32_t{b} << bitCount;
            bitCount += 8;
        }
        const uint32_t code = bits & ((1u << codeSize) - 1);
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clear) {
            // The old entries are not erased. Resetting next is enough, since codes above it are
            // refused and each entry is rewritten before it can be used.
            codeSize = minimumCodeSize + 1;
            next = clear + 2;
            previous = none;
            continue;
        }
        if (code == end) break;
        // The first code after a clear, or at the start of data without one, has no predecessor:
        // it makes no entry and must be a literal.
        if (previous == none) {
            if (code >= clear) fail("GIF: bad LZW code");
            put(static_cast<uint16_t>(code));
            previous = code;
            continue;
        }
        // A code equal to next names the entry this very step is about to make, so it is valid
        // while there is room; anything higher is undefined.
        if (code > next || (code == next && next >= maxCodes)) {
            fail("GIF: bad LZW code");
        }
        // The new entry is the previous string plus the first index of the current one. When code
        // equals next, that index is the previous string's own first: after clear, the codes 1, 6
        // (minimum size 2) make entry 6 as 1, 1.
        if (next < maxCodes) {
            prefix[next] = static_cast<uint16_t>(previous);
            first[next] = first[previous];
            suffix[next] = code == next ? first[previous] : first[code];
            ++next;
            // The width grows as soon as the next free code needs another bit: at minimum size 2,
            // adding entries 6 and 7 brings next to 8, and codes become 4 bits wide.
            if (next == (1u << codeSize) && codeSize < 12) ++codeSize;
        }
        // Prefix links lead from a string's last index to its first, so the stack reverses them. A
        // prefix is always a lower code than its entry, so the walk ends and fits the 4096 slots.
        size_t depth = 0;
        for (uint32_t c = code; ; c = prefix[c]) {
            stack[depth++] = suffix[c];
            if (c < clear) break;
        }
        while (depth) put(stack[--depth]);
        previous = code;
    }
    if (written < total) fail("GIF: image data ends before the picture is complete");
    // Data after the end code is passed over, leaving the file at the next block.
    blocks.SkipRest();
}

void readExtension(CxFile& file, Control& control, GifFileFacts& facts) {
    const uint8_t label = readByte(file, "GIF: file ends inside a block");
    SubBlocks blocks(file);
    if (label == graphicControlLabel) {
        if (!blocks.Next() || blocks.Length() < 4) fail("GIF: bad graphic control extension");
        control.present = true;
        control.packed = blocks.Data()[0];
        control.delay = readLe16(blocks.Data() + 1);
        control.transparentIndex = blocks.Data()[3];
    } else if (label == commentLabel) {
        while (blocks.Next()) {
            // The 65536-byte limit covers all comments together. Text beyond it is still read, to
            // keep the position right, but dropped.
            const size_t room = maxComment - std::min(maxComment, facts.comment.size());
            facts.comment.append(reinterpret_cast<const char*>(blocks.Data()), std::min(room, blocks.Length()));
        }
    } else if (label == applicationLabel) {
        if (blocks.Next() && blocks.Length() == 11 && std::memcmp(blocks.Data(), "NETSCAPE2.0", 11) == 0) {
            while (blocks.Next()) {
                // The loop sub-block is an identifier byte of 1 and a little-endian count: 01 05
                // 00 gives a loopCount of 5.
                if (blocks.Length() >= 3 && blocks.Data()[0] == 1) {
                    facts.looping = true;
                    facts.loopCount = readLe16(blocks.Data() + 1);
                }
            }
        }
    }
    blocks.SkipRest();
}

void decodeSelected(CxFile& file, GifImageSink& sink, const Descriptor& d, const std::vector<uint8_t>& table,
                    const Control& control) {
    if (d.width == 0 || d.height == 0) fail("GIF: image of no size");
    GifImageInfo info;
    info.left = d.left;
    info.top = d.top;
    info.width = d.width;
    info.height = d.height;
    // The table belongs to decodeStream's loop body, so the sink may use this pointer only while
    // the image is being decoded.
    info.table = &table;
    info.hasControl = control.present;
    info.controlFlags = control.packed;
    info.delay = control.delay;
    info.transparentIndex = control.transparentIndex;
    if (!sink.Begin(info)) fail(nullptr);  // the sink keeps its own text

    const uint8_t minimumCodeSize = readByte(file, "GIF: file ends inside an image");
    if (minimumCodeSize < smallestCodeSize || minimumCodeSize > largestCodeSize) fail("GIF: bad LZW code size");
    SubBlocks blocks(file);
    decodeIndices(blocks, minimumCodeSize, sink, d.width, d.height, d.interlaced);
}

std::vector<uint8_t> readTable(CxFile& file, uint8_t flags) {
    // The low three flag bits give the size as a power of two: 0 means 2 colours in 6 bytes, 7
    // means 256 colours in 768 bytes.
    std::vector<uint8_t> table((size_t{1} << ((flags & 7) + 1)) * 3);
    readExactly(file, table.data(), table.size(), "GIF: file ends inside a colour table");
    return table;
}

// A frame without any colour table is shown in shades of grey.
std::vector<uint8_t> greyTable() {
    std::vector<uint8_t> table;
    for (int i = 0; i < 256; ++i) table.insert(table.end(), 3, static_cast<uint8_t>(i));
    return table;
}

bool decodeStream(CxFile& file, GifImageSink& sink, int32_t frameIndex, GifFileFacts& facts) {
    uint8_t header[13] = {};
    const size_t got = file.Read(header, 1, sizeof header);
    if (got < 4 || std::memcmp(header, "GIF8", 4) != 0) fail("GIF: not a GIF file");
    if (got != sizeof header) fail("GIF: file ends inside the header");
    if (frameIndex < 0) fail("GIF: negative frame index");
    std::vector<uint8_t> global;
    if (header[10] & 0x80) global = readTable(file, header[10]);

    bool decoded = false;
    Control control;
    for (;;) {
        const long c = file.GetC();
        if (c == -1 || c == trailer) break;  // a missing trailer is accepted
        if (c == extensionIntroducer) {
            readExtension(file, control, facts);
        } else if (c == imageSeparator) {
            uint8_t d[9];
            readExactly(file, d, sizeof d, "GIF: file ends inside an image descriptor");
            const Descriptor descriptor{readLe16(d), readLe16(d + 2), readLe16(d + 4), readLe16(d + 6),
                                        (d[8] & 0x40) != 0};
            std::vector<uint8_t> local;
            if (d[8] & 0x80) local = readTable(file, d[8]);
            // frameCount still counts only the earlier images here, so it serves as this image's
            // 0-based index.
            if (facts.frameCount == frameIndex) {
                // Since greyTable() returns a temporary, the whole conditional yields a new
                // vector, and the const reference keeps it alive through decodeSelected.
                const std::vector<uint8_t>& table = !local.empty() ? local : !global.empty() ? global : greyTable();
                decodeSelected(file, sink, descriptor, table, control);
                decoded = true;
            } else {
                // A skipped image still has its code size byte before the sub-blocks; without this
                // read it would be taken for a sub-block length.
                readByte(file, "GIF: file ends inside an image");
                SubBlocks(file).SkipRest();
            }
            ++facts.frameCount;
            control = Control{};
        } else {
            fail("GIF: unknown block in the data stream");
        }
    }
    if (!decoded) fail(facts.frameCount == 0 ? "GIF: no image in the file" : "GIF: no image with that frame index");
    return true;
}

}  // namespace

bool decodeGif(CxFile& file, GifImageSink& sink, int32_t frameIndex, GifFileFacts& facts, const char*& error) {
    facts = GifFileFacts{};
    error = nullptr;
    // Only Failure becomes a false result; other exceptions, such as std::bad_alloc, reach the
    // caller. Damage after the chosen image also gives false, although the sink already has its
    // rows.
    try {
        return decodeStream(file, sink, frameIndex, facts);
    } catch (const Failure& f) {
        error = f.text;
    }
    return false;
}

}  // namespace zol

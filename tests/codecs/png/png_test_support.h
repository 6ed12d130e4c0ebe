// Helpers of the PNG reader tests: an in-memory reader with short reads,
// message capture, PNG building blocks and a decode that drives the reader
// the way the recovery client does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/png/png_lib.h"

namespace zol::test::png {

// The reader handed to png_set_read_fn. A read past the end copies what is
// left, reports "Read Error" and leaves the rest of the buffer as it was.
struct MemInput {
    std::string data;
    size_t pos = 0;
    size_t shortReads = 0;
};
void memRead(png_structp png_ptr, png_bytep out, png_size_t length);

// Messages the client's error function received.
struct Messages {
    std::vector<std::string> errors;
    bool has(const std::string& text) const;
};
void recordError(png_structp png_ptr, png_const_charp message);

std::string chunk(const std::string& type, const std::string& data);
std::string u32(uint32_t v);
std::string signature();
std::string ihdr(uint32_t w, uint32_t h, int bitDepth, int colorType, int interlace = 0);
// Scanlines with filter bytes, compressed into one IDAT chunk.
std::string idat(const std::string& scanlines, int level = 6);
// A complete picture from the given scanlines and extra chunks before IDAT.
std::string makePng(uint32_t w, uint32_t h, int bitDepth, int colorType, const std::string& scanlines,
                    const std::string& before = "", const std::string& after = "");

// The chunks of a file, as type and full bytes (length, type, data, CRC).
struct RawChunk {
    std::string type;
    size_t offset = 0;
    std::string bytes;
};
std::vector<RawChunk> splitChunks(const std::string& file);

struct Decoded {
    bool ok = false;  // passed the client's header checks
    uint32_t width = 0, height = 0;
    size_t rowBytes = 0;
    std::vector<std::string> rows;
    Messages messages;
    size_t endPos = 0;  // reader position after png_read_end
    bool sawIend = false;
    std::string all() const;
};
// Reads the header, chooses the transformations, reads every row of every
// pass and the end of the file, as the recovery client does.
Decoded decodeLikeClient(const std::string& file);

std::string fixture(const std::string& name);

}  // namespace zol::test::png

// Realignment of an uncompressed raster whose stored rows lost or gained
// a block of bytes: every row after such a block is read out of step by its
// size. Consecutive rows of a picture agree; at the row where they stop
// agreeing, the byte shift (within one row either way) that makes the rows
// after it agree with the rows before it again is searched, confirmed on
// several rows, and the rest is read shifted back. Missing bytes stay 0,
// inserted ones are skipped.
//
// The stream's length against the raster's declared length bounds the
// shifts: a stream shorter than the raster may have lost bytes (net), a
// longer one gained them, one of the declared length is read as stored.
// The difference itself is tried first at every break. The work is one
// pass over the rows plus searches bounded by a small multiple of the
// picture's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zol {

class CxFile;
class Logger;

// Pixel x of a stored row as 8-bit samples, comparable with the samples of
// the same pixel in another row.
class RowSampler {
public:
    virtual ~RowSampler() = default;
    virtual uint32_t samplesPerPixel() const = 0;  // 1 to 4
    virtual void read(const uint8_t* row, uint32_t x, uint8_t* samples) const = 0;
};

// Pixels of 1 to 4 bytes, each byte a sample (grey, RGB, RGBA, BGR...).
class ByteSampler final : public RowSampler {
public:
    explicit ByteSampler(uint32_t bytesPerPixel) : bytes_(bytesPerPixel) {}
    uint32_t samplesPerPixel() const override { return bytes_; }
    void read(const uint8_t* row, uint32_t x, uint8_t* samples) const override;

private:
    uint32_t bytes_;
};

// 1, 2, 4 or 8-bit indices, highest bits first, into a table of up to 256
// colours (red, green, blue); indices past the table read as black.
class IndexSampler final : public RowSampler {
public:
    IndexSampler(uint32_t bitsPerIndex, const uint8_t (*colours)[3], uint32_t count);
    uint32_t samplesPerPixel() const override { return 3; }
    void read(const uint8_t* row, uint32_t x, uint8_t* samples) const override;

private:
    uint32_t bits_;
    uint8_t table_[256][3] = {};
};

struct RasterLayout {
    size_t rowBytes = 0;        // one stored row, padding included
    uint32_t width = 0;         // pixels a row
    uint32_t rows = 0;          // rows the raster declares
    uint32_t bitsPerPixel = 0;  // 1, 2, 4, 8 or a multiple of 8 (what the sampler reads)
};

// `length` bytes of the realigned raster at `to` are the stream's at `from`.
struct RasterPiece {
    size_t to = 0;
    size_t from = 0;
    size_t length = 0;
};

// Where the stream went out of step: from byte `at` of the realigned
// raster on, the stream is read `bytes` further on (inserted bytes
// skipped) or, when `bytes` is negative, -bytes earlier, the -bytes at
// `at` staying 0.
struct RasterShift {
    size_t at = 0;
    int64_t bytes = 0;
};

struct Realignment {
    std::vector<RasterShift> shifts;  // empty: the rows are read as stored
    std::vector<RasterPiece> pieces;  // ascending `to`; bytes of no piece stay 0
};

// Looks for the blocks the stream (`size` bytes, the stored rows as the
// file holds them) lost or gained.
Realignment findRealignment(const uint8_t* stream, size_t size, const RasterLayout& layout, const RowSampler& sampler);

// Moves the stream's bytes in `buffer` where the realignment puts them and
// zeroes the rest of the raster's `rasterBytes`. The buffer holds the
// stream and is at least as long as both the stream and the raster.
void applyRealignment(uint8_t* buffer, size_t rasterBytes, const Realignment& realignment);

// The stored rows of a raster read from the file's position, of the
// `available` bytes there as many as the declared rows and the blocks
// inserted into them may reach, and realigned; the shifts go to shifts.
// Empty when the rows are in step, or memory for them could not be had:
// they are then to be read as stored (the file's position is wherever the
// read left it).
std::vector<uint8_t> readRealignedRows(CxFile& file, uint64_t available, const RasterLayout& layout,
                                       const RowSampler& sampler, std::vector<RasterShift>& shifts);

// One log line for each shift, after `who` ("CxImageBMP::Decode():"): the
// stored row it starts at and the bytes missing or skipped there.
void logRealignment(Logger& log, const char* who, const std::vector<RasterShift>& shifts, size_t rowBytes);

}  // namespace zol

#include "codecs/gif/gif_frame.h"

#include <algorithm>

#include "codecs/gif/gif_string_table.h"
#include "codecs/picture_budget.h"
#include "diagnostics/logger.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

namespace {

constexpr uint32_t outOfData = 0xFFFF;
constexpr uint32_t largestCode = 4095;
constexpr uint32_t fullTable = largestCode + 1;
constexpr uint32_t widestCode = 13;
constexpr uint32_t fullCodeSize = 12;
// The minimum code sizes a stream may carry: with 12 the clear code would
// not leave room for a single entry.
constexpr uint32_t smallestCodeBits = 2;
constexpr uint32_t largestCodeBits = 11;

// LZW codes least significant bit first from the concatenated sub-blocks.
class CodeReader {
public:
    explicit CodeReader(std::span<const uint8_t> data) : data_(data) {}

    // The next code of size bits, or outOfData when fewer bits remain.
    uint32_t Read(uint32_t size) {
        if (position_ + size > uint64_t{data_.size()} * 8) return outOfData;
        uint32_t code = 0;
        for (uint32_t got = 0; got < size;) {
            const uint32_t shift = position_ & 7;
            const uint32_t take = std::min(8 - shift, size - got);
            code |= ((uint32_t{data_[position_ >> 3]} >> shift) & ((1u << take) - 1)) << got;
            got += take;
            position_ += take;
        }
        return code;
    }

    void StepBack() {
        if (position_ > 0) --position_;
    }

private:
    std::span<const uint8_t> data_;
    uint64_t position_ = 0;
};

// Where each pixel of the stream goes in the top-down buffer.
class PixelPlacer {
public:
    PixelPlacer(uint8_t* pixels, uint32_t width, uint32_t height, bool interlaced, const std::vector<GifColour>& colours)
        : pixels_(pixels), width_(width), colours_(colours) {
        if (!interlaced) return;
        // The four passes: every 8th row from 0, every 8th from 4, every
        // 4th from 2, every 2nd from 1.
        rows_.reserve(height);
        static constexpr uint32_t starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (uint32_t row = starts[pass]; row < height; row += steps[pass]) rows_.push_back(row);
        }
    }

    // Pixel n of the stream gets the colour at index (black beyond the
    // table).
    void Put(uint64_t n, uint16_t index) const {
        if (!rows_.empty()) {
            const uint64_t row = n / width_;
            n = uint64_t{rows_[row]} * width_ + (n - row * width_);
        }
        const GifColour c = index < colours_.size() ? colours_[index] : GifColour{};
        uint8_t* p = pixels_ + n * 3;
        p[0] = c.red, p[1] = c.green, p[2] = c.blue;
    }

private:
    uint8_t* pixels_;
    uint32_t width_;
    const std::vector<GifColour>& colours_;
    std::vector<uint32_t> rows_;
};

}  // namespace

GifFrame::GifFrame(uint32_t width, uint32_t height, uint32_t bits, bool interlaced, std::span<const uint8_t> rgbTable,
                   std::vector<uint8_t> data, uint32_t codeSize)
    : width_(width), height_(height), declaredWidth_(width), declaredHeight_(height),
      bits_(std::clamp<uint32_t>(bits, 2, 8)),
      codeBits_(codeSize >= smallestCodeBits && codeSize <= largestCodeBits ? codeSize : bits_),
      interlaced_(interlaced), colours_(size_t{1} << bits_), data_(std::move(data)) {
    for (size_t i = 0; i < colours_.size() && i * 3 + 2 < rgbTable.size(); ++i) {
        colours_[i] = GifColour{rgbTable[i * 3], rgbTable[i * 3 + 1], rgbTable[i * 3 + 2], 0};
    }
}

void GifFrame::SetSize(uint32_t width, uint32_t height) {
    if (uint64_t{width} * height * 3 > pixelBytes_) width = height = 0;
    width_ = width, height_ = height;
}

void GifFrame::Release() { pixels_.reset(); }

uint32_t GifFrame::DecodedRows() const {
    if (width_ == 0 || height_ == 0) return 0;
    const uint64_t pixels = std::min<uint64_t>(written_, uint64_t{width_} * height_);
    return static_cast<uint32_t>((pixels + width_ - 1) / width_);
}

double GifFrame::DecodedShare() const {
    const uint64_t total = uint64_t{width_} * height_;
    if (!cutOff_ || total == 0) return 1.0;
    return static_cast<double>(std::min<uint64_t>(written_, total)) / static_cast<double>(total);
}

void GifFrame::DecodeAgain() {
    const uint32_t width = width_, height = height_;
    width_ = declaredWidth_, height_ = declaredHeight_;
    decode(false);
    if (pixels_) {
        width_ = width, height_ = height;
    }
}

void GifFrame::Decode() { decode(true); }

void GifFrame::decode(bool logging) {
    written_ = 0;
    const uint32_t clear = 1u << codeBits_;
    const uint32_t end = clear + 1;
    if (width_ > MAX_GIF_FRAME_SIDE || height_ > MAX_GIF_FRAME_SIDE || width_ == 0 || height_ == 0) {
        width_ = height_ = 0;
        return;
    }
    if (!PictureFitsBudget(width_, height_)) {
        if (logging) LogBudgetRefusal(engineLog(), "GifFrame::Decode()", width_, height_);
        width_ = height_ = 0;
        return;
    }
    pixelBytes_ = size_t{width_} * (height_ + 1) * 3;
    pixels_.reset(static_cast<uint8_t*>(std::calloc(pixelBytes_, 1)));
    if (!pixels_) {
        pixelBytes_ = 0;
        width_ = height_ = 0;
        engineLog().Printf("GifFrame::Decode(): out of memory for a frame of %ux%u pixels", declaredWidth_,
                           declaredHeight_);
        throw RunError{rcOutOfMemory};
    }

    const uint64_t total = uint64_t{width_} * height_;
    const PixelPlacer placer(pixels_.get(), width_, height_, interlaced_, colours_);
    GifStringTable table(static_cast<uint32_t>(total));
    table.Reset(clear);
    CodeReader reader(data_);
    Logger& log = engineLog();

    // Emits an entry's string, as far as the frame has room.
    const auto emit = [&](uint32_t code) {
        if (code >= GifStringTable::entryCount) {
            if (logging) log.WriteLine("Bad chain in index while parsing GIF");
            return;
        }
        if (!table.Has(code)) return;
        const uint64_t count = std::min<uint64_t>(table.Length(code), total - written_);
        table.ForEachFromEnd(code, [&](uint32_t position, uint16_t index) {
            if (position < count) placer.Put(written_ + position, index);
        });
        written_ += count;
    };

    uint32_t codeSize = codeBits_ + 1;
    uint32_t next = clear + 2;
    const auto grow = [&] {
        if (next >= (1u << codeSize) - 1) ++codeSize;
    };
    // The stream's leading clear code is passed over; an encoder may also
    // start with the first colour.
    uint32_t previous = reader.Read(codeSize);
    if (previous == clear) previous = reader.Read(codeSize);
    // Data that ends before its first code (a file cut off there) has
    // nothing to emit; that is no bad chain.
    if (previous != outOfData) emit(previous);
    if (logging) log.WriteLine("Starting to process next image LZW data...");

    while (written_ < total) {
        if (cancel_.requested()) throw RunError{rcCancelled};
        // A dictionary filled entry by entry up to 4095 is full: the
        // encoder may go on with 12-bit codes that make no entries until it
        // sends its clear code.
        const bool full = next == fullTable;
        uint32_t code = reader.Read(full ? fullCodeSize : codeSize);
        if (full) {
            if (code == clear) {
                next = clear + 1;
                codeSize = codeBits_ + 1;
                continue;
            }
            if (code == outOfData || code == end) break;
            emit(code);
            previous = code;
            continue;
        }
        // Only damaged data takes the next free code past 4096, or the
        // code size past 12 bits: that counts as a clear code, and a code
        // read at 13 bits gives its extra bit back.
        if (next > largestCode || codeSize >= widestCode) {
            if (codeSize == widestCode) reader.StepBack();
            code = clear;
        }
        if (code == clear) {
            // The dictionary keeps its entries, and so does the previous
            // code: the first code after a clear makes an entry at the
            // end code's place, which no code can reach.
            next = clear + 1;
            codeSize = codeBits_ + 1;
            continue;
        }
        if (code == outOfData || code == end) break;

        if (code < next) {
            emit(code);
            if (next != previous && table.Has(previous)) {
                // An entry the data never filled has no first colour; the
                // previous string's first stands in for it.
                table.Extend(next, previous, table.Has(code) ? table.First(code) : table.First(previous));
            }
            grow();
            ++next;
            previous = code;
        } else {
            if (table.Has(previous)) {
                if (next == previous) ++next;
                // A code beyond the dictionary stands for the previous
                // string and one more colour: the first of the entry at
                // the code, which for the code next itself is the first
                // of the previous string.
                const uint16_t first = code != next && table.Has(code) ? table.First(code) : table.First(previous);
                table.Extend(next, previous, first);
                grow();
                emit(next);
            }
            ++next;
            if (table.Has(code)) previous = code;
        }
    }
}

}  // namespace zol

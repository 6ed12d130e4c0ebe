// One image of a GIF file, decoded by a tolerant LZW decoder straight into
// top-down RGB pixels.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "run/cancel_token.h"

namespace zol {

// Frames wider or taller than this are not decoded.
constexpr uint32_t MAX_GIF_FRAME_SIDE = 10000;

// A colour table entry: red, green, blue and a zero byte.
struct GifColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t zero = 0;
    friend bool operator==(const GifColour&, const GifColour&) = default;
};

// What a graphic control extension says about the image after it.
struct GifControl {
    uint16_t delay = 0;  // hundredths of a second
    uint8_t disposal = 0;
    bool transparent = false;
    uint8_t transparentIndex = 255;
};

class GifFrame {
public:
    // bits is the colour-table bit count (1 to 8; 1 is taken as 2).
    // rgbTable holds the table's triplets; entries it lacks are black.
    // codeSize is the stream's LZW minimum code size byte: the decoder
    // starts from it when it is 2 to 11, from bits otherwise.
    GifFrame(uint32_t width, uint32_t height, uint32_t bits, bool interlaced, std::span<const uint8_t> rgbTable,
             std::vector<uint8_t> data, uint32_t codeSize = 0);
    GifFrame(const GifFrame&) = delete;
    GifFrame& operator=(const GifFrame&) = delete;

    // The token the decode polls (by default one never raised).
    void SetCancelToken(CancelToken cancel) { cancel_ = cancel; }

    // Decodes the LZW data into the pixels. A frame too large, empty or
    // beyond the memory budget gets the size 0 x 0 and no pixels. Throws
    // RunError{rcCancelled} when the token is raised and
    // RunError{rcOutOfMemory} when the pixels cannot be had.
    void Decode();
    // Frees the pixels; size, position and counts stay. The scanner decodes
    // each frame to learn its size and lets the pixels go, so that a file's
    // frames never take memory together.
    void Release();
    // Decodes the frame again at its declared size and gives it back the
    // size it had (after the scanner's repairs): the same pixels as the
    // first decode. Throws a RunError as Decode does.
    void DecodeAgain();

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Left() const { return left_; }
    uint32_t Top() const { return top_; }
    uint32_t Bits() const { return bits_; }
    // The LZW minimum code size the data is decoded with.
    uint32_t CodeBits() const { return codeBits_; }
    bool Interlaced() const { return interlaced_; }
    const GifControl& Control() const { return control_; }
    uint64_t PixelsWritten() const { return written_; }
    // Whether the file ended inside the image's data sub-blocks: the frame
    // holds what the data that is there decodes to.
    bool CutOff() const { return cutOff_; }
    // Rows that hold decoded pixels at the frame's current size, a row the
    // data reached part of counting as one. In stream order for an
    // interlaced frame: the passes' rows as they came.
    uint32_t DecodedRows() const;
    // The share of the frame the file delivered, 0 to 1: its decoded
    // pixels over its size for a frame cut off by the end of the file (the
    // decoded rows over the height, a partly decoded last row by its
    // part); 1 for any other frame.
    double DecodedShare() const;
    const std::vector<GifColour>& ColourTable() const { return colours_; }
    // The table entry at index, black beyond the table.
    GifColour Colour(uint32_t index) const { return index < colours_.size() ? colours_[index] : GifColour{}; }
    // Width x (height + 1) x 3 bytes of the size the frame was decoded at,
    // red, green, blue, rows top to bottom; null before decoding or when
    // nothing could be decoded. Pixels the data never reached are black.
    const uint8_t* Pixels() const { return pixels_.get(); }
    size_t PixelBytes() const { return pixelBytes_; }

    // The scanner's repairs and what the file says around the image. A
    // repaired size never exceeds the decoded one.
    void SetSize(uint32_t width, uint32_t height);
    void SetPosition(uint32_t left, uint32_t top) { left_ = left, top_ = top; }
    void SetControl(const GifControl& control) { control_ = control; }
    void SetCutOff() { cutOff_ = true; }

private:
    // Decode, logging as it goes when log is set (the second decode of a
    // frame repeats nothing in the log).
    void decode(bool log);

    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    CancelToken cancel_;
    uint32_t width_, height_;
    uint32_t declaredWidth_, declaredHeight_;
    uint32_t left_ = 0, top_ = 0;
    uint32_t bits_;
    uint32_t codeBits_;
    bool interlaced_;
    bool cutOff_ = false;
    GifControl control_;
    std::vector<GifColour> colours_;
    std::vector<uint8_t> data_;
    std::unique_ptr<uint8_t, FreeDeleter> pixels_;
    size_t pixelBytes_ = 0;
    uint64_t written_ = 0;
};

}  // namespace zol

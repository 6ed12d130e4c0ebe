#include "codecs/gif/gif_scanner.h"

#include "codecs/bmp/bitmap_types.h"
#include "codecs/gif/gif_blocks.h"
#include "codecs/gif/gif_input.h"
#include "diagnostics/logger.h"

namespace zol {

namespace {

using namespace gif;

constexpr size_t headerSize = 13;
constexpr size_t descriptorSize = 10;
constexpr size_t controlSize = 7;
// A frame whose decoded pixel count is this close to its declared size
// keeps its size.
constexpr uint64_t sizeTolerance = 50;

// The graphic control extension that ends right before the image at p,
// or the defaults when the 8 bytes before it are anything else.
GifControl controlBefore(GifInput& input, uint64_t p) {
    GifControl control;
    if (p < 8) return control;
    uint8_t g[controlSize] = {};
    if (input.read(p - 8, g, controlSize) != controlSize) return control;
    if (g[0] != extensionIntroducer || g[1] != graphicControlLabel || g[2] != 0x04) return control;
    control.delay = readLe16(g + 4);
    control.disposal = (g[3] >> 2) & 7;
    control.transparent = (g[3] & 1) != 0;
    if (control.transparent) control.transparentIndex = g[6];
    return control;
}

// A frame without any colour table gets shades of grey from black to white.
std::vector<uint8_t> greyRamp(uint32_t bits) {
    const uint32_t n = 1u << bits;
    std::vector<uint8_t> table;
    for (uint32_t i = 0; i < n; ++i) table.insert(table.end(), 3, static_cast<uint8_t>(i * 255 / (n - 1)));
    return table;
}

std::vector<uint8_t> readTable(GifInput& input, uint64_t offset, uint32_t bits) {
    std::vector<uint8_t> table((size_t{1} << bits) * 3, 0);
    input.read(offset, table.data(), table.size());
    return table;
}

}  // namespace

void GifScanner::Scan(const WString& path, bool releasePixels) {
    *this = GifScanner(cancel_);
    std::unique_ptr<GifFileInput> input = GifFileInput::open(path);
    if (input) Scan(*input, releasePixels);
}

void GifScanner::Scan(GifInput& input, bool releasePixels) {
    *this = GifScanner(cancel_);
    releasePixels_ = releasePixels;
    const uint64_t size = input.size();
    uint8_t header[headerSize] = {};
    input.read(0, header, headerSize);  // the signature is not checked
    screenWidth_ = readLe16(header + 6);
    screenHeight_ = readLe16(header + 8);
    const uint8_t flags = header[10];

    if (screenHeight_ > MAX_GIF_SCREEN_SIDE) {
        if (screenWidth_ > MAX_GIF_SCREEN_SIDE) {
            screenHeight_ = MAX_GIF_SCREEN_SIDE;
        } else if (screenWidth_ < MAX_GIF_SCREEN_SIDE) {
            screenHeight_ = screenWidth_;
        }
    }
    if (screenWidth_ > MAX_GIF_SCREEN_SIDE && screenHeight_ <= MAX_GIF_SCREEN_SIDE) screenWidth_ = screenHeight_;

    globalBits_ = (flags & 7) + 1;
    uint64_t position = headerSize;
    if (flags & 0x80) {
        globalTable_ = readTable(input, headerSize, globalBits_);
        position += globalTable_.size();
    }

    while (position < size) {
        const uint8_t b = input.byteAt(position);
        if (b == imageSeparator) {
            uint64_t resume = 0;
            if (!scanImage(input, position, resume)) break;
            position = resume;
        } else if (b == extensionIntroducer) {
            // Only the first sub-block is stepped over; the byte-wise scan
            // passes over any further ones.
            const uint8_t length = input.byteAt(position + 2);
            position += length + 3;
        } else if (b == trailer) {
            break;
        } else {
            ++position;
        }
    }
}

bool GifScanner::scanImage(GifInput& input, uint64_t p, uint64_t& resume) {
    if (frames_.size() >= MAX_GIF_FRAMES) {
        limitReached_ = true;
        engineLog().Printf("GifScanner: the limit of %u frames is reached, the rest of the file is not scanned",
                           MAX_GIF_FRAMES);
        return false;
    }
    const GifControl control = controlBefore(input, p);

    uint8_t d[descriptorSize] = {};
    input.read(p, d, descriptorSize);
    uint32_t left = readLe16(d + 1);
    uint32_t top = readLe16(d + 3);
    uint32_t width = readLe16(d + 5);
    uint32_t height = readLe16(d + 7);
    const uint8_t flags = d[9];
    if (left > screenWidth_) left = 0;
    if (top > screenHeight_) top = 0;
    uint64_t position = p + descriptorSize;

    uint32_t bits = globalBits_;
    std::vector<uint8_t> table;
    if (flags & 0x80) {
        bits = (flags & 7) + 1;
        table = readTable(input, position, bits);
        position += table.size();
    } else {
        table = globalTable_.empty() ? greyRamp(bits) : globalTable_;
    }

    // The LZW minimum code size; the frame falls back on the colour-table
    // bit count when it is out of range.
    const uint64_t codeSizeAt = position;
    const uint8_t codeSize = input.byteAt(codeSizeAt);
    std::vector<uint8_t> data;
    uint64_t cursor = codeSizeAt + 1;
    // The scan resumes on the last data byte of the last sub-block.
    resume = codeSizeAt;
    // Whether the file ends before the chain's terminator: the image keeps
    // the data that is there, down to a partial last sub-block.
    bool cutOff = false;
    for (;;) {
        uint8_t length = 0;
        if (input.read(cursor, &length, 1) == 0) {
            cutOff = true;
            break;
        }
        if (length == 0) break;
        const size_t old = data.size();
        data.resize(old + length);
        const size_t got = input.read(cursor + 1, data.data() + old, length);
        data.resize(old + got);
        if (got < length) {
            cutOff = true;
            break;
        }
        cursor += length + 1;
        resume += length + 1;
    }
    // Cut off in the descriptor, the colour table or before any data: no
    // row exists.
    if (cutOff && data.empty()) return false;

    const bool interlaced = (flags & 0x40) != 0;
    frames_.push_back(std::make_unique<GifFrame>(width, height, bits, interlaced, table, std::move(data), codeSize));
    ++frameCount_;
    GifFrame& frame = *frames_.back();
    frame.SetCancelToken(cancel_);
    frame.Decode();
    if (frame.PixelsWritten() == 0) {
        if (cutOff) {
            // The data that is there decodes to no pixel: no frame.
            frames_.pop_back();
            --frameCount_;
            return false;
        }
        if (releasePixels_) frame.Release();
        return false;
    }

    const uint64_t decoded = frame.PixelsWritten();
    const uint64_t declared = uint64_t{width} * height;
    const uint64_t difference = declared > decoded ? declared - decoded : decoded - declared;
    // A frame cut off by the end of the file lacks pixels because of the
    // cut, not because its size is wrong: it keeps its size like a
    // complete one.
    if (difference < sizeTolerance || cutOff) {
        if (height > screenHeight_ || width > screenWidth_) {
            screenWidth_ = width;
            screenHeight_ = height;
        }
    } else {
        // Far fewer pixels than declared: a side beyond the screen is
        // taken to be wrong and made to fit what was decoded.
        if (width > screenWidth_) {
            width = height > screenHeight_ ? screenWidth_ : static_cast<uint32_t>(decoded / height);
        }
        if (height > screenHeight_) {
            height = width > screenWidth_ ? screenHeight_ : width ? static_cast<uint32_t>(decoded / width) : 0;
        }
        frame.SetSize(width, height);
    }
    frame.SetPosition(left, top);
    frame.SetControl(control);
    if (releasePixels_) frame.Release();
    if (!cutOff) return true;

    // The file ends inside this image: it is the last frame, with the rows
    // its data reached; the others stay black.
    frame.SetCutOff();
    const uint64_t size = uint64_t{frame.Width()} * frame.Height();
    if (frame.PixelsWritten() < size) {
        engineLog().Printf("GifScanner: frame %u is truncated: %u of %u rows decoded (%llu of %llu pixels)",
                           static_cast<unsigned>(frames_.size() - 1), frame.DecodedRows(), frame.Height(),
                           static_cast<unsigned long long>(frame.PixelsWritten()),
                           static_cast<unsigned long long>(size));
    }
    return false;
}

}  // namespace zol

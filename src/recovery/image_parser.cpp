#include "recovery/image_parser.h"

#include <cstring>
#include <new>
#include <utility>

#include "codecs/jpeg/jpeg_simd.h"
#include "image/cx_image.h"
#include "platform/memory.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

namespace {

// Pixel buffers from this size on are given the large-page hint.
constexpr size_t largeBufferBytes = size_t{8} << 20;

bool tooLarge(uint64_t width, uint64_t height) {
    return width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE || width * height * 3 > MAX_PIXEL_BYTES;
}

}  // namespace

CImageParser::CImageParser(const RunContext& run) : run(run) {}
CImageParser::~CImageParser() = default;

void CImageParser::ReleasePixels() {
    pixels.reset();
    image.reset();
}

BitmapRows CImageParser::Rows() const {
    if (pixels) return BitmapRows::topDownRgb(pixels.get());
    if (image) return BitmapRows::bottomUpBgr(image->GetBits(0), image->GetEffectiveWidth());
    return {};
}

int CImageParser::TakePixels(std::unique_ptr<CxImage> decoded) {
    pixels.reset();
    image.reset();
    if (!decoded) return rcNotRecovered;
    if (decoded->GetBpp() != 24 || decoded->GetWidth() != width || decoded->GetHeight() != height ||
        tooLarge(width, height)) {
        return ExtractPixels(*decoded);
    }
    // The same checks as the copy: the break flag polled for each row, from
    // the top, and a picture of one colour refused. The channel order does
    // not matter for that.
    image = std::move(decoded);
    const size_t rowBytes = size_t{width} * 3;
    bool uniform = true;
    uint8_t first[3] = {};
    for (uint32_t i = 0; i < height; ++i) {
        if (run.cancelled()) return rcCancelled;
        if (!uniform) continue;
        const uint8_t* row = image->GetBits(height - 1 - i);
        if (i == 0) std::memcpy(first, row, 3);
        // Every pixel equals the one before it and the first equals the
        // picture's first.
        uniform = std::memcmp(row, first, 3) == 0 && std::memcmp(row, row + 3, rowBytes - 3) == 0;
    }
    if (uniform) {
        image.reset();
        return rcNotRecovered;
    }
    return rcSuccess;
}

int CImageParser::ExtractPixels(const CxImage& image) {
    if (tooLarge(width, height)) {
        width = 0;
        height = 0;
        pixels.reset();
        this->image.reset();
        return rcNotRecovered;
    }
    this->image.reset();
    const size_t rowBytes = size_t{width} * 3;
    pixels.reset(new (std::nothrow) uint8_t[rowBytes * height]);
    if (!pixels) throw RunError{rcOutOfMemory};
    if (rowBytes * height >= largeBufferBytes) platform::adviseLargePages(pixels.get(), rowBytes * height);

    // The image numbers its rows from the bottom; ours run from the top.
    const bool direct24 = image.GetBpp() == 24 && image.GetWidth() >= width && image.GetHeight() >= height;
    bool uniform = true;
    uint8_t first[3] = {};
    for (uint32_t i = 0; i < height; ++i) {
        if (run.cancelled()) return rcCancelled;
        uint8_t* out = pixels.get() + i * rowBytes;
        const int64_t y = int64_t{height} - 1 - i;
        if (direct24) {
            jpeg_simd::swapRedBlue(image.GetBits(static_cast<uint32_t>(y)), out, width);
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                const RgbQuad c = image.GetPixelColor(x, y);
                out[3 * x] = c.rgbRed;
                out[3 * x + 1] = c.rgbGreen;
                out[3 * x + 2] = c.rgbBlue;
            }
        }
        if (i == 0) std::memcpy(first, out, 3);
        for (size_t k = 0; uniform && k < rowBytes; k += 3) uniform = std::memcmp(out + k, first, 3) == 0;
    }
    if (uniform) {
        pixels.reset();
        return rcNotRecovered;
    }
    return rcSuccess;
}

void CImageParser::SetFromImage(const CxImage& image) {
    width = image.GetWidth();
    height = image.GetHeight();
    if (uint64_t{width} * height * 3 > MAX_PIXEL_BYTES) {
        width = 0;
        height = 0;
        pixels.reset();
        this->image.reset();
        return;
    }
    pixels.reset();
    this->image.reset();
    ExtractPixels(image);
}

}  // namespace zol

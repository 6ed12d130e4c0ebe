// The base of the recovery parsers: the decoded picture as 8-bit R, G, B
// triplets, top row first, no row padding.
#pragma once

#include <cstdint>
#include <memory>

namespace zol {

class CxImage;

// Each side of a recovered picture is 1 to this many pixels.
constexpr uint32_t MAX_PICTURE_SIDE = 30000;
// At most this many bytes of RGB pixels per picture (500 MiB).
constexpr uint64_t MAX_PIXEL_BYTES = 524288000;

class CImageParser {
public:
    CImageParser() = default;
    virtual ~CImageParser() = default;
    CImageParser(const CImageParser&) = delete;
    CImageParser& operator=(const CImageParser&) = delete;

    // Copies a decoded image into pixels: 0, -3 (too large, or a picture of
    // one colour, which carries nothing) or -1000 (cancelled). Throws -6
    // when the buffer cannot be had.
    int ExtractPixels(const CxImage& image);
    // Takes the size of image and its pixels, dropping any held before.
    void SetFromImage(const CxImage& image);

    // Frees the pixels once they are written; the size stays.
    void ReleasePixels() { pixels.reset(); }

    const uint8_t* Pixels() const { return pixels.get(); }
    uint32_t Width() const { return width; }
    uint32_t Height() const { return height; }

protected:
    std::unique_ptr<uint8_t[]> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

}  // namespace zol

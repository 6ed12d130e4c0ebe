// The base of the recovery parsers: the decoded picture as 8-bit R, G, B
// triplets, top row first, no row padding, or, for a 24-bit image object,
// the image object itself, whose rows already are the bitmap's.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/bmp/bitmap_writer.h"
#include "run/run_context.h"

namespace zol {

class CxImage;

// Each side of a recovered picture is 1 to this many pixels.
constexpr uint32_t MAX_PICTURE_SIDE = 30000;
// At most this many bytes of RGB pixels per picture (500 MiB).
constexpr uint64_t MAX_PIXEL_BYTES = 524288000;

class CImageParser {
public:
    // The parser polls the run's cancellation token and writes to its log.
    explicit CImageParser(const RunContext& run);
    virtual ~CImageParser();
    CImageParser(const CImageParser&) = delete;
    CImageParser& operator=(const CImageParser&) = delete;

    // Copies a decoded image into pixels: 0, -3 (too large, or a picture of
    // one colour, which carries nothing) or -1000 (cancelled). Throws a
    // RunError of -6 when the buffer cannot be had.
    int ExtractPixels(const CxImage& image);
    // The same for an image the parser may keep: a 24-bit image of the
    // parser's size is kept as it is (its rows are written to the bitmap
    // without a copy), any other is copied by ExtractPixels and released.
    int TakePixels(std::unique_ptr<CxImage> image);
    // Takes the size of image and its pixels, dropping any held before.
    void SetFromImage(const CxImage& image);

    // Frees the pixels once they are written; the size stays.
    void ReleasePixels();

    // The RGB pixels; null when none are kept or the image object is kept.
    const uint8_t* Pixels() const { return pixels.get(); }
    // The kept picture in either form; empty when none is kept.
    BitmapRows Rows() const;
    uint32_t Width() const { return width; }
    uint32_t Height() const { return height; }

protected:
    const RunContext& run;
    std::unique_ptr<uint8_t[]> pixels;
    std::unique_ptr<CxImage> image;  // kept instead of pixels (TakePixels)
    uint32_t width = 0;
    uint32_t height = 0;
};

}  // namespace zol

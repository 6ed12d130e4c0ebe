// The GIF codec class of the image object.
#pragma once

#include <cstdint>

#include "codecs/gif/gif_decoder.h"
#include "image/cx_image.h"

namespace zol {

// Decodes the image frameIndex (0-based) of the GIF stream at the file's
// position into image: Create(width, height, 8, FORMAT_GIF) with the
// image's local or else the global colour table, rows bottom-up, the
// position and the graphic control of that image in the settings. The
// file's image count also goes into the settings' frameCount, whatever the
// result. On failure image has LastError set and its bitmap is undefined.
bool decodeGif(CxFile& file, CxImage& image, int32_t frameIndex, GifFileFacts& facts);

// The four data bytes of a graphic control extension, as they are stored.
struct GifGraphicControl {
    uint8_t flags = 0;  // disposal in bits 2-4, transparency in bit 0
    uint8_t delayLow = 0;
    uint8_t delayHigh = 0;  // hundredths of a second, little-endian
    uint8_t transparentIndex = 0;
};
static_assert(sizeof(GifGraphicControl) == 4);

class CxImageGIF : public CxImage {
public:
    CxImageGIF() : CxImage(FORMAT_GIF) {}
    bool Decode(CxFile& file);
    // This image alone, as a one-frame file.
    bool Encode(CxFile& file);
    // Every image of the list as one frame each: the first image sets the
    // screen size and the global colour table; later frames carry their own
    // colour table when localColourTables is set. Every image needs a colour
    // table. False, with nothing written, when the list cannot be encoded.
    bool Encode(CxFile& file, CxImage* const* images, int count, bool localColourTables);
    bool Encode(CxFile* file, CxImage* const* images, int count, bool localColourTables);

    // The same file written frame by frame, as the frames come: BeginFrames,
    // AddFrame for each image (the first sets the screen and the global
    // table), EndFrames. A frame that cannot be encoded (the texts of the
    // list encode in LastError) is refused and nothing of it is written;
    // the frames before it stay. EndFrames writes the trailer; it is false
    // when no frame was added.
    bool BeginFrames(CxFile* file, bool localColourTables);
    bool AddFrame(CxImage* image);
    bool EndFrames();

    // How often a player shows the animation: 0 for ever, 1 once (no loop
    // extension is written), n for n times.
    void SetLoops(int32_t loops) { loops_ = loops; }
    int32_t GetLoops() const { return loops_; }

private:
    // The parts of the file, each from the image this object currently is.
    void writeScreen(CxFile& file) const;
    void writeGraphicControl(CxFile& file);
    // False when the file reports an error after the pixel data.
    bool writeFrame(CxFile& file, bool localColourTable) const;
    void writeColourTable(CxFile& file) const;
    bool writePixels(CxFile& file) const;

    // Why image cannot be a frame, or null.
    static const char* frameRefusal(const CxImage* image);

    int32_t loops_ = 0;
    GifGraphicControl graphicControl_;
    CxFile* framesFile_ = nullptr;  // between BeginFrames and EndFrames
    bool localColourTables_ = false;
    int framesAdded_ = 0;
    bool framesWritten_ = true;  // no write error so far
};

}  // namespace zol

// The conventional GIF87a/GIF89a decoder: one image of a well-formed file
// as 8-bit indices, handed row by row to a sink. Malformed data fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zol {

class CxFile;

// What the whole file says besides the decoded image.
struct GifFileFacts {
    int32_t frameCount = 0;  // images in the file (those read before a failure)
    bool looping = false;    // a NETSCAPE2.0 loop block was read
    uint16_t loopCount = 0;  // its count; 0 loops for ever
    std::string comment;     // the comment extensions' text, one after another
};

// The chosen image as its descriptor and graphic control describe it.
struct GifImageInfo {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    const std::vector<uint8_t>* table = nullptr;  // RGB triplets: the local, else the global, else a grey table
    bool hasControl = false;                       // a graphic control extension came before the image
    uint8_t controlFlags = 0;                      // its packed byte (disposal in bits 2-4, transparency in bit 0)
    uint16_t delay = 0;                            // its delay, in hundredths of a second
    uint8_t transparentIndex = 0;
};

// Where the decoded indices go.
class GifImageSink {
public:
    // Called once the chosen image's header is read; false fails the
    // decode without a text of the decoder's (the sink keeps its own).
    virtual bool Begin(const GifImageInfo& info) = 0;
    // The width bytes of row y (top-down) of the image begun.
    virtual uint8_t* Row(uint32_t y) = 0;

protected:
    ~GifImageSink() = default;
};

// Decodes the image frameIndex (0-based) of the GIF stream at the file's
// position into sink. The rest of the file is read to count its images,
// whatever the result. On failure, error is the decoder's text (nullptr
// when the sink refused the image).
bool decodeGif(CxFile& file, GifImageSink& sink, int32_t frameIndex, GifFileFacts& facts, const char*& error);

}  // namespace zol

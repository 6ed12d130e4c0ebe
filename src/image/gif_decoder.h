// The conventional GIF87a/GIF89a decoder of the image object: one image of
// a well-formed file into an 8-bit paletted bitmap. Malformed data fails.
#pragma once

#include <cstdint>
#include <string>

namespace zol {

class CxFile;
class CxImage;

// What the whole file says besides the decoded image.
struct GifFileFacts {
    int32_t frameCount = 0;  // images in the file (those read before a failure)
    bool looping = false;    // a NETSCAPE2.0 loop block was read
    uint16_t loopCount = 0;  // its count; 0 loops for ever
    std::string comment;     // the comment extensions' text, one after another
};

// Decodes the image frameIndex (0-based) of the GIF stream at the file's
// position into image: Create(width, height, 8, FORMAT_GIF) with the
// image's local or else the global colour table, rows bottom-up, the
// position and the graphic control of that image in the settings. The
// rest of the file is read to count its images; the count also goes into
// the settings' frameCount, whatever the result. On failure image has
// LastError set and its bitmap is undefined.
bool decodeGif(CxFile& file, CxImage& image, int32_t frameIndex, GifFileFacts& facts);

}  // namespace zol

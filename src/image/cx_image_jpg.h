// The JPEG codec class of the image object: a decode that keeps every row
// the decoder delivers from a damaged or truncated file, and the encoder.
#pragma once

#include "image/cx_image.h"

namespace zol {

class CxImageJPG : public CxImage {
public:
    CxImageJPG() : CxImage(FORMAT_JPG) {}
    bool Decode(CxFile& file);
    bool Encode(CxFile& file);
};

// True when the file's marker segments before the first scan (at most 20)
// hold an APP1 segment starting "Exif". The file position is kept.
bool DecodeExif(CxFile& file);

}  // namespace zol

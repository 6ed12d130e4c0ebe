// The RAW codec class of the image object: camera RAW files through LibRaw.
#pragma once

#include "image/cx_image.h"

namespace zol {

class CxImageRAW : public CxImage {
public:
    CxImageRAW() : CxImage(FORMAT_RAW) {}
    // Decodes into a 24-bit bitmap, logging each stage. Throws the integer
    // -1000 when the break flag is found set at a stage boundary and -6
    // when LibRaw cannot have the memory for the picture; any other failure
    // returns false with the reason in LastError ("not a raw image",
    // "missing raw decoder" or LibRaw's own message).
    bool Decode(CxFile& file);
    // Always fails: "Save RAW not supported".
    bool Encode(CxFile& file);

protected:
    // The break flag as the decode polls it between stages.
    virtual bool breakPending() const;
};

}  // namespace zol

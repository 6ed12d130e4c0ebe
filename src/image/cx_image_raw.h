// The RAW codec class of the image object: camera RAW files through
// LibRaw's C functions (linked, or loaded from libraw.dll at run time).
#pragma once

#include "image/cx_image.h"

namespace zol {

struct LibRawBinding;

class CxImageRAW : public CxImage {
public:
    CxImageRAW() : CxImage(FORMAT_RAW) {}
    // Decodes into a 24-bit bitmap, logging each stage. Throws
    // RunError{rcCancelled} when the run's token is found raised at a stage
    // boundary and RunError{rcOutOfMemory} when LibRaw cannot have the
    // memory for the picture; any other failure
    // returns false with the reason in LastError ("not a raw image",
    // "missing raw decoder", LibRaw's own message, or why no LibRaw can be
    // used: no libraw.dll beside zol.dll, or one of another version).
    bool Decode(CxFile& file);
    // Always fails: "Save RAW not supported".
    bool Encode(CxFile& file);

protected:
    // The run's cancellation token as the decode polls it between stages.
    virtual bool breakPending() const;
    // The LibRaw functions the decode calls: the process's binding.
    virtual const LibRawBinding& binding() const;
};

}  // namespace zol

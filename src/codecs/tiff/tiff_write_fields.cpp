// What TIFFSetField on a handle open for writing adds to setting a field:
// once data of the directory is written, its shape stays; Compression picks
// the scheme.
#include "codecs/tiff/tiff_internal.h"

namespace zol {
namespace {

// The fields whose change would reshape data already written.
bool shapesData(ttag_t tag) {
    // ImageLength is not listed, since TIFFWriteScanline itself may extend the image while
    // writing.
    switch (tag) {
        case TIFFTAG_IMAGEWIDTH:
        case TIFFTAG_BITSPERSAMPLE:
        case TIFFTAG_SAMPLESPERPIXEL:
        case TIFFTAG_COMPRESSION:
        case TIFFTAG_PLANARCONFIG:
        case TIFFTAG_ROWSPERSTRIP:
        case TIFFTAG_PREDICTOR:
        case TIFFTAG_FILLORDER:
        case TIFFTAG_EXTRASAMPLES:
        case TIFFTAG_SAMPLEFORMAT: return true;
        default: return false;
    }
}

}  // namespace

// Until startWriting has succeeded every tag passes; afterwards only those outside shapesData do.
// A refusal is reported here.
bool tiffWriteMayChange(TIFF& tif, ttag_t tag) {
    if (!tif.write.started || !shapesData(tag)) return true;
    TIFFError(tif.name.c_str(), "Cannot modify tag %u while writing", tag);
    return false;
}

// Compression names the scheme at once when it is built, so that its own
// fields can be set before the first row; any other scheme is reported when
// data is written.
void tiffWritePickScheme(TIFF& tif) {
    tif.codec.reset();
    tif.scheme = tiffFindScheme(tif.dir.compression);
    tif.write.encodeReady = false;
    if (tif.scheme && tif.scheme->state == TiffSchemeState::Built) tif.codec = tif.scheme->create();
}

}  // namespace zol

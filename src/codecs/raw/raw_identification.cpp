#include "codecs/raw/raw_identification.h"

#include <climits>

namespace zol {

namespace {

bool recognisedCamera(const libraw_iparams_t& identification) {
    const bool namedCamera = identification.make[0] != '\0' && identification.filters != UINT_MAX;
    return identification.dng_version != 0 || namedCamera;
}

}  // namespace

RawIdentification classifyIdentification(int openResult, const libraw_iparams_t& identification) {
    switch (openResult) {
        case LIBRAW_SUCCESS: return RawIdentification::Raw;
        case LIBRAW_FILE_UNSUPPORTED:
            return recognisedCamera(identification) ? RawIdentification::NoLoader : RawIdentification::NotRaw;
        case LIBRAW_IO_ERROR:
            return recognisedCamera(identification) ? RawIdentification::Failed : RawIdentification::NotRaw;
        default: return RawIdentification::Failed;
    }
}

}  // namespace zol

#include "codecs/raw/raw_screening.h"

#include "codecs/raw/camera_signature.h"
#include "codecs/raw/tiff_structure.h"

namespace zol {

RawScreening screenRawInput(const uint8_t* bytes, size_t size) {
    if (tiffShapedHeader(bytes, size)) {
        const std::string problem = checkTiffStructure(bytes, size);
        if (problem.empty()) return {};
        return {"TIFF structure refused: " + problem};
    }
    if (cameraSignature(bytes, size)) return {};
    return {"neither a TIFF-based camera file nor a camera format LibRaw knows by its signature"};
}

}  // namespace zol

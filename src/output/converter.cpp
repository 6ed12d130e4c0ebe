#include "output/converter.h"

namespace zol {

ConvertResult Converter::ConvertOne(const WString& outputPath, uint32_t sourceFormat, CxImage& image) {
    CxImage* const one[] = {&image};
    return ConvertAll(outputPath, sourceFormat, one);
}

ConvertResult FailureOf(std::span<CxImage* const> images) {
    for (const CxImage* image : images) {
        if (image && image->OutOfMemory()) return ConvertResult::outOfMemory;
    }
    return ConvertResult::failed;
}

}  // namespace zol

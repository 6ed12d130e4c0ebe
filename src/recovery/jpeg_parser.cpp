#include "recovery/jpeg_parser.h"

#include "image/image_format.h"

namespace zol {

void CJpegParser::Decode(const WString& inputPath) {
    loadAndExtract(inputPath, FORMAT_JPG, "CJpegParser::CJpegParser(): Creating CxImageObect");
}

}  // namespace zol

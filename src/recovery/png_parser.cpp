#include "recovery/png_parser.h"

#include "image/image_format.h"

namespace zol {

void CPNGParser::Decode(const WString& inputPath) {
    loadAndExtract(inputPath, FORMAT_PNG, "CPNGParser::CPNGParser(): Creating CxImageObect");
}

}  // namespace zol

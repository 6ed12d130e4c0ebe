#include "recovery/bmp_parser.h"

#include <memory>
#include <new>
#include <utility>

#include "diagnostics/logger.h"
#include "engine/engine_state.h"
#include "engine/retcodes.h"
#include "image/cx_image.h"

namespace zol {

void CBMPParser::Decode(const WString& inputPath) {
    pixels.reset();
    width = 0;
    height = 0;
    if (breakRequested()) throw static_cast<int>(rcCancelled);
    Logger& log = engineLog();
    log.WriteLine("CBMPParser::CBMPParser(): Creating CxImageObect");
    std::unique_ptr<CxImage> image(new (std::nothrow) CxImage());
    if (!image) throw static_cast<int>(rcFailed);
    image->Load(inputPath, FORMAT_UNKNOWN);
    log.Printf("CxImage::CxImage(): returned %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(image.get())));
    if (breakRequested()) throw static_cast<int>(rcCancelled);

    const uint32_t w = image->GetWidth();
    const uint32_t h = image->GetHeight();
    if (!image->HasBitmap() || w < 1 || w > MAX_PICTURE_SIDE || h < 1 || h > MAX_PICTURE_SIDE) {
        throw static_cast<int>(rcNotRecovered);
    }
    width = w;
    height = h;
    TakePixels(std::move(image));
}

}  // namespace zol

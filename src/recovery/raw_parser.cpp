#include "recovery/raw_parser.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "diagnostics/logger.h"
#include "engine/engine_state.h"
#include "engine/retcodes.h"
#include "engine/status.h"
#include "image/cx_image.h"

namespace zol {

CRAWParser::CRAWParser(const WString& inputPath) {
    std::unique_ptr<CxImage> image(new (std::nothrow) CxImage(FORMAT_UNKNOWN));
    if (!image) throw static_cast<int>(rcFailed);
    if (!image->Load(inputPath, FORMAT_RAW) || !image->HasBitmap()) throw static_cast<int>(rcNotRecovered);
    if (breakRequested()) return;
    engineLog().Printf("CxImage::CxImage(): returned %x",
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(image.get())));
    ReportPass3(70);

    const uint32_t w = image->GetWidth();
    const uint32_t h = image->GetHeight();
    if (w == 0 || w > MAX_PICTURE_SIDE || h == 0 || h > MAX_PICTURE_SIDE) {
        image->FreeBitmap();
        throw static_cast<int>(rcNotRecovered);
    }
    width = w;
    height = h;
    TakePixels(std::move(image));
}

}  // namespace zol

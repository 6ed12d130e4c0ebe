#include "recovery/recovery_frame.h"

#include <memory>
#include <new>
#include <utility>

#include "diagnostics/logger.h"
#include "engine/engine_state.h"
#include "engine/retcodes.h"
#include "engine/status.h"
#include "image/cx_image.h"

namespace zol {

void DecodingParser::loadAndExtract(const WString& inputPath, uint32_t format, const char* creationText) {
    pixels.reset();
    width = 0;
    height = 0;
    Logger& log = engineLog();
    log.WriteLine(creationText);
    std::unique_ptr<CxImage> image(new (std::nothrow) CxImage());
    if (!image) throw static_cast<int>(rcFailed);
    image->Load(inputPath, format);
    if (!image->HasBitmap()) throw static_cast<int>(rcNotRecovered);
    // Cancelled: the parser stays empty and the routine sees the flag.
    if (breakRequested()) return;
    log.Printf("CxImage::CxImage(): returned %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(image.get())));
    ReportPass3(70);

    const uint32_t w = image->GetWidth();
    const uint32_t h = image->GetHeight();
    if (w == 0 || w > MAX_PICTURE_SIDE || h == 0 || h > MAX_PICTURE_SIDE) throw static_cast<int>(rcNotRecovered);
    width = w;
    height = h;
    TakePixels(std::move(image));
}

}  // namespace zol

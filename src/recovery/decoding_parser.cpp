#include "recovery/recovery_frame.h"

#include <memory>
#include <new>
#include <utility>

#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

void DecodingParser::loadAndExtract(const WString& inputPath, uint32_t format, const char* creationText) {
    pixels.reset();
    width = 0;
    height = 0;
    Logger& log = run.log;
    log.WriteLine(creationText);
    std::unique_ptr<CxImage> image(new (std::nothrow) CxImage());
    if (!image) throw RunError{rcFailed};
    image->SetRun(&run);
    image->Load(inputPath, format);
    if (!image->HasBitmap()) throw RunError{rcNotRecovered};
    // Cancelled: the parser stays empty and the routine sees the flag.
    if (run.cancelled()) return;
    log.Printf("CxImage::CxImage(): returned %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(image.get())));
    run.status.Pass3(70);

    const uint32_t w = image->GetWidth();
    const uint32_t h = image->GetHeight();
    if (w == 0 || w > MAX_PICTURE_SIDE || h == 0 || h > MAX_PICTURE_SIDE) throw RunError{rcNotRecovered};
    width = w;
    height = h;
    TakePixels(std::move(image));
}

}  // namespace zol

#include "recovery/bmp_parser.h"

#include <memory>
#include <new>
#include <utility>

#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

void CBMPParser::Decode(const WString& inputPath) {
    pixels.reset();
    width = 0;
    height = 0;
    if (run.cancelled()) throw RunError{rcCancelled};
    Logger& log = run.log;
    log.WriteLine("CBMPParser::CBMPParser(): Creating CxImageObect");
    std::unique_ptr<CxImage> image(new (std::nothrow) CxImage());
    if (!image) throw RunError{rcFailed};
    image->SetRun(&run);
    image->Load(inputPath, FORMAT_UNKNOWN);
    log.Printf("CxImage::CxImage(): returned %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(image.get())));
    if (run.cancelled()) throw RunError{rcCancelled};

    const uint32_t w = image->GetWidth();
    const uint32_t h = image->GetHeight();
    if (!image->HasBitmap() || w < 1 || w > MAX_PICTURE_SIDE || h < 1 || h > MAX_PICTURE_SIDE) {
        throw RunError{rcNotRecovered};
    }
    width = w;
    height = h;
    TakePixels(std::move(image));
}

}  // namespace zol

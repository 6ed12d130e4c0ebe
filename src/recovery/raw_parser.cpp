#include "recovery/raw_parser.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "diagnostics/logger.h"
#include "image/cx_image.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

CRAWParser::CRAWParser(const RunContext& run, const WString& inputPath) : CImageParser(run) {
    std::unique_ptr<CxImage> image(new (std::nothrow) CxImage(FORMAT_UNKNOWN));
    if (!image) throw RunError{rcFailed};
    image->SetRun(&run);
    if (!image->Load(inputPath, FORMAT_RAW) || !image->HasBitmap()) throw RunError{rcNotRecovered};
    if (run.cancelled()) return;
    run.log.Printf("CxImage::CxImage(): returned %x",
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(image.get())));
    run.status.Pass3(70);

    const uint32_t w = image->GetWidth();
    const uint32_t h = image->GetHeight();
    if (w == 0 || w > MAX_PICTURE_SIDE || h == 0 || h > MAX_PICTURE_SIDE) {
        image->FreeBitmap();
        throw RunError{rcNotRecovered};
    }
    width = w;
    height = h;
    TakePixels(std::move(image));
}

}  // namespace zol

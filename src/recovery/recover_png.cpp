#include "image/image_format.h"
#include "recovery/png_parser.h"
#include "recovery/recovery_routines.h"

namespace zol {

namespace {

constexpr RecoveryProfile pngProfile{
    .routine = "RecoverPNG",
    .sourceFormat = FORMAT_PNG,
    .description = ZOL_W("PNG Image File"),
    .announcePass3First = false,
    .checkMemoryAndBreak = true,
    .logBitmapSteps = true,
    .bitmapFailureEndsRun = false,
    .convertSameFormat = true,
    .honourKeepBitmap = true,
    .resultFromBitmap = true,
};

}  // namespace

int RecoverPNG(const RunContext& run) {
    return RunRecovery(pngProfile, newParser<CPNGParser>, run);
}

}  // namespace zol

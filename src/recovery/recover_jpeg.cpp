#include "image/image_format.h"
#include "recovery/jpeg_parser.h"
#include "recovery/recovery_routines.h"

namespace zol {

namespace {

constexpr RecoveryProfile jpegProfile{
    .routine = "RecoverJpeg",
    .sourceFormat = FORMAT_JPG,
    .description = ZOL_W("JPEG Image File"),
    .announcePass3First = false,
    .checkMemoryAndBreak = true,
    .logBitmapSteps = true,
    .bitmapFailureEndsRun = true,
    .convertSameFormat = true,
    .honourKeepBitmap = true,
    .resultFromBitmap = false,
};

}  // namespace

int RecoverJpeg(const RunContext& run) {
    return RunRecovery(jpegProfile, newParser<CJpegParser>, run);
}

}  // namespace zol

#include "image/image_format.h"
#include "recovery/bmp_parser.h"
#include "recovery/recovery_routines.h"

namespace zol {

namespace {

constexpr RecoveryProfile bmpProfile{
    .routine = "RecoverBMP",
    .sourceFormat = FORMAT_BMP,
    .description = ZOL_W("BMP Image File"),
    .announcePass3First = true,
    .checkMemoryAndBreak = false,
    .logBitmapSteps = false,
    .bitmapFailureEndsRun = false,
    .convertSameFormat = false,
    .honourKeepBitmap = false,
    .resultFromBitmap = true,
};

}  // namespace

int RecoverBMP(const RunContext& run) { return RunRecovery(bmpProfile, newParser<CBMPParser>, run); }

}  // namespace zol

#include <new>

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
    .reportOutOfMemory = false,
    .logBitmapSteps = false,
    .bitmapFailureEndsRun = false,
    .convertSameFormat = false,
    .honourKeepBitmap = false,
    .resultFromBitmap = true,
};

std::unique_ptr<DecodingParser> makeParser() { return std::unique_ptr<DecodingParser>(new (std::nothrow) CBMPParser()); }

}  // namespace

int RecoverBMP(const WString& input, const WString& result) { return RunRecovery(bmpProfile, makeParser, input, result, 0); }

}  // namespace zol

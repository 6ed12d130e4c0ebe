#include "recovery/create_bmp.h"

#include <algorithm>
#include <optional>

#include "codecs/bmp/bitmap_writer.h"
#include "diagnostics/logger.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/wide_format.h"
#include "run/result_codes.h"

namespace zol {

namespace {
constexpr size_t componentLimit = 261;
constexpr size_t workCapacity = 1024;
constexpr int maxBitmapAlternatives = 99;
}  // namespace

uint64_t BitmapFileSize(uint32_t width, uint32_t height) {
    const uint64_t row = (uint64_t{width} * 3 + 3) / 4 * 4;
    return 54 + row * height;
}

bool BitmapFitsFreeSpace(Logger& log, const WString& outputPath, uint32_t width, uint32_t height) {
    const std::optional<uint64_t> free = platform::freeDiskSpace(outputPath);
    const uint64_t needed = BitmapFileSize(width, height);
    if (!free || *free >= needed + FREE_SPACE_MARGIN) return true;
    log.Printf("CreateBmp(): not enough free space for a bitmap of %ux%u pixels (%llu bytes and a margin of "
               "%llu MiB; %llu bytes free), stopped",
               width, height, static_cast<unsigned long long>(needed),
               static_cast<unsigned long long>(FREE_SPACE_MARGIN >> 20), static_cast<unsigned long long>(*free));
    return false;
}

int CreateBmp(const RunContext& run, const WString& outputPath, const BitmapRows& rows, uint32_t width,
              uint32_t height, int frameNumber, WChar* bitmapPath, bool singleFrame) {
    Logger& log = run.log;
    log.Printf("Creating BMP object width = %d, height = %d", static_cast<int>(width), static_cast<int>(height));
    if (bitmapPath) bitmapPath[0] = 0;

    const platform::PathParts parts = platform::splitPath(outputPath);
    if (parts.directory.size() > componentLimit || parts.stem.size() > componentLimit ||
        parts.extension.size() > componentLimit) {
        log.WriteLine("CreateBmp(): Unresolved exception");
        return rcBitmapFailed;
    }
    WString stem = parts.stem;
    if (!singleFrame) {
        WChar numbered[workCapacity];
        platform::formatWide(numbered, workCapacity, ZOL_W("%s_(%d)"), stem.c_str(), frameNumber);
        stem = numbered;
    }
    WString path = parts.directory + stem + ZOL_W(".bmp");
    // A path the callers' buffers cannot hold is refused rather than cut.
    if (path.size() >= bitmapPathCapacity) {
        log.WriteLine("CreateBmp(): Unresolved exception");
        return rcBitmapFailed;
    }
    if (bitmapPath) std::copy(path.c_str(), path.c_str() + path.size() + 1, bitmapPath);
    if (rows.empty() || width == 0 || height == 0) return rcNotRecovered;
    if (!BitmapFitsFreeSpace(log, outputPath, width, height)) return rcBitmapFailed;

    // The host named the output: only that file may be replaced. A bitmap
    // beside an output of another format never overwrites a file there; a
    // taken name moves it to "stem(2).bmp", "stem(3).bmp" and so on.
    const BitmapTarget target = path == outputPath ? BitmapTarget::replace : BitmapTarget::fresh;
    int code = WriteBmpFile(rows, width, height, path, target, run.cancel);
    for (int n = 2; code == bitmapNameTaken && n <= maxBitmapAlternatives; ++n) {
        WChar numbered[workCapacity];
        if (platform::formatWide(numbered, workCapacity, ZOL_W("%s%s(%d).bmp"), parts.directory.c_str(), stem.c_str(),
                                 n) < 0 ||
            platform::wideLength(numbered) >= bitmapPathCapacity) {
            break;
        }
        path = numbered;
        code = WriteBmpFile(rows, width, height, path, target, run.cancel);
        if (code == 0 && bitmapPath) std::copy(path.c_str(), path.c_str() + path.size() + 1, bitmapPath);
    }
    if (code == bitmapCancelled) {
        log.WriteLine("CreateBmp(): cancelled; the unfinished bitmap was removed");
        return rcCancelled;
    }
    if (code == bitmapWriteFailed) {
        log.WriteLine("CreateBmp(): writing the bitmap failed (is the disk full?); the unfinished file was removed");
        return rcBitmapFailed;
    }
    if (code != bitmapWritten) {
        log.Printf("CreateBmp(): Unresolved exception (code = %d)", 1);
        return run.cancelled() ? rcCancelled : rcBitmapFailed;
    }
    return rcSuccess;
}

}  // namespace zol

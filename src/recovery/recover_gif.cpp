// GIF recovery: the scanner finds the frames and learns their sizes, each
// frame is decoded again and written as an intermediate bitmap, and unless
// the bitmaps are the output each is loaded back and added to the output
// before the next frame is decoded.
#include <algorithm>
#include <new>

#include "codecs/gif/gif_scanner.h"
#include "diagnostics/logger.h"
#include "diagnostics/vx_report.h"
#include "image/cx_image.h"
#include "output/converter.h"
#include "recovery/create_bmp.h"
#include "recovery/frame_conversion.h"
#include "recovery/recovery_routines.h"
#include "recovery/report_texts.h"
#include "run/result_codes.h"
#include "run/run_error.h"

namespace zol {

namespace {

// The frame's palette and GIF attributes for the GIF writer: a true-colour
// bitmap goes onto the standard table of the frame's depth.
void prepareForGifOutput(CxImage& image, const GifFrame& frame) {
    if (image.GetPaletteSize() == 0) image.DecreaseBpp(frame.Bits(), false, nullptr, 0);
    image.SetStdPalette();
    ImageSettings& s = image.Settings();
    s.xOffset = static_cast<int32_t>(frame.Left());
    s.yOffset = static_cast<int32_t>(frame.Top());
    s.frameDelay = frame.Control().delay;
    s.disposal = frame.Control().disposal;
    s.transparent = frame.Control().transparent;
    if (s.transparent) {
        const GifColour c = frame.Colour(frame.Control().transparentIndex);
        s.transparentColour = RgbQuad{c.blue, c.green, c.red, 0};
    }
}

int recoverFrames(const RunContext& run) {
    Logger& log = run.log;
    const WString& resultPath = run.resultPath;
    const WString& extension = run.outputExtension;
    const bool bitmapOutput = extension == ZOL_W(".bmp");
    const bool gifOutput =
        platform::equalsIgnoreCase(extension, ZOL_W(".gif")) || platform::equalsIgnoreCase(extension, ZOL_W(".*"));

    // The scan learns every frame's size and lets its pixels go; each frame
    // is decoded again when its turn comes, so one frame at a time is in
    // memory.
    GifScanner scanner(run.cancel);
    scanner.Scan(run.inputPath, true);
    const auto& frames = scanner.Frames();
    if (frames.empty()) return rcNotRecovered;
    run.status.Pass3(50);

    const uint32_t frameCount = scanner.FrameCount();
    const int step = 50 / static_cast<int>(frameCount + 1);
    uint32_t largestWidth = 0, largestHeight = 0, failed = 0, bitmaps = 0;
    // What a frame cut off by the end of the file lacks: it is a recovered
    // frame, but rates as the share of it that was decoded.
    double missing = 0;
    int result = rcSuccess;
    FrameConversion conversion(run, FORMAT_GIF, resultPath, extension);

    for (size_t k = 0; k < frames.size(); ++k) {
        GifFrame& frame = *frames[k];
        const int K = static_cast<int>(k);
        if (frame.Width() == 0 || frame.Height() == 0) continue;
        largestWidth = std::max(largestWidth, frame.Width());
        largestHeight = std::max(largestHeight, frame.Height());
        if (!BitmapFitsFreeSpace(log, resultPath, frame.Width(), frame.Height())) {
            // The disk would fill: this frame and the ones after it are lost.
            failed += static_cast<uint32_t>(frames.size() - k);
            result = rcBitmapFailed;
            break;
        }
        frame.DecodeAgain();
        // CreateBmp names the bitmap after the output with the extension
        // "bmp", numbered by frame when there are several.
        WChar bitmapPath[bitmapPathCapacity] = {};
        const int written = CreateBmp(run, resultPath, frame.Pixels(), frame.Width(), frame.Height(), K,
                                      bitmapPath, frameCount == 1);
        frame.Release();
        if (written != rcSuccess) {
            result = written;
            ++failed;
        } else {
            ++bitmaps;
            missing += 1.0 - frame.DecodedShare();
        }
        if (bitmapOutput) continue;

        if (written == rcSuccess) {
            FrameConversion::Prepare prepare;
            if (gifOutput) prepare = [&frame](CxImage& image) { prepareForGifOutput(image, frame); };
            if (!conversion.Add(bitmapPath, std::move(prepare))) log.Printf("Unable to load BMP Image. Pass %d", K);
        }
        run.status.Percent(K * step + 50);
    }

    if (bitmaps == 0) {
        log.Printf("RecoverGIF(): none of the %u frames could be recovered", frameCount);
        return result == rcBitmapFailed ? result : rcNotRecovered;
    }
    bool bitmapsAreOutput = bitmapOutput;
    if (!bitmapOutput) {
        if (conversion.Empty()) return result == rcBitmapFailed ? result : rcNotRecovered;
        bitmapsAreOutput = !conversion.Finish(run.keepBitmap);
    }

    // Frames past the limit were never looked at: the file is not wholly
    // recovered.
    int status = RatioStatus(frameCount - failed - missing, frameCount);
    if (scanner.FrameLimitReached()) status = std::min(status, 2);
    FillRecoveryReport(run.report, DimensionsText(largestWidth, largestHeight), ZOL_W("8"),
                       ZOL_W("Lossless"), DecimalText(frameCount - failed),
                       bitmapsAreOutput && !bitmapOutput ? WString(ZOL_W("BMP Image File"))
                                                         : OutputDescription(extension, ZOL_W("GIF Image File")),
                       status);
    return result;
}

}  // namespace

int RecoverGIF(const RunContext& run) {
    try {
        return recoverFrames(run);
    } catch (const RunError& e) {
        // A frame or bitmap that ran out of memory: -6. Any other code,
        // among them the frame decoder's cancellation: nothing recovered.
        return e.code == rcOutOfMemory ? LogOutOfMemory(run.log, "RecoverGIF") : rcNotRecovered;
    } catch (const std::bad_alloc&) {
        return LogOutOfMemory(run.log, "RecoverGIF");
    } catch (...) {
        return rcNotRecovered;
    }
}

}  // namespace zol

// The conversion steps of the recovery routines: intermediate bitmaps
// loaded back into image objects and written by the output's converter,
// one picture (JPEG, PNG, BMP, RAW) or the frames of one file together
// (GIF, TIFF).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "image/cx_image.h"
#include "output/converter.h"
#include "platform/text.h"
#include "run/run_context.h"

namespace zol {

enum class BitmapConversion { notLoaded, written, noConverter, failed, outOfMemory };

// Loads one intermediate bitmap ("Trying to load BMP file for conversion",
// "BMP file for conversion was loaded", and "Unable to load BMP Image" when
// it cannot be read) and writes it as the one picture of the output with
// the converter of the extension. Deletes nothing. outOfMemory: the encoder
// could not get memory (a bitmap that cannot be loaded for lack of memory
// throws RunError{rcOutOfMemory}). The image loaded polls the run's token
// and logs to its log.
BitmapConversion ConvertBitmap(const RunContext& run, const WChar* bitmapPath, const WString& outputPath,
                               uint32_t sourceFormat, const WString& extension);

// The frames of a GIF or the pages of a TIFF written to the output one at a
// time, as the routine decodes them: a frame's bitmap is loaded back,
// handed to the converter's writer and freed before the next frame is
// decoded. The first frame waits (as its bitmap) until a second one shows
// whether the output has several pictures, which numbered outputs are named
// by. The bitmaps stay on disk until the output is complete.
class FrameConversion {
public:
    // Gives a loaded frame its output settings (palette, GIF attributes).
    using Prepare = std::function<void(CxImage&)>;

    FrameConversion(const RunContext& run, uint32_t sourceFormat, const WString& resultPath, const WString& extension);
    // Unfinished (the run ended by cancellation or a failure part-way): the
    // writer drops what it wrote and the bitmaps meant for it go too.
    ~FrameConversion();
    FrameConversion(const FrameConversion&) = delete;
    FrameConversion& operator=(const FrameConversion&) = delete;

    // Loads a frame's bitmap and writes it; false (the frame is left out)
    // when the bitmap cannot be read.
    bool Add(const WChar* bitmapPath, Prepare prepare);
    bool Empty() const { return bitmaps_.empty(); }

    // Completes the output. When it was written, the bitmaps are deleted
    // (unless kept) and true is returned. Otherwise "Unable to convert to
    // other format" is logged, a partial file a converter left at
    // resultPath is deleted, the bitmaps stay as the recovered pictures and
    // the result is false.
    bool Finish(int32_t keepBitmap);

private:
    // Starts the converter's writer (once), for one picture or several.
    void begin(bool several);
    // Loads the bitmap, prepares it and hands it to the writer.
    void write(const WString& bitmapPath, const Prepare& prepare);

    const RunContext& run_;
    uint32_t sourceFormat_;
    WString resultPath_;
    std::unique_ptr<Converter> converter_;
    std::unique_ptr<PictureWriter> writer_;
    std::vector<WString> bitmaps_;
    Prepare firstPrepare_;  // the first frame's, until it is written
    bool finished_ = false;
};

}  // namespace zol

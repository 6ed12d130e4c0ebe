#include "recovery/frame_conversion.h"

#include "diagnostics/logger.h"
#include "output/converter.h"
#include "platform/file.h"

namespace zol {

BitmapConversion ConvertBitmap(const RunContext& run, const WChar* bitmapPath, const WString& outputPath,
                               uint32_t sourceFormat, const WString& extension) {
    Logger& log = run.log;
    CxImage image;
    image.SetRun(&run);
    log.WriteLine("Trying to load BMP file for conversion");
    const bool loaded = image.Load(bitmapPath, FORMAT_BMP);
    log.WriteLine("BMP file for conversion was loaded");
    if (!loaded) {
        log.WriteLine("Unable to load BMP Image");
        return BitmapConversion::notLoaded;
    }
    std::unique_ptr<Converter> converter = CreateConverterForExtension(run, sourceFormat, extension);
    if (!converter) return BitmapConversion::noConverter;
    switch (converter->ConvertOne(outputPath, sourceFormat, image)) {
        case ConvertResult::written: return BitmapConversion::written;
        case ConvertResult::outOfMemory: return BitmapConversion::outOfMemory;
        case ConvertResult::failed: break;
    }
    return BitmapConversion::failed;
}

FrameConversion::FrameConversion(const RunContext& run, uint32_t sourceFormat, const WString& resultPath,
                                 const WString& extension)
    : run_(run), sourceFormat_(sourceFormat), resultPath_(resultPath),
      converter_(CreateConverterForExtension(run, sourceFormat, extension)) {}

FrameConversion::~FrameConversion() {
    if (finished_) return;
    writer_.reset();
    for (const WString& bitmap : bitmaps_) platform::deleteFile(bitmap);
}

bool FrameConversion::Add(const WChar* bitmapPath, Prepare prepare) {
    CxImage image(FORMAT_UNKNOWN);
    image.SetRun(&run_);
    if (!image.Load(bitmapPath, FORMAT_BMP)) return false;
    bitmaps_.emplace_back(bitmapPath);
    if (bitmaps_.size() == 1) {
        // Written once it is known whether another follows.
        firstPrepare_ = std::move(prepare);
        return true;
    }
    begin(true);
    if (bitmaps_.size() == 2) {
        // The first frame goes first, and only one picture is in memory at
        // a time: this one is loaded again after it.
        image.FreeBitmap();
        write(bitmaps_.front(), firstPrepare_);
        firstPrepare_ = nullptr;
        write(bitmaps_.back(), prepare);
        return true;
    }
    if (prepare) prepare(image);
    if (writer_) writer_->Add(image);
    return true;
}

void FrameConversion::begin(bool several) {
    if (!writer_ && converter_) writer_ = converter_->Begin(resultPath_, sourceFormat_, several);
}

void FrameConversion::write(const WString& bitmapPath, const Prepare& prepare) {
    CxImage image(FORMAT_UNKNOWN);
    image.SetRun(&run_);
    if (!image.Load(bitmapPath, FORMAT_BMP)) return;
    if (prepare) prepare(image);
    if (writer_) writer_->Add(image);
}

bool FrameConversion::Finish(int32_t keepBitmap) {
    finished_ = true;
    if (bitmaps_.size() == 1) {
        begin(false);
        write(bitmaps_.front(), firstPrepare_);
    }
    const bool converted = writer_ && writer_->Finish() == ConvertResult::written;
    writer_.reset();
    if (!converted) {
        // The recovered frames are not thrown away with the failed output:
        // their bitmaps stay as the recovered pictures. Only a converter
        // that ran can have left a partial file behind.
        run_.log.WriteLine("Unable to convert to other format");
        if (converter_) platform::deleteFile(resultPath_);
        return false;
    }
    if (!keepBitmap) {
        for (const WString& bitmap : bitmaps_) platform::deleteFile(bitmap);
    }
    return true;
}

}  // namespace zol

#include "recovery/frame_conversion.h"

#include "diagnostics/logger.h"
#include "output/converter.h"
#include "platform/file.h"

namespace zol {

BitmapConversion ConvertBitmap(const WChar* bitmapPath, const WString& outputPath, uint32_t sourceFormat,
                               const WString& extension) {
    Logger& log = engineLog();
    CxImage image;
    log.WriteLine("Trying to load BMP file for conversion");
    const bool loaded = image.Load(bitmapPath, FORMAT_BMP);
    log.WriteLine("BMP file for conversion was loaded");
    if (!loaded) {
        log.WriteLine("Unable to load BMP Image");
        return BitmapConversion::notLoaded;
    }
    std::unique_ptr<Converter> converter = CreateConverterForExtension(sourceFormat, extension);
    if (!converter) return BitmapConversion::noConverter;
    if (converter->ConvertOne(outputPath, sourceFormat, &image, 1, 1) != 0) return BitmapConversion::written;
    return image.OutOfMemory() ? BitmapConversion::outOfMemory : BitmapConversion::failed;
}

CxImage* LoadedFrames::Load(const WChar* bitmapPath) {
    auto image = std::make_unique<CxImage>(FORMAT_UNKNOWN);
    if (!image->Load(bitmapPath, FORMAT_BMP)) return nullptr;
    images_.push_back(std::move(image));
    bitmaps_.emplace_back(bitmapPath);
    return images_.back().get();
}

bool LoadedFrames::Convert(uint32_t sourceFormat, const WString& resultPath, const WString& extension,
                           int32_t keepBitmap) {
    std::vector<CxImage*> pointers;
    for (const auto& image : images_) pointers.push_back(image.get());
    std::unique_ptr<Converter> converter = CreateConverterForExtension(sourceFormat, extension);
    const bool converted =
        converter &&
        converter->ConvertAll(resultPath, sourceFormat, pointers.data(), static_cast<int>(pointers.size())) != 0;
    if (!converted) {
        // The recovered frames are not thrown away with the failed output:
        // their bitmaps stay as the recovered pictures. Only a converter
        // that ran can have left a partial file behind.
        engineLog().WriteLine("Unable to convert to other format");
        if (converter) platform::deleteFile(resultPath);
        return false;
    }
    for (const auto& image : images_) image->FreeBitmap();
    if (!keepBitmap) {
        for (const WString& bitmap : bitmaps_) platform::deleteFile(bitmap);
    }
    return true;
}

}  // namespace zol

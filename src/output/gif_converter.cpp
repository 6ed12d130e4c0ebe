#include "output/gif_converter.h"

#include <vector>

#include "diagnostics/logger.h"
#include "image/cx_image_gif.h"
#include "image/cx_io_file.h"
#include "output/output_name.h"
#include "platform/file.h"

namespace zol {

namespace {

constexpr const char* finishedText = "Saving output file to GIF format finished";

void logOpenFailure(const WString& name) {
    Logger& log = engineLog();
    log.Printf("Unable to open output/create file %s", platform::toAnsi(name).c_str());
    log.WriteLine(finishedText);
}

}  // namespace

int GIFConverter::ConvertOne(const WString& outputPath, uint32_t sourceFormat, CxImage* image, int n, int) {
    if (n <= 0 || !image) return 0;
    std::vector<CxImage*> images(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) images[static_cast<size_t>(i)] = image + i;
    return ConvertAll(outputPath, sourceFormat, images.data(), n);
}

int GIFConverter::ConvertAll(const WString& outputPath, uint32_t sourceFormat, CxImage** images, int count) {
    engineLog().WriteLine("Trying to save output file to GIF format");
    if (sourceFormat == FORMAT_GIF) return writeAnimation(outputPath, images, count);
    return writeEach(outputPath, images, count);
}

// A recovered GIF keeps its animation: every frame into one file, each after
// the first with its own colour table.
int GIFConverter::writeAnimation(const WString& outputPath, CxImage** images, int count) {
    const WString name = FreeOutputName(MakeOutputName(outputPath, 0, 1, ZOL_W("gif")), outputPath);
    platform::Stream stream(name.empty() ? nullptr : platform::openStream(name, "w+b"));
    if (!stream) {
        logOpenFailure(name);
        return 0;
    }
    CxImageGIF writer;
    bool encoded = false;
    {
        CxIOFile file(stream.get());
        encoded = writer.Encode(file, images, count, true);
    }
    stream.reset();
    engineLog().WriteLine(finishedText);
    return encoded ? 1 : 0;
}

// Any other source: one single-frame GIF per picture, reduced to 8 bits.
int GIFConverter::writeEach(const WString& outputPath, CxImage** images, int count) {
    Logger& log = engineLog();
    for (int i = 0; i < count; ++i) {
        CxImage* image = images ? images[i] : nullptr;
        const WString name = FreeOutputName(MakeOutputName(outputPath, i, count, ZOL_W("gif")), outputPath);
        log.WriteLine("Trying to validate image");
        if (!image || !image->HasBitmap()) {
            log.Printf("Image validation was finished with error. Step %d", i);
            continue;
        }
        platform::Stream stream(name.empty() ? nullptr : platform::openStream(name, "w+b"));
        if (!stream) {
            logOpenFailure(name);
            return 0;
        }
        log.WriteLine("Image validation was finished successfully");
        log.WriteLine("Trying to save output file to GIF format");
        bool encoded = image->DecreaseBpp(8, false, nullptr, 0);
        if (encoded) {
            CxImageGIF writer;
            CxIOFile file(stream.get());
            CxImage* frame[] = {image};
            encoded = writer.Encode(file, frame, 1, true);
        }
        stream.reset();
        if (!encoded) {
            log.Printf("Unable to open create file %s", platform::toAnsi(name).c_str());
            platform::deleteFile(name);
        }
        log.WriteLine(finishedText);
    }
    log.WriteLine(finishedText);
    return 1;
}

}  // namespace zol

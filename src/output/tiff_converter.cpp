#include "output/tiff_converter.h"

#include <vector>

#include "diagnostics/logger.h"
#include "image/cx_image_tif.h"
#include "image/cx_io_file.h"
#include "output/output_name.h"
#include "platform/file.h"

namespace zol {

namespace {

constexpr const char* finishedText = "Saving output file to TIFF format finished";

}  // namespace

int TIFFConverter::ConvertOne(const WString& outputPath, uint32_t sourceFormat, CxImage* image, int n, int) {
    if (n <= 0 || !image) return 0;
    std::vector<CxImage*> images(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) images[static_cast<size_t>(i)] = image + i;
    return ConvertAll(outputPath, sourceFormat, images.data(), n);
}

// No validation: the encoder refuses what it cannot write, and a file whose
// encode failed is left as it is.
int TIFFConverter::ConvertAll(const WString& outputPath, uint32_t, CxImage** images, int count) {
    Logger& log = engineLog();
    log.WriteLine("Trying to save output file to TIFF format");
    const WString name = FreeOutputName(MakeOutputName(outputPath, 0, 1, ZOL_W("tif")), outputPath);
    platform::Stream stream(name.empty() ? nullptr : platform::openStream(name, "w+b"));
    if (!stream) {
        log.Printf("Unable to open output/create file %s", platform::toAnsi(name).c_str());
        log.WriteLine(finishedText);
        return 0;
    }
    bool encoded = false;
    {
        // The file outlives the writer that holds it.
        CxIOFile file(stream.get());
        CxImageTIF writer;
        encoded = writer.Encode(file, images, count);
    }
    stream.reset();
    log.WriteLine(finishedText);
    return encoded ? 1 : 0;
}

}  // namespace zol

#include "output/single_file_save.h"

#include "diagnostics/logger.h"
#include "output/output_name.h"
#include "platform/file.h"

namespace zol {

int SingleFileConverter::ConvertAll(const WString& outputPath, uint32_t sourceFormat, CxImage** images, int count) {
    int result = 1;
    for (int i = 0; i < count; ++i) {
        if (ConvertOne(outputPath, sourceFormat, images[i], i, count) == 0) result = 0;
    }
    return result;
}

int SingleFileConverter::ConvertOne(const WString& outputPath, uint32_t, CxImage* image, int n, int count) {
    Logger& log = engineLog();
    log.WriteLine(kind_.startText);
    const WString name = FreeOutputName(MakeOutputName(outputPath, n, count, kind_.extension), outputPath);
    log.WriteLine("Trying to validate image");
    if (!image || !image->HasBitmap()) {
        log.Printf("Image validation was finished with error. Step %d", n);
        return 1;
    }
    log.WriteLine("Image validation was finished successfully");
    if (kind_.format == FORMAT_JPG) image->Settings().quality = 100;
    int result = 1;
    if (name.empty() || !image->Save(name, kind_.format)) {
        log.Printf("Unable to open create file %s", platform::toAnsi(name).c_str());
        if (!name.empty()) platform::deleteFile(name);
        result = 0;
    }
    log.WriteLine(kind_.finishedText);
    return result;
}

}  // namespace zol

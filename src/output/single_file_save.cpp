#include "output/single_file_save.h"

#include "diagnostics/logger.h"
#include "output/converter.h"
#include "output/output_name.h"
#include "platform/file.h"

namespace zol {

int SaveOneImage(const SingleFileFormat& kind, const WString& outputPath, CxImage* image, int n, int count) {
    Logger& log = engineLog();
    log.WriteLine(kind.startText);
    const WString name = FreeOutputName(MakeOutputName(outputPath, n, count, kind.extension), outputPath);
    log.WriteLine("Trying to validate image");
    if (!image || !image->HasBitmap()) {
        log.Printf("Image validation was finished with error. Step %d", n);
        return 1;
    }
    log.WriteLine("Image validation was finished successfully");
    if (kind.format == FORMAT_JPG) image->Settings().quality = 100;
    int result = 1;
    if (name.empty() || !image->Save(name, kind.format)) {
        log.Printf("Unable to open create file %s", platform::toAnsi(name).c_str());
        if (!name.empty()) platform::deleteFile(name);
        result = 0;
    }
    log.WriteLine(kind.finishedText);
    return result;
}

}  // namespace zol

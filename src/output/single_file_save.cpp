#include "output/single_file_save.h"

#include <vector>

#include "diagnostics/logger.h"
#include "codecs/io/cx_io_file.h"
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

namespace {

class SingleFileWriter : public PictureWriter {
public:
    SingleFileWriter(SingleFileConverter& converter, const WString& outputPath, bool several)
        : converter_(converter), outputPath_(outputPath), count_(several ? 2 : 1) {}

    ~SingleFileWriter() override {
        if (finished_) return;
        for (const WString& name : written_) platform::deleteFile(name);
    }

    void Add(CxImage& image) override {
        WString name;
        if (converter_.convert(outputPath_, &image, next_++, count_, name) == 0) result_ = 0;
        if (!name.empty()) written_.push_back(name);
    }
    int Finish() override {
        finished_ = true;
        return result_;
    }

private:
    SingleFileConverter& converter_;
    WString outputPath_;
    int count_;  // only whether it is above 1 matters: the names are numbered
    int next_ = 0;
    int result_ = 1;
    std::vector<WString> written_;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<PictureWriter> SingleFileConverter::Begin(const WString& outputPath, uint32_t, bool several) {
    return std::make_unique<SingleFileWriter>(*this, outputPath, several);
}

int SingleFileConverter::ConvertOne(const WString& outputPath, uint32_t, CxImage* image, int n, int count) {
    WString written;
    return convert(outputPath, image, n, count, written);
}

int SingleFileConverter::convert(const WString& outputPath, CxImage* image, int n, int count, WString& written) {
    Logger& log = engineLog();
    log.WriteLine(kind_.startText);
    log.WriteLine("Trying to validate image");
    if (!image || !image->HasBitmap()) {
        log.Printf("Image validation was finished with error. Step %d", n);
        return 1;
    }
    log.WriteLine("Image validation was finished successfully");
    if (kind_.format == FORMAT_JPG) image->Settings().quality = 100;
    int result = 1;
    WString name;
    platform::Stream stream(
        OpenFreeOutput(MakeOutputName(outputPath, n, count, kind_.extension), outputPath, "wb", name));
    bool saved = false;
    if (stream) {
        {
            CxIOFile file(stream.get());
            saved = image->Encode(file, kind_.format);
        }
        // A picture the disk did not take whole is no picture.
        saved = CloseOutput(stream, name, saved, kind_.format == FORMAT_JPG ? "JPEG" : "PNG");
    }
    if (!saved) {
        log.Printf("Unable to open create file %s", platform::toAnsi(name).c_str());
        result = 0;
    } else {
        written = name;
    }
    log.WriteLine(kind_.finishedText);
    return result;
}

}  // namespace zol

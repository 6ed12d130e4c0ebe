#include "output/single_file_save.h"

#include <vector>

#include "codecs/io/cx_io_file.h"
#include "diagnostics/logger.h"
#include "output/output_name.h"
#include "platform/file.h"

namespace zol {

ConvertResult SingleFileConverter::ConvertAll(const WString& outputPath, uint32_t,
                                              std::span<CxImage* const> images) {
    const int count = static_cast<int>(images.size());
    ConvertResult result = ConvertResult::written;
    for (int i = 0; i < count; ++i) {
        WString written;
        const ConvertResult one = convert(outputPath, images[static_cast<size_t>(i)], i, count, written);
        // A picture that ran out of memory names the failure.
        if (one != ConvertResult::written && result != ConvertResult::outOfMemory) result = one;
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
        if (converter_.convert(outputPath_, &image, next_++, count_, name) != ConvertResult::written)
            result_ = ConvertResult::failed;
        if (!name.empty()) written_.push_back(name);
    }
    ConvertResult Finish() override {
        finished_ = true;
        return result_;
    }

private:
    SingleFileConverter& converter_;
    WString outputPath_;
    int count_;  // only whether it is above 1 matters: the names are numbered
    int next_ = 0;
    ConvertResult result_ = ConvertResult::written;
    std::vector<WString> written_;
    bool finished_ = false;
};

}  // namespace

std::unique_ptr<PictureWriter> SingleFileConverter::Begin(const WString& outputPath, uint32_t, bool several) {
    return std::make_unique<SingleFileWriter>(*this, outputPath, several);
}

ConvertResult SingleFileConverter::ConvertOne(const WString& outputPath, uint32_t, CxImage& image) {
    WString written;
    return convert(outputPath, &image, 1, 1, written);
}

ConvertResult SingleFileConverter::convert(const WString& outputPath, CxImage* image, int n, int count,
                                           WString& written) {
    Logger& log = Log();
    log.WriteLine(kind_.startText);
    log.WriteLine("Trying to validate image");
    if (!image || !image->HasBitmap()) {
        log.Printf("Image validation was finished with error. Step %d", n);
        return ConvertResult::written;
    }
    log.WriteLine("Image validation was finished successfully");
    if (kind_.format == FORMAT_JPG) image->Settings().quality = 100;
    ConvertResult result = ConvertResult::written;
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
        saved = CloseOutput(log, stream, name, saved, kind_.format == FORMAT_JPG ? "JPEG" : "PNG");
    }
    if (!saved) {
        log.Printf("Unable to open create file %s", platform::toAnsi(name).c_str());
        CxImage* const one[] = {image};
        result = FailureOf(one);
    } else {
        written = name;
    }
    log.WriteLine(kind_.finishedText);
    return result;
}

}  // namespace zol

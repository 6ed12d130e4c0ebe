#include "output/tiff_converter.h"

#include <memory>

#include "codecs/io/cx_io_file.h"
#include "diagnostics/logger.h"
#include "image/cx_image_tif.h"
#include "output/output_name.h"
#include "platform/file.h"

namespace zol {

namespace {

constexpr const char* finishedText = "Saving output file to TIFF format finished";

// Opens the output file (its name in name), logging the start and, when it
// cannot be created, the failure; null then.
platform::Stream openOutput(Logger& log, const WString& outputPath, WString& name) {
    log.WriteLine("Trying to save output file to TIFF format");
    platform::Stream stream(OpenFreeOutput(MakeOutputName(outputPath, 0, 1, ZOL_W("tif")), outputPath, "w+b", name));
    if (!stream) {
        log.Printf("Unable to open output/create file %s", platform::toAnsi(name).c_str());
        log.WriteLine(finishedText);
    }
    return stream;
}

class TiffPageWriter : public PictureWriter {
public:
    TiffPageWriter(const RunContext& run, const WString& outputPath)
        : log_(run.log), stream_(openOutput(run.log, outputPath, name_)) {
        writer_.SetRun(&run);
        if (stream_) file_ = std::make_unique<CxIOFile>(stream_.get());
    }

    ~TiffPageWriter() override {
        if (!file_) return;
        // Unfinished: the pages so far are not the output.
        writer_.EndPages();
        file_.reset();
        stream_.reset();
        platform::deleteFile(name_);
    }

    void Add(CxImage& image) override {
        if (!file_ || failed_) return;
        if (writer_.AddPage(file_.get(), &image)) {
            ++pages_;
        } else {
            failed_ = true;
        }
    }

    ConvertResult Finish() override {
        if (!file_) return ConvertResult::failed;
        writer_.EndPages();
        file_.reset();
        // A file cut short by a full disk or a page that would not encode is
        // not the output.
        const bool whole = CloseOutput(log_, stream_, name_, !failed_ && pages_ > 0, "TIFF");
        log_.WriteLine(finishedText);
        return whole ? ConvertResult::written : ConvertResult::failed;
    }

private:
    Logger& log_;
    WString name_;
    platform::Stream stream_;
    std::unique_ptr<CxIOFile> file_;  // over stream_, which outlives it
    CxImageTIF writer_;
    int pages_ = 0;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<PictureWriter> TIFFConverter::Begin(const WString& outputPath, uint32_t, bool) {
    return std::make_unique<TiffPageWriter>(Run(), outputPath);
}

// No validation: the encoder refuses what it cannot write; a file whose
// encode or writing failed is removed.
ConvertResult TIFFConverter::ConvertAll(const WString& outputPath, uint32_t, std::span<CxImage* const> images) {
    WString name;
    platform::Stream stream = openOutput(Log(), outputPath, name);
    if (!stream) return ConvertResult::failed;
    bool encoded = false;
    {
        // The file outlives the writer that holds it.
        CxIOFile file(stream.get());
        CxImageTIF writer;
        writer.SetRun(&Run());
        encoded = writer.Encode(file, images.data(), static_cast<int>(images.size()));
    }
    const bool whole = CloseOutput(Log(), stream, name, encoded, "TIFF");
    Log().WriteLine(finishedText);
    return whole ? ConvertResult::written : FailureOf(images);
}

}  // namespace zol

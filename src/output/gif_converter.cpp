#include "output/gif_converter.h"

#include <memory>
#include <vector>

#include "codecs/io/cx_io_file.h"
#include "diagnostics/logger.h"
#include "image/cx_image_gif.h"
#include "output/output_name.h"
#include "platform/file.h"

namespace zol {

namespace {

constexpr const char* finishedText = "Saving output file to GIF format finished";

void logOpenFailure(Logger& log, const WString& name) {
    log.Printf("Unable to open output/create file %s", platform::toAnsi(name).c_str());
    log.WriteLine(finishedText);
}

// The animation's file (its name in name), opened at once; null (with the
// failure logged) when it cannot be created.
platform::Stream openAnimation(Logger& log, const WString& outputPath, WString& name) {
    platform::Stream stream(OpenFreeOutput(MakeOutputName(outputPath, 0, 1, ZOL_W("gif")), outputPath, "w+b", name));
    if (!stream) logOpenFailure(log, name);
    return stream;
}

// Picture n of count as a single-frame GIF after reduction to 8 bits, its
// name in written when it was written. False only when its file could not
// be created, which ends the conversion.
bool writeSingleFrame(const RunContext& run, const WString& outputPath, CxImage* image, int n, int count,
                      WString& written) {
    Logger& log = run.log;
    log.WriteLine("Trying to validate image");
    if (!image || !image->HasBitmap()) {
        log.Printf("Image validation was finished with error. Step %d", n);
        return true;
    }
    WString name;
    platform::Stream stream(OpenFreeOutput(MakeOutputName(outputPath, n, count, ZOL_W("gif")), outputPath, "w+b", name));
    if (!stream) {
        logOpenFailure(log, name);
        return false;
    }
    log.WriteLine("Image validation was finished successfully");
    log.WriteLine("Trying to save output file to GIF format");
    bool encoded = image->DecreaseBpp(8, false, nullptr, 0);
    if (encoded) {
        CxImageGIF writer;
        writer.SetRun(&run);
        CxIOFile file(stream.get());
        CxImage* frame[] = {image};
        encoded = writer.Encode(file, frame, 1, true);
    }
    encoded = CloseOutput(log, stream, name, encoded, "GIF");
    if (!encoded) {
        log.Printf("Unable to open create file %s", platform::toAnsi(name).c_str());
    } else {
        written = name;
    }
    log.WriteLine(finishedText);
    return encoded;
}

// A recovered GIF's frames into one animation, frame by frame.
class AnimationWriter : public PictureWriter {
public:
    AnimationWriter(const RunContext& run, const WString& outputPath)
        : log_(run.log), stream_(openAnimation(run.log, outputPath, name_)) {
        writer_.SetRun(&run);
        if (!stream_) return;
        file_ = std::make_unique<CxIOFile>(stream_.get());
        writer_.BeginFrames(file_.get(), true);
    }

    ~AnimationWriter() override {
        if (!file_) return;
        // Unfinished: the frames so far are not the output.
        file_.reset();
        stream_.reset();
        platform::deleteFile(name_);
    }

    void Add(CxImage& image) override {
        if (file_ && !writer_.AddFrame(&image)) refused_ = true;
    }

    ConvertResult Finish() override {
        if (!file_) return ConvertResult::failed;
        const bool encoded = writer_.EndFrames() && !refused_;
        file_.reset();
        // An animation cut short by a full disk or a frame that would not
        // encode is not the output.
        const bool whole = CloseOutput(log_, stream_, name_, encoded, "GIF");
        log_.WriteLine(finishedText);
        return whole ? ConvertResult::written : ConvertResult::failed;
    }

private:
    Logger& log_;
    WString name_;
    platform::Stream stream_;
    std::unique_ptr<CxIOFile> file_;  // over stream_, which outlives it
    CxImageGIF writer_;
    bool refused_ = false;
};

// Any other source: a file per picture.
class SingleFrameWriter : public PictureWriter {
public:
    SingleFrameWriter(const RunContext& run, const WString& outputPath, bool several)
        : run_(run), outputPath_(outputPath), count_(several ? 2 : 1) {}

    ~SingleFrameWriter() override {
        if (finished_) return;
        for (const WString& name : written_) platform::deleteFile(name);
    }

    void Add(CxImage& image) override {
        if (!open_) return;
        WString name;
        open_ = writeSingleFrame(run_, outputPath_, &image, next_++, count_, name);
        if (!name.empty()) written_.push_back(name);
    }

    ConvertResult Finish() override {
        finished_ = true;
        if (!open_) return ConvertResult::failed;
        run_.log.WriteLine(finishedText);
        return ConvertResult::written;
    }

private:
    const RunContext& run_;
    std::vector<WString> written_;
    bool finished_ = false;
    WString outputPath_;
    int count_;  // only whether it is above 1 matters: the names are numbered
    int next_ = 0;
    bool open_ = true;
};

}  // namespace

ConvertResult GIFConverter::ConvertAll(const WString& outputPath, uint32_t sourceFormat,
                                       std::span<CxImage* const> images) {
    Log().WriteLine("Trying to save output file to GIF format");
    if (sourceFormat == FORMAT_GIF) return writeAnimation(outputPath, images);
    return writeEach(outputPath, images);
}

std::unique_ptr<PictureWriter> GIFConverter::Begin(const WString& outputPath, uint32_t sourceFormat, bool several) {
    Log().WriteLine("Trying to save output file to GIF format");
    if (sourceFormat == FORMAT_GIF) return std::make_unique<AnimationWriter>(Run(), outputPath);
    return std::make_unique<SingleFrameWriter>(Run(), outputPath, several);
}

// A recovered GIF keeps its animation: every frame into one file, each after
// the first with its own colour table.
ConvertResult GIFConverter::writeAnimation(const WString& outputPath, std::span<CxImage* const> images) {
    WString name;
    platform::Stream stream = openAnimation(Log(), outputPath, name);
    if (!stream) return ConvertResult::failed;
    CxImageGIF writer;
    writer.SetRun(&Run());
    bool encoded = false;
    {
        CxIOFile file(stream.get());
        encoded = writer.Encode(file, images.data(), static_cast<int>(images.size()), true);
    }
    stream.reset();
    Log().WriteLine(finishedText);
    return encoded ? ConvertResult::written : FailureOf(images);
}

// Any other source: one single-frame GIF per picture, reduced to 8 bits.
ConvertResult GIFConverter::writeEach(const WString& outputPath, std::span<CxImage* const> images) {
    const int count = static_cast<int>(images.size());
    for (int i = 0; i < count; ++i) {
        WString written;
        CxImage* image = images[static_cast<size_t>(i)];
        if (!writeSingleFrame(Run(), outputPath, image, i, count, written)) {
            CxImage* const one[] = {image};
            return FailureOf(one);
        }
    }
    Log().WriteLine(finishedText);
    return ConvertResult::written;
}

}  // namespace zol
